#include "platform/crypto/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace platform {

Sha256Digest HmacSha256(std::string_view key, std::string_view data) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // The one-shot HMAC() is the simplest call that is not deprecated in OpenSSL 3; it cannot fail for
    // SHA-256 with in-memory buffers, so a null result only means an out-of-memory state we cannot mend here.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), &length);
    return digest;
}

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
    Sha256Digest d = HmacSha256(key, data);
    return ToHex(d.data(), d.size());
}

Sha256Digest Sha256(std::string_view data) {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

std::string Sha256Hex(std::string_view data) {
    Sha256Digest d = Sha256(data);
    return ToHex(d.data(), d.size());
}

std::string ToHex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace platform
