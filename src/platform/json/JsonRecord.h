#pragma once
// Field-by-field JSON records over nlohmann-json.
//
//     struct StickData { int X_Position = 0; int Y_Position = 0; bool IsLocked = false; };
//     KNOTLESS_JSON_RECORD(StickData, X_Position, Y_Position, IsLocked)
//
//     std::string text = platform::ToJsonText(stick);   // {"X_Position":1,"Y_Position":2,"IsLocked":false}
//     auto read = platform::FromJsonText<StickData>(text);  // read.ok, read.value, read.error
//     node["StickDatas"].Read(sticks);                  // inside a content file (ContentReader.h)
//
// Members are named as the fields and written in the order the macro lists them (ordered_json keeps insertion
// order), compact, with no spaces. Reading goes through the content reader and follows its rules: a missing
// or null member keeps the field's current value (the declared default when reading through FromJson /
// FromJsonText); unknown members are ignored; a member of the wrong type is an error that names it by path
// ("StickDatas[2].IsLocked: expected true or false, found the number 1"); integers must be whole numbers that
// fit the field; floats take any number; a float that is not finite is written as null and null reads back
// as NaN.
//
// The macro goes at namespace scope, in the record's own namespace, after the struct. It works for
// ordered_json and plain json alike. Records may hold records, std::vector of anything here, std::string,
// arithmetic types, Color, enums (by integer value, or by name with KNOTLESS_JSON_ENUM), glm vectors and
// quaternions (include "platform/json/JsonGlm.h" to write them).
//
//     enum class Page { Ropes, Environments };
//     KNOTLESS_JSON_ENUM(Page, Ropes, Environments)   // "page":"Ropes"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/json/ContentReader.h"

namespace platform {

// The outcome of a parse or a read. On failure value holds a default-constructed T and error says what was
// wrong and where.
template <typename T>
struct JsonResult {
    bool ok = false;
    T value{};
    std::string error;
};

// Parses JSON text; never throws. Objects keep their members in text order. The error reads "not valid
// JSON: parse error at line 1, column 2: ...".
JsonResult<OrderedJson> ParseJson(std::string_view text);

namespace json_detail {

template <typename Json>
concept JsonValue = nlohmann::detail::is_basic_json<Json>::value;

// A float written through its shortest decimal form, so 0.1f appears as 0.1 rather than as the digits of the
// nearest double. Reading the text back gives the same float.
inline double ShortestDouble(float value) {
    char digits[32];
    auto written = std::to_chars(digits, digits + sizeof digits, value);
    double result = value;
    std::from_chars(digits, written.ptr, result);
    return result;
}

// "#RRGGBB", or "#RRGGBBAA" when the colour is not opaque.
std::string ColorText(const Color& color);

template <JsonValue Json, typename T>
void WriteValue(Json& json, const T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            json = nullptr;
        else if constexpr (std::is_same_v<T, float>)
            json = ShortestDouble(value);
        else
            json = static_cast<double>(value);
    } else if constexpr (content_detail::NamedEnum<T>) {
        json = nullptr;
        for (const NamedValue<T>& n : JsonEnumNames(value))
            if (n.value == value) json = std::string(n.name);
    } else if constexpr (std::is_enum_v<T>) {
        json = static_cast<std::underlying_type_t<T>>(value);
    } else if constexpr (std::is_same_v<T, Color>) {
        json = ColorText(value);
    } else if constexpr (content_detail::IsVector<T>::value) {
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

template <JsonValue Json, typename T>
void WriteMember(Json& json, const char* name, const T& value) {
    WriteValue(json[name], value);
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

// Reads a value from parsed JSON (ordered or plain) through the content reader; never throws. The error has
// the member path but no file name: "StickDatas[1].X_Position: expected an integer, found a string".
template <typename T, json_detail::JsonValue Json>
JsonResult<T> FromJson(const Json& json) {
    ContentReader reader;
    reader.Use("", json);
    JsonResult<T> result;
    result.ok = reader.Root().Read(result.value);
    if (!result.ok) {
        result.error = reader.Error();
        result.value = T{};
    }
    return result;
}

// Parses the text and reads a value from it; never throws. A parse error and a bad member both end up in
// error.
template <typename T>
JsonResult<T> FromJsonText(std::string_view text) {
    ContentReader reader;
    JsonResult<T> result;
    result.ok = reader.Parse("", text) && reader.Root().Read(result.value);
    if (!result.ok) {
        result.error = reader.Error();
        result.value = T{};
    }
    return result;
}

}  // namespace platform

// One statement per field, pasted by nlohmann's variadic helper (it takes up to 63 fields).
#define KNOTLESS_JSON_WRITE_FIELD(field) \
    ::platform::json_detail::WriteMember(knotlessJson, #field, knotlessRecord.field);
#define KNOTLESS_JSON_READ_FIELD(field) knotlessNode[#field].Read(knotlessRecord.field)&&

// to_json, and ReadContent for the content reader, for a record whose JSON members are the listed fields, in
// this order.
#define KNOTLESS_JSON_RECORD(Type, ...)                                                               \
    template <::platform::json_detail::JsonValue KnotlessJson>                                        \
    void to_json(KnotlessJson& knotlessJson, const Type& knotlessRecord) {                            \
        knotlessJson = KnotlessJson::object();                                                        \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_WRITE_FIELD, __VA_ARGS__))             \
    }                                                                                                 \
    [[maybe_unused]] inline bool ReadContent(const ::platform::ContentNode& knotlessNode,             \
                                             Type& knotlessRecord) {                                  \
        return NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_READ_FIELD, __VA_ARGS__)) true; \
    }

// The same for a record that extends another record: the base's members come first, in one flat object.
#define KNOTLESS_JSON_RECORD_WITH_BASE(Type, Base, ...)                                               \
    template <::platform::json_detail::JsonValue KnotlessJson>                                        \
    void to_json(KnotlessJson& knotlessJson, const Type& knotlessRecord) {                            \
        knotlessJson = static_cast<const Base&>(knotlessRecord);                                      \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_WRITE_FIELD, __VA_ARGS__))             \
    }                                                                                                 \
    [[maybe_unused]] inline bool ReadContent(const ::platform::ContentNode& knotlessNode,             \
                                             Type& knotlessRecord) {                                  \
        return ReadContent(knotlessNode, static_cast<Base&>(knotlessRecord)) &&                       \
               NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_READ_FIELD, __VA_ARGS__)) true; \
    }

// Names for an enum's values: written and read as "Ropes" instead of an integer. After the enum, in its
// namespace.
#define KNOTLESS_JSON_ENUM_NAME(value) ::platform::NamedValue<KnotlessEnum>{#value, KnotlessEnum::value},
#define KNOTLESS_JSON_ENUM(Type, ...)                                                           \
    [[maybe_unused]] inline std::span<const ::platform::NamedValue<Type>> JsonEnumNames(Type) { \
        using KnotlessEnum = Type;                                                              \
        static constexpr ::platform::NamedValue<KnotlessEnum> kNames[] = {                      \
            NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KNOTLESS_JSON_ENUM_NAME, __VA_ARGS__))};   \
        return kNames;                                                                          \
    }
