// The SHA-256 digest: the standard's test messages, and agreement with OpenSSL's on every length
// around the block and padding boundaries, whole and fed in uneven pieces, on both the
// processor's rounds and the portable ones.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/util/Sha256.h"

namespace {

using Vx::Util::Sha256;

// The array reference fixes the digest size at compile time. The high four bits come first, so
// byte 0xba becomes "ba".
std::string hex(const uint8_t (&digest)[Sha256::digestSize]) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) text += {digits[b >> 4], digits[b & 15]};
    return text;
}

// Digests the bytes in one call to OpenSSL, giving an expected value that does not depend on the
// code under test.
std::string reference(const std::vector<uint8_t>& bytes) {
    uint8_t digest[Sha256::digestSize];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return hex(digest);
}

TEST(Sha256, StandardMessages) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The third message is 56 bytes long: with the padding byte and the 8-byte length it no longer
    // fits one 64-byte block, so a second is needed. The million letters exercise a long run of
    // whole blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.message.data());
        uint8_t digest[Sha256::digestSize];
        Sha256::of(bytes, c.message.size(), digest);
        EXPECT_EQ(hex(digest), c.digest) << c.message.size() << " bytes";
        // Overwrites the same buffer, which is why the first digest is compared before this call.
        Sha256::portableOf(bytes, c.message.size(), digest);
        EXPECT_EQ(hex(digest), c.digest) << c.message.size() << " bytes, portable";
    }
}

TEST(Sha256, AgreesWithOpenSslOnEveryLengthAndSplit) {
    std::vector<uint8_t> data(70000);
    uint32_t seed = 12345;
    // A fixed seed gives the same data on each run. The state wraps modulo 2^32, and its top byte
    // is taken because the low bits of such a generator repeat quickly.
    for (auto& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<size_t> lengths;
    // Covers the block ends at 64, 128 and 192, and the lengths 55 and 56, between which the
    // padding spills into another block.
    for (size_t n = 0; n <= 200; n++) lengths.push_back(n);
    for (size_t n : {511u, 512u, 513u, 4095u, 4096u, 65537u, 70000u}) lengths.push_back(n);
    for (size_t n : lengths) {
        std::vector<uint8_t> bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string expected = reference(bytes);
        uint8_t digest[Sha256::digestSize];
        Sha256::of(bytes.data(), n, digest);
        ASSERT_EQ(hex(digest), expected) << n << " bytes";
        Sha256::portableOf(bytes.data(), n, digest);
        ASSERT_EQ(hex(digest), expected) << n << " bytes, portable";
        // Pieces of 1, 2, ... 9 bytes and then the rest.
        Sha256 pieces;
        size_t at = 0;
        // The nine steps take at most 45 bytes, and min stops them at the end of the data: 5 bytes
        // go in as 1, 2 and 2. Longer inputs thus reach the call below with a partly filled block.
        for (size_t step = 1; step < 10 && at < n; step++) {
            size_t take = std::min(step, n - at);
            pieces.update(bytes.data() + at, take);
            at += take;
        }
        // For short inputs, such as 10 bytes taken as 1, 2, 3 and 4, nothing is left, so an update
        // of zero bytes must change nothing.
        pieces.update(bytes.data() + at, n - at);
        pieces.finish(digest);
        ASSERT_EQ(hex(digest), expected) << n << " bytes in pieces";
    }
}

}  // namespace
