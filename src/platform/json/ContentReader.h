#pragma once
// Reading content files (levels, templates, layout, settings, catalogues): one reader, one form of error.
//
//     platform::ContentReader reader;
//     if (!reader.Load("assets/templates/rod.json")) return Fail(reader.Error());
//     platform::ContentNode rod = reader.Root();
//     float radius = 0;
//     rod.Require("Radius", radius);                        // a required number
//     std::string name = rod.Get("Name", std::string("Rod"));  // optional, with a default
//     platform::ContentNode collider = rod["Collider"].Required();
//     collider.Require("Layer", layer);
//     for (platform::ContentNode rope : rod["Ropes"].Required().Elements()) rope.Require("Color", color);
//     if (!reader.Ok()) return Fail(reader.Error());
//
// Every problem reads "file: member.path: what was expected", e.g.
//     assets/levels/003.json: LoadedLevel.Rods[2].RodPosition.x: expected a number, found a string
// The first problem is kept; every read after it does nothing and returns false, so a loader may read a whole
// record and look at Ok() once, before it acts on what it read. Nothing here throws.
//
// Presence: a member that is absent (or null) keeps the value it is read into, unless the node was marked
// Required(), when it is the problem "missing, expected ...". Unknown members are ignored unless the loader
// lists the known ones (OnlyMembers). A float reads null as NaN (JSON has no NaN; the writer stores null).
//
// Read(out) takes, by the type of `out`:
//     bool                      true or false
//     integers                  whole numbers that fit the type
//     float, double             any number
//     std::string               a string
//     Color                     "#RRGGBB" or "#RRGGBBAA"
//     enums                     by name when the enum has names (KNOTLESS_JSON_ENUM in JsonRecord.h), else
//                               by their integer value
//     glm vectors, quaternions  {"x":.., "y":.., "z":.., "w":..}; a missing component keeps its value
//     std::vector<T>            an array of T
//     std::map<std::string, T>  an object whose members are all T
//     records                   an object, through the record's ReadContent(const ContentNode&, T&) (written
//                               by KNOTLESS_JSON_RECORD)
// and, for forms the type alone does not decide: ReadNumbers (a vector as [x, y, z]), ReadEnum (an enum by a
// table of names), ReadIndex (an integer that must index a list of a given size).

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <initializer_list>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/math/Math.h"

namespace platform {

using OrderedJson = nlohmann::ordered_json;

// One entry of an enum's table of names.
template <typename E>
struct NamedValue {
    std::string_view name;
    E value;
};

class ContentReader;
class ContentElements;

namespace content_detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename Allocator>
struct IsVector<std::vector<T, Allocator>> : std::true_type {};

template <typename T>
struct IsStringMap : std::false_type {};
template <typename T, typename Compare, typename Allocator>
struct IsStringMap<std::map<std::string, T, Compare, Allocator>> : std::true_type {};

template <typename T>
struct IsGlmVector : std::false_type {};
template <glm::length_t L, typename T, glm::qualifier Q>
struct IsGlmVector<glm::vec<L, T, Q>> : std::true_type {};

template <typename T>
struct IsGlmQuat : std::false_type {};
template <typename T, glm::qualifier Q>
struct IsGlmQuat<glm::qua<T, Q>> : std::true_type {};

// An enum with names: JsonEnumNames(E) found next to the enum.
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { JsonEnumNames(e) } -> std::convertible_to<std::span<const NamedValue<E>>>;
};

// "a string", "an array", "the number 1.5" ...: what was found where something else was expected.
std::string Describe(const OrderedJson& found);
// "one of A, B, C"
std::string OneOf(std::span<const std::string_view> names);
// "not valid JSON: parse error at line 1, column 2: ..." from nlohmann's exception text.
std::string ParseErrorText(const char* message);

}  // namespace content_detail

// One value of a content file, or a member that is not there. Cheap to copy; valid while its reader lives.
class ContentNode {
  public:
    ContentNode() = default;

    // A member of this object. Reading a member of something that is not an object is the problem
    // "expected an object"; the member itself may be absent.
    ContentNode operator[](std::string_view member) const;
    // An element of this array; past the end it is absent.
    ContentNode operator[](std::size_t index) const;
    // The same node, with absence a problem ("missing, expected ...").
    ContentNode Required() const;

    // There, and not null.
    bool Present() const;
    bool IsObject() const { return mValue && mValue->is_object(); }
    bool IsArray() const { return mValue && mValue->is_array(); }
    bool IsString() const { return mValue && mValue->is_string(); }
    // Elements of an array, members of an object, else 0.
    std::size_t Size() const;
    // The elements of an array (none when absent; not an array is a problem).
    ContentElements Elements() const;
    // The members of an object in text order (none when absent; not an object is a problem).
    std::vector<std::pair<std::string_view, ContentNode>> Members() const;
    // Every member must be one of `known`; the first other one is the problem "unknown member".
    bool OnlyMembers(std::initializer_list<std::string_view> known) const;

    // Reads this value into `out` (see the header comment for the forms). False on a problem.
    template <typename T>
    bool Read(T& out) const;
    // This value, or `fallback` when it is absent (or when there was a problem).
    template <typename T>
    T Get(T fallback) const {
        T value = fallback;
        return Read(value) ? value : fallback;
    }
    // The same for a member by name.
    template <typename T>
    bool Read(std::string_view member, T& out) const {
        return (*this)[member].Read(out);
    }
    template <typename T>
    bool Require(std::string_view member, T& out) const {
        return (*this)[member].Required().Read(out);
    }
    template <typename T>
    T Get(std::string_view member, T fallback) const {
        return (*this)[member].Get(std::move(fallback));
    }
    std::string Get(std::string_view member, const char* fallback) const {
        return Get(member, std::string(fallback));
    }

    // A vector written as a list of numbers: [x, y] for a 2-vector ... ("expected three numbers").
    template <glm::length_t L>
    bool ReadNumbers(glm::vec<L, float, glm::defaultp>& out) const;
    // An enum written as one of the names in `names`.
    template <typename E>
    bool ReadEnum(E& out, std::span<const NamedValue<std::type_identity_t<E>>> names) const;
    // An integer that must index a list of `count` entries.
    template <std::integral T>
    bool ReadIndex(T& out, std::size_t count) const;

    // Records `what` as the problem at this node (first one wins). Always false, so a check reads
    //     if (count < 2) return node["ParticleCount"].Fail("expected at least 2");
    bool Fail(std::string_view what) const;
    // "expected <expected>, found a string" (or whatever is there instead)
    bool Mismatch(std::string_view expected) const;
    // "expected <expected>, found "the text"": for a string that is not one of the allowed ones.
    bool MismatchText(std::string_view expected) const;
    // No problem so far in this node's file.
    bool Ok() const;
    // The parsed value, for what the reader does not cover; null when absent.
    const OrderedJson* Json() const { return Present() ? mValue : nullptr; }

  private:
    friend class ContentReader;
    ContentNode(ContentReader* reader, const OrderedJson* value) : mReader(reader), mValue(value) {}

    // The value to read, or null when there is nothing to read (absent, or a problem already); absence of a
    // required node is recorded as a problem, naming what was expected.
    const OrderedJson* Begin(std::string_view expected) const;
    // What a value of T must be, for messages ("a number"); enums with names say their names themselves.
    template <typename T>
    static constexpr std::string_view Expected();
    template <std::integral T>
    bool ReadInteger(const OrderedJson& v, T& out) const;
    template <typename T>
    bool ReadValue(const OrderedJson& v, T& out) const;

    ContentReader* mReader = nullptr;
    const OrderedJson* mValue = nullptr;   // null: absent
    const OrderedJson* mParent = nullptr;  // when absent: the value it was looked up in
    std::string mStep;                     // when absent: "Name" or "[3]" below mParent
    bool mRequired = false;
    bool mMember = false;  // reached by name: a null member counts as absent
};

// The elements of an array node, for range-for.
class ContentElements {
  public:
    class Iterator {
      public:
        Iterator(const ContentNode* list, std::size_t index) : mList(list), mIndex(index) {}
        ContentNode operator*() const { return (*mList)[mIndex]; }
        Iterator& operator++() {
            ++mIndex;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return mIndex != other.mIndex; }

      private:
        const ContentNode* mList;
        std::size_t mIndex;
    };
    ContentElements(ContentNode list, std::size_t count) : mList(std::move(list)), mCount(count) {}
    Iterator begin() const { return {&mList, 0}; }
    Iterator end() const { return {&mList, mCount}; }
    std::size_t size() const { return mCount; }

  private:
    ContentNode mList;
    std::size_t mCount;
};

// One content file (or one parsed value): its name for messages, its parsed JSON and its first problem.
class ContentReader {
  public:
    ContentReader() = default;
    ContentReader(const ContentReader&) = delete;
    ContentReader& operator=(const ContentReader&) = delete;

    // Reads and parses the file; its path names it in messages. False with "path: cannot be read (...)" or
    // "path: not valid JSON: ..." in Error().
    bool Load(const std::filesystem::path& path);
    // Parses text that came from `file`.
    bool Parse(std::string file, std::string_view text);
    // Reads a value parsed elsewhere. An ordered value is used in place and must outlive the reader; a plain
    // one is copied.
    void Use(std::string file, const OrderedJson& root);
    void Use(std::string file, const nlohmann::json& root);

    ContentNode Root() { return ContentNode(this, mRoot); }
    bool Ok() const { return mError.empty(); }
    const std::string& Error() const { return mError; }
    const std::string& File() const { return mFile; }
    // The whole parsed value (null before a successful Load / Parse / Use).
    const OrderedJson* Document() const { return mRoot; }

    // Records the first problem: "file: path: what" (parts that are empty are left out). Always false.
    bool Fail(std::string_view path, std::string_view what);
    // The member path of a value inside the document ("Ropes[2].Color"), "" for the root.
    std::string PathOf(const OrderedJson* value) const;

  private:
    std::string mFile;
    OrderedJson mOwned;
    const OrderedJson* mRoot = nullptr;
    std::string mError;
};

// Reads a whole file into a value of T (a record, a vector of records ...). False with the message in
// `error`.
template <typename T>
bool ReadContentFile(const std::filesystem::path& path, T& out, std::string& error) {
    ContentReader reader;
    T value{};
    if (!reader.Load(path) || !reader.Root().Required().Read(value)) {
        error = reader.Error();
        return false;
    }
    out = std::move(value);
    return true;
}

// ---- templates ------------------------------------------------------------------------------------------

template <typename T>
constexpr std::string_view ContentNode::Expected() {
    using namespace content_detail;
    if constexpr (std::is_same_v<T, bool>)
        return "true or false";
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return "an integer";
    else if constexpr (std::is_floating_point_v<T>)
        return "a number";
    else if constexpr (std::is_same_v<T, std::string>)
        return "a string";
    else if constexpr (std::is_same_v<T, Color>)
        return "a colour \"#RRGGBB\" or \"#RRGGBBAA\"";
    else if constexpr (IsVector<T>::value)
        return "an array";
    else
        return "an object";
}

template <std::integral T>
bool ContentNode::ReadInteger(const OrderedJson& v, T& out) const {
    bool fits = false;
    T value{};
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        fits = std::in_range<T>(n);
        value = static_cast<T>(n);
    } else if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        fits = std::in_range<T>(n);
        value = static_cast<T>(n);
    } else {
        return Mismatch("an integer");
    }
    if (!fits) return Fail("the number " + v.dump() + " does not fit the field");
    out = value;
    return true;
}

template <typename T>
bool ContentNode::ReadValue(const OrderedJson& v, T& out) const {
    using namespace content_detail;
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) return Mismatch("true or false");
        out = v.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        if (!ReadInteger(v, raw)) return false;
        out = static_cast<T>(raw);
    } else if constexpr (std::is_integral_v<T>) {
        return ReadInteger(v, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (v.is_null())
            out = std::numeric_limits<T>::quiet_NaN();
        else if (v.is_number())
            out = static_cast<T>(v.get<double>());
        else
            return Mismatch("a number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) return Mismatch("a string");
        out = v.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, Color>) {
        if (!v.is_string()) return Mismatch(Expected<Color>());
        if (!ParseHexColor(v.get_ref<const std::string&>(), out)) return MismatchText(Expected<Color>());
    } else if constexpr (IsVector<T>::value) {
        if (!v.is_array()) return Mismatch("an array");
        T elements;
        elements.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            typename T::value_type element{};
            if (!(*this)[i].Read(element)) return false;
            elements.push_back(std::move(element));
        }
        out = std::move(elements);
    } else if constexpr (IsStringMap<T>::value) {
        if (!v.is_object()) return Mismatch("an object");
        T entries;
        for (auto it = v.begin(); it != v.end(); ++it) {
            typename T::mapped_type entry{};
            if (!(*this)[it.key()].Read(entry)) return false;
            entries.insert_or_assign(it.key(), std::move(entry));
        }
        out = std::move(entries);
    } else if constexpr (IsGlmVector<T>::value || IsGlmQuat<T>::value) {
        if (!v.is_object()) return Mismatch("an object");
        T value = out;
        bool ok = Read("x", value.x) && Read("y", value.y);
        if constexpr (T::length() >= 3) ok = ok && Read("z", value.z);
        if constexpr (T::length() >= 4) ok = ok && Read("w", value.w);
        if (!ok) return false;
        out = value;
    } else {
        static_assert(
            requires(const ContentNode& node, T& record) { ReadContent(node, record); },
            "no content form for this type: give the record a KNOTLESS_JSON_RECORD");
        if (!v.is_object()) return Mismatch("an object");
        return ReadContent(*this, out) && Ok();
    }
    return true;
}

template <typename T>
bool ContentNode::Read(T& out) const {
    // A float takes null as NaN, wherever it stands.
    if constexpr (std::is_floating_point_v<T>) {
        if (Ok() && mValue && mValue->is_null()) {
            out = std::numeric_limits<T>::quiet_NaN();
            return true;
        }
    }
    if constexpr (content_detail::NamedEnum<T>) {
        return ReadEnum(out, JsonEnumNames(T{}));
    } else {
        const OrderedJson* v = Begin(Expected<T>());
        if (!v) return Ok();
        return ReadValue(*v, out);
    }
}

template <glm::length_t L>
bool ContentNode::ReadNumbers(glm::vec<L, float, glm::defaultp>& out) const {
    static constexpr const char* kExpected[] = {"", "one number", "two numbers", "three numbers",
                                                "four numbers"};
    const OrderedJson* v = Begin(kExpected[L]);
    if (!v) return Ok();
    if (!v->is_array() || v->size() != static_cast<std::size_t>(L)) return Mismatch(kExpected[L]);
    glm::vec<L, float, glm::defaultp> value;
    for (glm::length_t i = 0; i < L; ++i) {
        const OrderedJson& n = (*v)[static_cast<std::size_t>(i)];
        if (!n.is_number()) return Mismatch(kExpected[L]);
        value[i] = n.get<float>();
    }
    out = value;
    return true;
}

template <typename E>
bool ContentNode::ReadEnum(E& out, std::span<const NamedValue<std::type_identity_t<E>>> names) const {
    // The list of names is only spelt out for a message.
    auto expected = [names] {
        std::vector<std::string_view> all;
        for (const NamedValue<E>& n : names) all.push_back(n.name);
        return content_detail::OneOf(all);
    };
    if (!Ok()) return false;
    if (!Present()) return mRequired ? Fail("missing, expected " + expected()) : true;
    if (!mValue->is_string()) return Mismatch(expected());
    const std::string& text = mValue->get_ref<const std::string&>();
    for (const NamedValue<E>& n : names)
        if (n.name == text) {
            out = n.value;
            return true;
        }
    return MismatchText(expected());
}

template <std::integral T>
bool ContentNode::ReadIndex(T& out, std::size_t count) const {
    const OrderedJson* v = Begin("an index");
    if (!v) return Ok();
    T value{};
    if (!ReadInteger(*v, value)) return false;
    if (std::cmp_less(value, 0) || std::cmp_greater_equal(value, count))
        return Fail(count == 0 ? "expected an index, but the list is empty, found " + v->dump()
                               : "expected an index from 0 to " + std::to_string(count - 1) + ", found " +
                                     v->dump());
    out = value;
    return true;
}

}  // namespace platform
