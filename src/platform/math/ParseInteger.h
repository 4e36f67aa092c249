#pragma once
// Whole numbers from text, as settings, remote values and lists of indexes write them: " 42", "+7", "-3".

#include <charconv>
#include <concepts>
#include <string_view>
#include <system_error>

namespace platform {

// The integer that is the whole of `text`, spaces and tabs around it and a leading '+' allowed. False (and
// `out` untouched) for anything else: empty text, other characters, or a number that does not fit T.
template <std::integral T>
bool ParseInteger(std::string_view text, T& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

}  // namespace platform
