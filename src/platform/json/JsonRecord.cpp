#include "platform/json/JsonRecord.h"

namespace platform {

JsonResult<OrderedJson> ParseJson(std::string_view text) {
    JsonResult<OrderedJson> result;
    try {
        result.value = OrderedJson::parse(text.begin(), text.end());
        result.ok = true;
    } catch (const nlohmann::detail::exception& error) {
        result.error = json_detail::WithoutExceptionId(error.what());
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

namespace json_detail {

void ReadError::AddMember(std::string_view name) {
    Prepend(std::string(name));
}

void ReadError::AddIndex(std::size_t index) {
    Prepend("[" + std::to_string(index) + "]");
}

void ReadError::Prepend(std::string step) {
    // Indices attach to the member before them ("Moves[1]"), members join with a dot
    // ("StickDatas[2].IsLocked").
    if (!mPath.empty() && mPath.front() != '[') step += '.';
    mPath = step + mPath;
    Compose();
}

void ReadError::Compose() {
    mMessage = mPath.empty() ? mProblem : "member " + mPath + ": " + mProblem;
}

std::string Describe(nlohmann::detail::value_t type, const std::string& number) {
    using nlohmann::detail::value_t;
    switch (type) {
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
            return "the number " + number;
        case value_t::binary:
            return "binary data";
        case value_t::discarded:
            break;
    }
    return "nothing";
}

std::string WithoutExceptionId(const char* message) {
    std::string_view text(message);
    if (text.starts_with("[json.exception.")) {
        std::size_t end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

}  // namespace json_detail
}  // namespace platform
