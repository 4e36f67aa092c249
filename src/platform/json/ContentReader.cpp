/*
 * Looks up values in a parsed JSON tree and records the first problem with the place where it
 * stands. The reader holds the tree, the name used in messages and one error text; nodes are
 * handles that point into the tree and back to the reader. A lookup yields a node even when
 * nothing is there, and that node remembers an existing value above it and the steps below that.
 * Problems found by nodes end in the reader's Fail, and a filled error text stops further lookups
 * until a new document is set.
 */
#include "platform/json/ContentReader.h"

#include <algorithm>
#include <exception>

#include "platform/files/DataFiles.h"

namespace platform {

namespace content_detail {

std::string Describe(const OrderedJson& found) {
    using nlohmann::detail::value_t;
    switch (found.type()) {
        case value_t::null:
            return "null";
        case value_t::object:
            return "an object";
        case value_t::array:
            return "an array";
        case value_t::string:
            return "a string";
        case value_t::boolean:
            return "a boolean";
        case value_t::number_integer:
        case value_t::number_unsigned:
        case value_t::number_float:
            return "the number " + found.dump();
        case value_t::binary:
            return "binary data";
        case value_t::discarded:
            break;
    }
    return "nothing";
}

std::string OneOf(std::span<const std::string_view> names) {
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) text += ", ";
        text += names[i];
    }
    return text;
}

std::string ParseErrorText(const char* message) {
    // nlohmann's messages start with an id such as "[json.exception.parse_error.101] "; a reader does not
    // need it.
    std::string_view text(message);
    // With the id "[json.exception.parse_error.101] " the "] " is found at 31, so 33 characters
    // go. A message without that prefix or without a closing "] " is kept whole.
    if (text.starts_with("[json.exception.")) {
        const std::size_t end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return "not valid JSON: " + std::string(text);
}

}  // namespace content_detail

namespace {

// Indices attach to what is before them ("Moves[1]"), members join with a dot ("StickDatas[2].IsLocked").
void AppendStep(std::string& path, std::string_view step) {
    // The empty check must come before front(), which is undefined on an empty view. "Rods" takes
    // "[2]" to "Rods[2]", then "x" to "Rods[2].x".
    if (!path.empty() && !step.empty() && step.front() != '[') path += '.';
    path += step;
}

// Depth-first search that compares addresses, not contents, so equal values in different places
// keep their own paths. The target must therefore be a node of this very tree, not a copy. On
// success the path is left as built; on failure it is back at its length on entry.
bool FindPath(const OrderedJson& at, const OrderedJson* target, std::string& path) {
    if (&at == target) return true;
    const std::size_t keep = path.size();
    if (at.is_object()) {
        for (auto it = at.begin(); it != at.end(); ++it) {
            AppendStep(path, it.key());
            if (FindPath(it.value(), target, path)) return true;
            path.resize(keep);
        }
    } else if (at.is_array()) {
        for (std::size_t i = 0; i < at.size(); ++i) {
            path += "[" + std::to_string(i) + "]";
            if (FindPath(at[i], target, path)) return true;
            path.resize(keep);
        }
    }
    return false;
}

}  // namespace

// ---- ContentReader ----------------------------------------------------------------------------------------

bool ContentReader::Load(const std::filesystem::path& path) {
    FileRead read = ReadFile(path);
    if (!read.Ok()) {
        mFile = path.string();
        mRoot = nullptr;
        // Fail keeps an error that is already there, so the one from an earlier document has to go
        // first.
        mError.clear();
        return Fail("", "cannot be read (" + read.reason + ")");
    }
    return Parse(path.string(), read.text);
}

bool ContentReader::Parse(std::string file, std::string_view text) {
    mFile = std::move(file);
    // The root stays null unless parsing succeeds, so a failed parse does not leave the previous
    // tree readable.
    mRoot = nullptr;
    mError.clear();
    try {
        mOwned = OrderedJson::parse(text.begin(), text.end());
    } catch (const std::exception& error) {
        return Fail("", content_detail::ParseErrorText(error.what()));
    }
    mRoot = &mOwned;
    return true;
}

void ContentReader::Use(std::string file, const OrderedJson& root) {
    mFile = std::move(file);
    mError.clear();
    mRoot = &root;
}

void ContentReader::Use(std::string file, const nlohmann::json& root) {
    mFile = std::move(file);
    mError.clear();
    // The copy makes the tree an ordered one that the reader owns, which nodes can point into. Its
    // members come in the plain value's sorted key order, not in the order of the original text.
    mOwned = OrderedJson(root);
    mRoot = &mOwned;
}

bool ContentReader::Fail(std::string_view path, std::string_view what) {
    if (!mError.empty()) return false;
    for (std::string_view part : {std::string_view(mFile), path}) {
        if (part.empty()) continue;
        mError += part;
        mError += ": ";
    }
    mError += what;
    return false;
}

std::string ContentReader::PathOf(const OrderedJson* value) const {
    std::string path;
    if (mRoot && value) FindPath(*mRoot, value, path);
    return path;
}

// ---- ContentNode ------------------------------------------------------------------------------------------

ContentNode ContentNode::operator[](std::string_view member) const {
    ContentNode child;
    child.mReader = mReader;
    child.mMember = true;
    if (!Ok()) return child;
    if (Present()) {
        if (!mValue->is_object()) {
            Mismatch("an object");
            return child;
        }
        auto it = mValue->find(member);
        if (it != mValue->end()) {
            child.mValue = &*it;
            // A null member keeps its value pointer, since a float reads it as NaN, but also gets
            // a parent and a step, so that lookups below it can still name their path.
            if (!child.mValue->is_null()) return child;
        }
        child.mParent = mValue;
        child.mStep = std::string(member);
        return child;
    }
    // Below something absent: a required parent says so now, else the child is absent too.
    if (mRequired) {
        // Called only to record the missing object at this node; its result is null here.
        Begin("an object");
        return child;
    }
    child.mValue = nullptr;
    child.mParent = mParent;
    child.mStep = mStep;
    AppendStep(child.mStep, member);
    return child;
}

ContentNode ContentNode::operator[](std::size_t index) const {
    ContentNode child;
    child.mReader = mReader;
    if (!Ok()) return child;
    const std::string step = "[" + std::to_string(index) + "]";
    if (Present() && mValue->is_array()) {
        // The bound is checked here because nlohmann's const operator[] does not check it. Index 5
        // in a list of two gives an absent node with the step "[5]".
        if (index < mValue->size()) {
            child.mValue = &(*mValue)[index];
            return child;
        }
        child.mParent = mValue;
        child.mStep = step;
        return child;
    }
    if (Present()) {
        Mismatch("an array");
        return child;
    }
    child.mParent = mParent;
    child.mStep = mStep + step;
    return child;
}

ContentNode ContentNode::Required() const {
    ContentNode node = *this;
    node.mRequired = true;
    return node;
}

bool ContentNode::Present() const {
    // Null counts as absent only when reached by name. A null array element or root is present, so
    // reading it as a string, say, is a mismatch.
    return mValue && !(mMember && mValue->is_null());
}

std::size_t ContentNode::Size() const {
    // The type check matters because nlohmann reports size 1 for plain values such as numbers and
    // strings.
    return Present() && (mValue->is_array() || mValue->is_object()) ? mValue->size() : 0;
}

ContentElements ContentNode::Elements() const {
    const OrderedJson* v = Begin("an array");
    if (!v) return {*this, 0};
    if (!v->is_array()) {
        Mismatch("an array");
        return {*this, 0};
    }
    return {*this, v->size()};
}

std::vector<std::pair<std::string_view, ContentNode>> ContentNode::Members() const {
    std::vector<std::pair<std::string_view, ContentNode>> members;
    const OrderedJson* v = Begin("an object");
    if (!v) return members;
    if (!v->is_object()) {
        Mismatch("an object");
        return members;
    }
    // Going through operator[] marks each child as reached by name, so null members count as
    // absent. The names are views into the document's keys and are valid only as long as it is.
    for (auto it = v->begin(); it != v->end(); ++it) members.emplace_back(it.key(), (*this)[it.key()]);
    return members;
}

bool ContentNode::OnlyMembers(std::initializer_list<std::string_view> known) const {
    const OrderedJson* v = Begin("an object");
    // Begin gives null both for an optional absent node and for a problem; Ok() tells them apart,
    // true for the first and false for the second.
    if (!v) return Ok();
    if (!v->is_object()) return Mismatch("an object");
    for (auto it = v->begin(); it != v->end(); ++it)
        if (std::find(known.begin(), known.end(), it.key()) == known.end())
            return ContentNode(mReader, &it.value()).Fail("unknown member");
    return true;
}

bool ContentNode::Fail(std::string_view what) const {
    // A default-constructed node has no reader to record into; Ok() is false for it too.
    if (!mReader) return false;
    std::string path;
    if (mValue) {
        path = mReader->PathOf(mValue);
    } else {
        path = mReader->PathOf(mParent);
        AppendStep(path, mStep);
    }
    return mReader->Fail(path, what);
}

bool ContentNode::Mismatch(std::string_view expected) const {
    const std::string found = mValue ? content_detail::Describe(*mValue) : std::string("nothing");
    return Fail("expected " + std::string(expected) + ", found " + found);
}

bool ContentNode::MismatchText(std::string_view expected) const {
    if (!mValue || !mValue->is_string()) return Mismatch(expected);
    // dump() adds the quotes and escapes; the replace handler keeps it from throwing on invalid
    // UTF-8.
    return Fail("expected " + std::string(expected) + ", found " +
                mValue->dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

bool ContentNode::Ok() const {
    return mReader && mReader->Ok();
}

const OrderedJson* ContentNode::Begin(std::string_view expected) const {
    if (!Ok()) return nullptr;
    if (Present()) return mValue;
    if (mRequired) Fail("missing, expected " + std::string(expected));
    return nullptr;
}

}  // namespace platform
