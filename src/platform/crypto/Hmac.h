#pragma once
// Message authentication and hashing over OpenSSL: HMAC-SHA256 and SHA-256, as raw bytes or as the lowercase
// hexadecimal text the telemetry backend expects (64 characters, no separators).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// HMAC-SHA256 of the bytes of `data` under the bytes of `key` (any length; long keys are hashed first, as
// HMAC does).
Sha256Digest HmacSha256(std::string_view key, std::string_view data);
std::string HmacSha256Hex(std::string_view key, std::string_view data);

Sha256Digest Sha256(std::string_view data);
std::string Sha256Hex(std::string_view data);

// Lowercase hexadecimal, two characters per byte.
std::string ToHex(const std::uint8_t* bytes, std::size_t count);

}  // namespace platform
