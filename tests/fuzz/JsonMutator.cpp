/*
 * Turns the input into an ordered JSON tree, lists a pointer to each value in it, edits one of
 * them in place and copies the compact text back over the input. MutateJson drives this:
 * ShallowEnough guards the recursion before parsing, and Change picks the edit, drawing on
 * EdgeNumber and EdgeValue. One generator, seeded per call, is passed through them all, so adding
 * or moving a draw changes what a given seed yields. The buffer stays untouched until the final
 * copy, so each fallback hands libFuzzer the original bytes.
 */
#include "JsonMutator.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace fuzz {
namespace {

using Json = nlohmann::ordered_json;

// Writing a value back recurses once per level; deeper inputs are left to the byte mutations.
bool ShallowEnough(const std::uint8_t* data, std::size_t size) {
    // Counts raw bytes before any parsing, so brackets inside strings count as well. Sixty-four
    // open levels pass; a sixty-fifth stops the scan.
    int depth = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '[' || data[i] == '{') ++depth;
        if (depth > 64) return false;
        if (data[i] == ']' || data[i] == '}') --depth;
    }
    return true;
}

Json EdgeValue(std::mt19937& rng) {
    // The values straddle type limits: 2147483647 fits a signed 32-bit integer and 2147483648 does
    // not, while 3.5e38 is a finite double too large for a float.
    static const Json kEdges[] = {0,
                                  -1,
                                  1,
                                  0.5,
                                  -0.0,
                                  1e-320,
                                  1e12,
                                  1e38,
                                  3.5e38,
                                  1e308,
                                  -1e308,
                                  2147483647,
                                  2147483648LL,
                                  -2147483648LL,
                                  -2147483649LL,
                                  4294967296LL,
                                  9223372036854775807LL,
                                  std::numeric_limits<std::int64_t>::min(),
                                  18446744073709551615ULL,
                                  nullptr,
                                  true,
                                  false,
                                  "",
                                  "#FFFFFF",
                                  "http://",
                                  Json::array(),
                                  Json::object()};
    return kEdges[rng() % std::size(kEdges)];
}

// A number pushed to the edges while it stays a number, so the file still reads and the checks behind the
// parser see it.
Json EdgeNumber(const Json& node, std::mt19937& rng) {
    static const double kNumbers[] = {0,     -1,     1e-320,       1e12,         3.5e38,
                                      1e308, -1e308, 2147483648.0, -2147483649.0};
    // The node must already hold a number, which Change checks. Reading it as a double means a
    // negated 5 comes back as -5.0, no longer an integer.
    const double v = node.get<double>();
    switch (rng() % 4) {
        case 0:
            return -v;
        case 1:
            // The exponent runs from -10 to 29. The cast comes before the subtraction because the
            // draw is unsigned and would wrap below zero.
            return v * std::pow(10.0, static_cast<int>(rng() % 40) - 10);
        case 2:
            // One past it: a whole number stays whole (an unsigned one wraps, the largest signed one goes
            // unsigned).
            if (node.is_number_unsigned()) return node.get<std::uint64_t>() + 1;
            // True for unsigned values too, so the unsigned test must come first. The parser
            // stores plain whole numbers as unsigned, which leaves those written with a minus sign
            // for this branch.
            if (node.is_number_integer()) {
                const std::int64_t n = node.get<std::int64_t>();
                return n < std::numeric_limits<std::int64_t>::max() ? Json(n + 1)
                                                                    : Json(std::uint64_t(n) + 1);
            }
            return v * (1 + 1e-6);
        default:
            return kNumbers[rng() % std::size(kNumbers)];
    }
}

// An edit can move or destroy values that `all` points to, so the list is stale afterwards and
// serves one call only. A case that does not fit the node's type breaks out to the EdgeValue at
// the end.
void Change(Json& node, const std::vector<Json*>& all, std::mt19937& rng) {
    if (node.is_number() && rng() % 3 != 0) {
        node = EdgeNumber(node, rng);
        return;
    }
    switch (rng() % 6) {
        case 0:
            node = EdgeValue(rng);
            return;
        case 1:
            // A number changed as a number.
            if (!node.is_number()) break;
            node = EdgeNumber(node, rng);
            return;
        case 2:
            if (node.is_array() && !node.empty()) {
                const std::size_t i = rng() % node.size();
                // With i = 1, [1,2,3] becomes either [1,3] or [1,2,2,3].
                if (rng() % 2)
                    node.erase(i);
                else
                    node.insert(node.begin() + static_cast<std::ptrdiff_t>(i), node[i]);
                return;
            }
            break;
        case 3:
            if (node.is_object() && !node.empty()) {
                auto it = node.begin();
                // The library's object iterators throw on `+`, so the position is reached by
                // stepping.
                std::advance(it, static_cast<std::ptrdiff_t>(rng() % node.size()));
                node.erase(it);
                return;
            }
            break;
        case 4: {
            // A copy of another value of the file in its place.
            const Json& other = *all[rng() % all.size()];
            if (&other != &node) {
                // Copied first because `other` may lie inside `node` and go away with it. It may
                // also enclose it: putting the root of {"a":1} in place of the 1 gives
                // {"a":{"a":1}}.
                Json copy = other;
                node = std::move(copy);
            }
            return;
        }
        default:
            break;
    }
    node = EdgeValue(rng);
}

}  // namespace

std::size_t MutateJson(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed) {
    std::mt19937 rng(seed);
    if (rng() % 5 == 0 || !ShallowEnough(data, size)) return LLVMFuzzerMutate(data, size, maxSize);
    Json doc = Json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return LLVMFuzzerMutate(data, size, maxSize);
    std::vector<Json*> all{&doc};
    // Breadth first, over a list that grows as it is read, hence the index rather than an
    // iterator. {"a":[1,2]} yields four entries: the root, the array, 1 and 2. The is_structured
    // test matters because a scalar's begin() would yield the scalar itself.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (auto it = all[i]->begin(); all[i]->is_structured() && it != all[i]->end(); ++it)
            all.push_back(&it.value());
    Change(*all[rng() % all.size()], all, rng);
    const std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

}  // namespace fuzz
