/*
 * Turns JSON text into an ordered document, returning a parse failure as data instead of letting
 * it escape as an exception, and formats a colour as the hex text that WriteValue stores.
 */
#include "platform/json/JsonRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace platform {

JsonResult<OrderedJson> ParseJson(std::string_view text) {
    JsonResult<OrderedJson> result;
    try {
        result.value = OrderedJson::parse(text.begin(), text.end());
        result.ok = true;
    } catch (const std::exception& error) {
        result.error = content_detail::ParseErrorText(error.what());
    }
    return result;
}

namespace json_detail {

std::string ColorText(const Color& color) {
    auto byte = [](float v) {
        // Clamping comes before scaling so that a channel fits two hex digits: 1.5 becomes 255,
        // and 0.5 gives 127.5, which rounds to 128.
        return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    char text[10];
    if (byte(color.a) == 255)
        std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(color.r), byte(color.g), byte(color.b));
    else
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(color.r), byte(color.g), byte(color.b),
                      byte(color.a));
    return text;
}

}  // namespace json_detail
}  // namespace platform
