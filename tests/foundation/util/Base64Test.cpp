/*
 * Checks Base64::encode against fixed texts, against a small decoder kept here, and at the limits
 * of its length argument. The bytes overloads turn test data into the array type that encode
 * takes. The decoder shares no code with the encoder, so a round trip does not merely repeat one
 * mistake in both directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/util/Base64.h"

using namespace Vx;
using namespace Vx::Lang;
using Vx::Util::Base64;

namespace {

Ref<Array<uint8_t>> bytes(const std::vector<uint8_t>& values) {
    auto a = Array<uint8_t>::create(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) a->set(static_cast<uint32_t>(i), values[i]);
    return a;
}
Ref<Array<uint8_t>> bytes(const std::string& text) { return bytes(std::vector<uint8_t>(text.begin(), text.end())); }

// Collects 6 bits per character and emits a byte once 8 are held. For "Zg==", Z is 25 and g is 32,
// giving 1632 in 12 bits; shifting right by 4 yields 102, which is 'f', and the 4 spare bits are
// dropped at '='. Expects characters of the alphabet and padding.
std::vector<uint8_t> decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        buffer = (buffer << 6) | static_cast<uint32_t>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    return out;
}

}  // namespace

TEST(Base64, KnownVectors) {
    struct Case {
        std::string data;
        const char* text;
    };
    // The lengths cover all three padding forms. The zero bytes need an explicit length, because a
    // plain literal would end at its first NUL.
    const std::vector<Case> cases = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"},
        {std::string("\0\0\0\0", 4), "AAAAAA=="},
    };
    for (const Case& c : cases) {
        auto data = bytes(c.data);
        EXPECT_EQ(Base64::encode(data, data->length())->toStdString(), c.text) << c.text;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    // Multiplying by an odd number modulo 256 is a permutation, so the second half holds every
    // value again in another order.
    for (int i = 255; i >= 0; --i) all.push_back(static_cast<uint8_t>(i * 7));
    // The remainders modulo 3 are 2, 1 and 0, so the text ends with one, two and no '='. For 512
    // bytes the size is 171 * 4 = 684.
    for (uint32_t length : {512u, 511u, 510u}) {
        std::string text = Base64::encode(bytes(all), length)->toStdString();
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(decode(text), std::vector<uint8_t>(all.begin(), all.begin() + length));
    }
}

TEST(Base64, LengthCountsLeadingBytes) {
    // One byte more than the largest length asked for, so reading beyond length would change the
    // text.
    auto four = bytes("abcd");
    EXPECT_EQ(Base64::encode(four, 3)->toStdString(), "YWJj");
    EXPECT_EQ(Base64::encode(four, 2)->toStdString(), "YWI=");
    EXPECT_EQ(Base64::encode(four, 1)->toStdString(), "YQ==");
    EXPECT_EQ(Base64::encode(four, 0)->toStdString(), "");
    // Null data is accepted as long as no byte is asked for.
    EXPECT_EQ(Base64::encode(nullptr, 0)->toStdString(), "");
}

TEST(Base64, LengthPastTheArrayRaises) {
    auto four = bytes("abcd");
    // Lengths 5 and 6 leave the array inside the second group of three, once in a partial group
    // and once in a full one.
    for (uint32_t length : {5u, 6u, 100u}) {
        try {
            Base64::encode(four, length);
            ADD_FAILURE() << "length " << length;
        } catch (Raised<Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(), "Array index out of bounds");
            bool passedOn = false;
            auto trace = e->getStackTrace();
            // The entry may stand at any depth, so the whole trace is searched; rfind from
            // position 0 tests for a prefix.
            for (auto& frame : *trace)
                passedOn |= frame->toStdString().rfind("... in class Vx.Util.Base64 on line ", 0) == 0;
            EXPECT_TRUE(passedOn);
        }
    }
    try {
        Base64::encode(nullptr, 1);
        ADD_FAILURE() << "null data";
    } catch (Raised<Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "Null reference: data");
    }
}
