/*
 * Checks how a string builder turns UTF-16 units, code points and strings into UTF-8. Tables of
 * cases run against a fresh builder each, and the results are compared as raw bytes. The state
 * that matters throughout is a high surrogate waiting for its low half: it adds nothing to the
 * length until a later call or toString settles it. The remaining checks cover clearing, growth
 * over many appends and insertion at a byte position.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

// Takes the length from byteLength, so a NUL inside the text would not cut the comparison short.
std::string bytesOf(const Ref<String>& text) { return std::string(text->bytes(), static_cast<size_t>(text->byteLength())); }

}  // namespace

TEST(StringBuilder, PairsSurrogatesAndEncodes) {
    struct Case {
        const char* what;
        std::function<void(StringBuilder&)> steps;
        std::string bytes;
        // Bytes written while a trailing high surrogate may still be waiting: 0 for a lone 0xD83D,
        // though its final text has 3 bytes.
        int32_t lengthBeforeToString;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    // The pair 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes. With two
    // highs before the low, the first becomes a replacement and the second pairs, so 3 + 4 = 7.
    // The raw encoder differs from addCodePoint: it writes a surrogate as three bytes, and
    // replaces only the value above U+10FFFF.
    std::vector<Case> cases = {
        {"pair", [](StringBuilder& b) { b.addChar(0xD83D).addChar(0xDE00); }, "\xF0\x9F\x98\x80", 4},
        {"high then letter", [](StringBuilder& b) { b.addChar(0xD83D).addChar('a'); }, replacement + "a", 4},
        {"lone low", [](StringBuilder& b) { b.addChar(0xDE00); }, replacement, 3},
        {"high at the end", [](StringBuilder& b) { b.addChar(0xD83D); }, replacement, 0},
        {"high, high, low", [](StringBuilder& b) { b.addChar(0xD83D).addChar(0xD83D).addChar(0xDE00); },
         replacement + "\xF0\x9F\x98\x80", 7},
        {"text between the halves", [](StringBuilder& b) { b.addChar(0xD83D).add(VX_STR("x")).addChar(0xDE00); },
         "x\xF0\x9F\x98\x80", 5},
        {"BMP units", [](StringBuilder& b) { b.addChar(0xE9).addChar(0x4E2D).addChar(0xE000).addChar(0x7F); },
         "\xC3\xA9\xE4\xB8\xAD\xEE\x80\x80\x7F", 9},
        {"code points", [](StringBuilder& b) { b.addCodePoint(0x1F600).addCodePoint(0xD800).addCodePoint(0x110000); },
         "\xF0\x9F\x98\x80" + replacement + replacement, 10},
        {"code point after a high", [](StringBuilder& b) { b.addChar(0xD83D).addCodePoint('b'); }, replacement + "b", 4},
        {"raw encoder", [](StringBuilder& b) { b.appendUtf8CodePoint(0xD800); b.appendUtf8CodePoint(0x110000); },
         "\xED\xA0\x80" + replacement, 6},
        {"raw encoder leaves a high waiting", [](StringBuilder& b) { b.addChar(0xD83D); b.appendUtf8CodePoint('z'); b.addChar(0xDE00); },
         "z\xF0\x9F\x98\x80", 5},
        {"operator +", [](StringBuilder& b) { (b + VX_STR("ab")) + VX_STR("\xC3\xA9"); }, "ab\xC3\xA9", 4},
    };
    for (auto& c : cases) {
        auto builder = make<StringBuilder>();
        c.steps(*builder);
        // Must be read before toString, which writes a waiting high surrogate as a replacement and
        // so changes the length.
        EXPECT_EQ(builder->getLength(), c.lengthBeforeToString) << c.what;
        EXPECT_EQ(bytesOf(builder->toString()), c.bytes) << c.what;
        EXPECT_EQ(builder->getLength(), static_cast<int32_t>(c.bytes.size())) << c.what;
    }
}

TEST(StringBuilder, CountsBytesAndClears) {
    auto builder = make<StringBuilder>();
    EXPECT_EQ(builder->toString()->toStdString(), "");
    EXPECT_EQ(builder->encoding->toStdString(), "UTF-8");
    EXPECT_EQ(&builder->add(VX_STR("\xC3\xA9")), builder.get());
    EXPECT_EQ(builder->getLength(), 2);
    builder->addChar(0xD83D);
    builder->clear();
    EXPECT_EQ(builder->getLength(), 0);
    builder->addChar(0xDE00);  // the high half went with clear
    EXPECT_EQ(bytesOf(builder->toString()), "\xEF\xBF\xBD");

    // Many appends: the byte list grows by half each time it is full.
    auto big = make<StringBuilder>();
    std::string expected;
    for (int i = 0; i < 1000; i++) {
        big->addCodePoint(0x4E2D);
        expected += "\xE4\xB8\xAD";
    }
    // The builder counts bytes, 1000 times 3, while the finished string's length counts UTF-16
    // units.
    EXPECT_EQ(big->getLength(), 3000);
    auto text = big->toString();
    EXPECT_EQ(bytesOf(text), expected);
    EXPECT_EQ(text->length(), 1000);
}

TEST(StringBuilder, AddCharAtInsertsAsciiByBytePosition) {
    struct Case {
        std::string start;
        uint32_t position;
        uint16_t unit;
        std::string result;  // or the message
    };
    const std::string refusal = "addCharAt can only insert ASCII; use addChar to append";
    // Past the end, as with position 50 in three bytes, the unit is appended, so non-ASCII is
    // accepted there. Position 1 in a two-byte character splits it.
    std::vector<Case> cases = {
        {"abc", 0, 'x', "xabc"},
        {"abc", 1, 0xE9, refusal},
        {"abc", 3, 0xE9, "abc\xC3\xA9"},
        {"abc", 50, 0xE9, "abc\xC3\xA9"},
        {"\xC3\xA9", 1, 'x', "\xC3x\xA9"},
        {"abc", 2, 0xD83D, refusal},
    };
    for (auto& c : cases) {
        auto builder = make<StringBuilder>();
        builder->add(String::fromUtf8(c.start));
        try {
            EXPECT_EQ(&builder->addCharAt(c.position, c.unit), builder.get());
        } catch (Raised<Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(), c.result);
            // Searching back from 0 matches only a prefix, which leaves the line number after it
            // free.
            EXPECT_EQ(e->frameAt(0)->toStdString().rfind("Exception thrown in class Vx.Lang.StringBuilder on line ", 0), 0u);
            EXPECT_EQ(bytesOf(builder->toString()), c.start) << "unchanged";
            continue;
        }
        // A case that should have been refused but raised nothing fails here, since its result
        // holds the message.
        EXPECT_EQ(bytesOf(builder->toString()), c.result) << c.start << " " << c.position;
    }
    // A waiting high surrogate stays waiting across an insertion.
    auto builder = make<StringBuilder>();
    builder->add(VX_STR("ab")).addChar(0xD83D).addCharAt(0, '_').addChar(0xDE00);
    EXPECT_EQ(bytesOf(builder->toString()), "_ab\xF0\x9F\x98\x80");
}
