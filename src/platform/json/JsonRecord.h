#pragma once
// Field-by-field JSON records over nlohmann-json.
//
//     struct StickData { int X_Position = 0; int Y_Position = 0; bool IsLocked = false; };
//     KNOTLESS_JSON_RECORD(StickData, X_Position, Y_Position, IsLocked)
//
//     std::string text = platform::ToJsonText(stick);            //
//     {"X_Position":1,"Y_Position":2,"IsLocked":false} auto read = platform::FromJsonText<StickData>(text);
//     // read.ok, read.value, read.error
//
// Members are named as the fields and written in the order the macro lists them (ordered_json keeps insertion
// order), compact, with no spaces. Reading is tolerant of what is missing and strict about what is there:
//   - a missing member, or one that is null, keeps the field's current value (the declared default when
//     reading through FromJson / FromJsonText); unknown members are ignored;
//   - a member of the wrong type is an error that names it by path, e.g. "StickDatas[2].IsLocked";
//   - integers must be whole numbers that fit the field; floats take any number; bools only true / false;
//     enums are their integer value;
//   - a float that is not finite is written as null (JSON has no NaN) and null reads back into a float as
//   NaN.
//
// The macro goes at namespace scope, in the record's own namespace, after the struct. It works for
// ordered_json and plain json alike. Records may hold records, std::vector of anything here, std::string,
// arithmetic types, enums, glm vectors and quaternions (include "platform/json/JsonGlm.h"), and whatever else
// nlohmann converts.
//
// The generated from_json throws while it unwinds a bad member (nlohmann's own protocol for conversions); use
// FromJson / FromJsonText, which catch it, rather than json.get<T>() outside this module.

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

using OrderedJson = nlohmann::ordered_json;

// The outcome of a parse or a read. On failure value holds a default-constructed T and error says what was
// wrong and where.
template <typename T>
struct JsonResult {
    bool ok = false;
    T value{};
    std::string error;
};

// Parses JSON text; never throws. Objects keep their members in text order.
JsonResult<OrderedJson> ParseJson(std::string_view text);

namespace json_detail {

template <typename Json>
concept JsonValue = nlohmann::detail::is_basic_json<Json>::value;

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename Allocator>
struct IsVector<std::vector<T, Allocator>> : std::true_type {};

// Raised by the readers below while a bad member unwinds; the path grows by one step per level on its way
// out.
class ReadError : public std::exception {
  public:
    explicit ReadError(std::string problem) : mProblem(std::move(problem)) { Compose(); }
    void AddMember(std::string_view name);
    void AddIndex(std::size_t index);
    const char* what() const noexcept override { return mMessage.c_str(); }

  private:
    void Prepend(std::string step);
    void Compose();

    std::string mPath;
    std::string mProblem;
    std::string mMessage;
};

// "a string", "an array", "the number 1.5" ...: what was found where something else was expected.
std::string Describe(nlohmann::detail::value_t type, const std::string& number);
// nlohmann's messages start with an id such as "[json.exception.type_error.302] "; the log does not need it.
std::string WithoutExceptionId(const char* message);

template <JsonValue Json>
[[noreturn]] void Mismatch(const char* expected, const Json& found) {
    throw ReadError(std::string("expected ") + expected + ", found " +
                    Describe(found.type(), found.is_number() ? found.dump() : std::string()));
}

template <JsonValue Json>
void ExpectObject(const Json& json) {
    if (!json.is_object()) Mismatch("an object", json);
}

// A float written through its shortest decimal form, so 0.1f appears as 0.1 rather than as the digits of the
// nearest double. Reading the text back gives the same float.
inline double ShortestDouble(float value) {
    char digits[32];
    auto written = std::to_chars(digits, digits + sizeof digits, value);
    double result = value;
    std::from_chars(digits, written.ptr, result);
    return result;
}

template <JsonValue Json, typename T>
void WriteValue(Json& json, const T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            json = nullptr;
        else if constexpr (std::is_same_v<T, float>)
            json = ShortestDouble(value);
        else
            json = static_cast<double>(value);
    } else if constexpr (std::is_enum_v<T>) {
        json = static_cast<std::underlying_type_t<T>>(value);
    } else if constexpr (IsVector<T>::value) {
        json = Json::array();
        for (const auto& element : value) {
            Json item;
            WriteValue(item, element);
            json.push_back(std::move(item));
        }
    } else {
        // Records (through their to_json), strings, integers, bools, glm types, and anything nlohmann
        // converts.
        json = value;
    }
}

template <JsonValue Json, std::integral T>
void ReadInteger(const Json& json, T& out) {
    bool fits = false;
    if (json.is_number_unsigned()) {
        auto value = json.template get<std::uint64_t>();
        fits = std::in_range<T>(value);
        if (fits) out = static_cast<T>(value);
    } else if (json.is_number_integer()) {
        auto value = json.template get<std::int64_t>();
        fits = std::in_range<T>(value);
        if (fits) out = static_cast<T>(value);
    } else {
        Mismatch("an integer", json);
    }
    if (!fits) throw ReadError("the number " + json.dump() + " does not fit the field");
}

template <JsonValue Json, typename T>
void ReadValue(const Json& json, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean()) Mismatch("true or false", json);
        out = json.template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        ReadInteger(json, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (json.is_null())
            out = std::numeric_limits<T>::quiet_NaN();
        else if (json.is_number())
            out = static_cast<T>(json.template get<double>());
        else
            Mismatch("a number", json);
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        ReadInteger(json, raw);
        out = static_cast<T>(raw);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string()) Mismatch("a string", json);
        out = json.template get_ref<const typename Json::string_t&>();
    } else if constexpr (IsVector<T>::value) {
        if (!json.is_array()) Mismatch("an array", json);
        T elements;
        elements.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            typename T::value_type element{};
            try {
                ReadValue(json[i], element);
            } catch (ReadError& error) {
                error.AddIndex(i);
                throw;
            }
            elements.push_back(std::move(element));
        }
        out = std::move(elements);
    } else {
        try {
            json.get_to(out);
        } catch (const nlohmann::detail::exception& error) {
            throw ReadError(WithoutExceptionId(error.what()));
        }
    }
}

template <JsonValue Json, typename T>
void WriteMember(Json& json, const char* name, const T& value) {
    WriteValue(json[name], value);
}

template <JsonValue Json, typename T>
void ReadMember(const Json& json, const char* name, T& field) {
    auto member = json.find(name);
    if (member == json.end()) return;
    if (member->is_null() && !std::is_floating_point_v<T>) return;
    try {
        ReadValue(*member, field);
    } catch (ReadError& error) {
        error.AddMember(name);
        throw;
    }
}

}  // namespace json_detail

// The JSON form of a record (or of a vector of records, or of any value the readers above take).
template <typename T>
OrderedJson ToJson(const T& value) {
    OrderedJson json;
    json_detail::WriteValue(json, value);
    return json;
}

// Compact text with no spaces. Bytes that are not UTF-8 in a string become U+FFFD instead of failing.
template <typename T>
std::string ToJsonText(const T& value) {
    return ToJson(value).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Reads a value from parsed JSON (ordered or plain); never throws.
template <typename T, json_detail::JsonValue Json>
JsonResult<T> FromJson(const Json& json) {
    JsonResult<T> result;
    try {
        json_detail::ReadValue(json, result.value);
        result.ok = true;
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    if (!result.ok) result.value = T{};
    return result;
}

// Parses the text and reads a value from it; never throws. A parse error and a bad member both end up in
// error.
template <typename T>
JsonResult<T> FromJsonText(std::string_view text) {
    JsonResult<OrderedJson> parsed = ParseJson(text);
    if (!parsed.ok) return {false, T{}, std::move(parsed.error)};
    return FromJson<T>(parsed.value);
}

}  // namespace platform

// One statement per field, pasted by nlohmann's variadic helper (it takes up to 63 fields).
#define KNOTLESS_JSON_WRITE_FIELD(field) \
    ::platform::json_detail::WriteMember(knotlessJson, #field, knotlessRecord.field);
#define KNOTLESS_JSON_READ_FIELD(field) \
    ::platform::json_detail::ReadMember(knotlessJson, #field, knotlessRecord.field);

// to_json / from_json for a record whose JSON members are the listed fields, in this order.
#define KNOTLESS_JSON_RECORD(Type, ...)                                                   \
    template <::platform::json_detail::JsonValue KnotlessJson>                            \
    void to_json(KnotlessJson& knotlessJson, const Type& knotlessRecord) {                \
        knotlessJson = KnotlessJson::object();                                            \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_WRITE_FIELD, __VA_ARGS__)) \
    }                                                                                     \
    template <::platform::json_detail::JsonValue KnotlessJson>                            \
    void from_json(const KnotlessJson& knotlessJson, Type& knotlessRecord) {              \
        ::platform::json_detail::ExpectObject(knotlessJson);                              \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_READ_FIELD, __VA_ARGS__))  \
    }

// The same for a record that extends another record: the base's members come first, in one flat object.
#define KNOTLESS_JSON_RECORD_WITH_BASE(Type, Base, ...)                                   \
    template <::platform::json_detail::JsonValue KnotlessJson>                            \
    void to_json(KnotlessJson& knotlessJson, const Type& knotlessRecord) {                \
        knotlessJson = static_cast<const Base&>(knotlessRecord);                          \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_WRITE_FIELD, __VA_ARGS__)) \
    }                                                                                     \
    template <::platform::json_detail::JsonValue KnotlessJson>                            \
    void from_json(const KnotlessJson& knotlessJson, Type& knotlessRecord) {              \
        knotlessJson.get_to(static_cast<Base&>(knotlessRecord));                          \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_READ_FIELD, __VA_ARGS__))  \
    }
