/*
 * Keeps one process-wide list of debug options and sets them from text. SetFromText looks an
 * option up by its qualified name, parses the value according to its kind and passes the result to
 * the option's own callback. Options carry an owner pointer, so Unregister can drop all of one
 * owner's entries together.
 */
#include "platform/options/DebugOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {

DebugOptions& DebugOptions::Instance() {
    static DebugOptions options;
    return options;
}

void DebugOptions::Add(OptionProperty property) {
    mProperties.push_back(std::move(property));
}

void DebugOptions::Unregister(const void* owner) {
    std::erase_if(mProperties, [owner](const OptionProperty& p) { return p.owner == owner; });
}

OptionProperty* DebugOptions::Find(std::string_view category, std::string_view name) {
    // If two options share a category and name, the one added first is found. The pointer refers
    // to the stored entry, so it must not be kept past an Unregister that removes it.
    for (auto& p : mProperties)
        if (p.category == category && p.name == name) return &p;
    return nullptr;
}

OptionProperty* DebugOptions::Find(std::string_view qualifiedName) {
    // Splitting at the last dot lets a category contain dots: "A.B.C" means category "A.B" and
    // name "C".
    const size_t dot = qualifiedName.rfind('.');
    if (dot == std::string_view::npos) return nullptr;
    return Find(qualifiedName.substr(0, dot), qualifiedName.substr(dot + 1));
}

bool DebugOptions::SetFromText(std::string_view qualifiedName, std::string_view value, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    OptionProperty* p = Find(qualifiedName);
    if (!p) return fail("no debug option named '" + std::string(qualifiedName) + "'");
    // An action ignores the value text.
    if (p->kind == OptionKind::Action) {
        if (p->invoke) p->invoke();
        return true;
    }
    double v = 0;
    if (p->kind == OptionKind::Bool) {
        std::string lower(value);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == "true" || lower == "1" || lower == "on")
            v = 1;
        else if (lower == "false" || lower == "0" || lower == "off")
            v = 0;
        else
            return fail("'" + std::string(value) + "' is not a boolean");
    } else if (p->kind == OptionKind::Int) {
        int i = 0;  // an int option: a number beyond int's range is refused, not wrapped
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), i);
        // The end check refuses trailing text: "12px" stops at the p. from_chars also takes no
        // leading space or plus sign.
        if (ec != std::errc() || ptr != value.data() + value.size())
            return fail("'" + std::string(value) + "' is not an integer");
        v = static_cast<double>(i);
    } else {
        // from_chars: the same reading in every locale; "nan" and "inf" are no values for an option.
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || ptr != value.data() + value.size() || !std::isfinite(v))
            return fail("'" + std::string(value) + "' is not a number");
    }
    // Each kind reaches the setter as a double, with a boolean as 0 or 1. Failed parses have
    // returned by now, so bad text leaves the option unchanged.
    if (p->set) p->set(v);
    return true;
}

}  // namespace platform
