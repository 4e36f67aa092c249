/*
 * Checks the HMAC-SHA256 and SHA-256 helpers against known answers. A table of keys, messages and
 * expected hex drives the first test, which also pins the output to 64 lowercase digits. The other
 * tests show that the result depends on the exact bytes of key and data, and cover plain hashes of
 * the empty string and of "abc".
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/Hmac.h"

namespace platform {
namespace {

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

struct HmacCase {
    const char* name;
    std::string key;
    std::string data;
    const char* expectedHex;  // may be a prefix when the published vector is truncated
};

// The published HMAC-SHA256 test vectors for keys shorter than, equal to and longer than the block size.
const HmacCase kCases[] = {
    {"short key", Repeat('\x0b', 20), "Hi There",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"text key", "Jefe", "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"repeated bytes", Repeat('\xaa', 20), Repeat('\xdd', 50),
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {"counting key",
     std::string(
         "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
         "\x18\x19"),
     Repeat('\xcd', 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {"truncated", Repeat('\x0c', 20), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
    {"long key", Repeat('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {"long key and data", Repeat('\xaa', 131),
     "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
     "be "
     "hashed before being used by the HMAC algorithm.",
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
};

TEST(HmacTest, MatchesPublishedVectorsAsLowercaseHex) {
    for (const HmacCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string hex = HmacSha256Hex(c.key, c.data);
        ASSERT_EQ(hex.size(), 64u);
        // Only as many digits as the table holds are compared: the truncated vector lists 32, so
        // the first 32 of 64 are checked, while the others are compared whole.
        EXPECT_EQ(hex.substr(0, std::string(c.expectedHex).size()), c.expectedHex);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(HmacTest, SignsTheUtf8BytesAndEveryByteCounts) {
    // Non-ASCII text is signed as its UTF-8 bytes; a single changed byte in key or data changes the result.
    const std::string key =
        "s\xc3\xa9"
        "cret";                                              // "sécret"
    const std::string data = "{\"item\":\"\xe7\xb4\x90\"}";  // a CJK character
    std::string base = HmacSha256Hex(key, data);
    // Equal bytes held in separate strings must give the same signature.
    EXPECT_EQ(base, HmacSha256Hex(std::string(key), std::string(data)));
    EXPECT_NE(base, HmacSha256Hex(key, data + " "));
    // One byte of the key differs, a8 for a9. The literal is split because a hex escape takes in
    // every hex digit after it, so an unsplit "\xa8cret" would swallow the c.
    EXPECT_NE(base, HmacSha256Hex("s\xc3\xa8"
                                  "cret",
                                  data));
    // Index 2 is the i of item, so the data becomes {"Jtem":... at the same length.
    EXPECT_NE(base, HmacSha256Hex(key, std::string(data).replace(2, 1, "J")));
}

TEST(HmacTest, Sha256OfKnownTexts) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace platform
