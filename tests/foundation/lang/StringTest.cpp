#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/lang/OutOfMemoryException.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

Ref<String> s(std::string_view text) { return String::fromUtf8(text); }

std::vector<uint16_t> unitsOf(const Ref<String>& text) {
    std::vector<uint16_t> units;
    for (int32_t i = 0; i < text->length(); i++) units.push_back(text->characterAt(static_cast<uint32_t>(i)));
    return units;
}

std::vector<std::string> texts(const Ref<Array<Ref<String>>>& array) {
    std::vector<std::string> out;
    for (const auto& piece : *array) out.push_back(piece->toStdString());
    return out;
}

// The message and first frame of what `body` raises.
template <class Body>
std::pair<std::string, std::string> failureOf(Body&& body) {
    try {
        body();
    } catch (Raised<Exception>& e) {
        return {e.message()->toStdString(), e->frameCount() ? e->frameAt(0)->toStdString() : ""};
    }
    return {"(nothing raised)", ""};
}

const std::string boundary = "Substring boundary falls inside a character";
const std::string pastEnd = "End index can't be higher than string length";

}  // namespace

TEST(String, DecodesUnitsAndLengths) {
    struct Case {
        std::string bytes;
        int32_t length;
        std::vector<uint16_t> units;
    };
    std::vector<Case> cases = {
        {"h\xC3\xA9llo", 5, {'h', 0xE9, 'l', 'l', 'o'}},
        {"\xF0\x9F\x98\x80", 2, {0xD83D, 0xDE00}},
        {"\xC3\x28\xC3\xA9", 3, {0xFFFD, '(', 0xE9}},
        {"\xE2\x82", 2, {0xE2, 0x82}},                                    // byte path: bytes read as themselves
        {"a\xC3\xA9\xC0", 3, {'a', 0xE9, 0xFFFD}},                        // 0xC0 never leads
        {"\xED\xA0\x80\xC3\xA9", 4, {0xFFFD, 0xFFFD, 0xFFFD, 0xE9}},      // an encoded surrogate
        {"\xE0\x80\x80\xC3\xA9", 4, {0xFFFD, 0xFFFD, 0xFFFD, 0xE9}},      // overlong
        {"\xF4\x90\x80\x80\xC3\xA9", 5, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xE9}},  // above U+10FFFF
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", 3, {0x4E2D, 0xD83D, 0xDE00}},
        {"", 0, {}},
    };
    for (auto& c : cases) {
        auto text = s(c.bytes);
        EXPECT_EQ(text->byteLength(), static_cast<int32_t>(c.bytes.size())) << c.bytes;
        EXPECT_EQ(text->length(), c.length) << c.bytes;
        EXPECT_EQ(text->isEmpty(), c.length == 0);
        EXPECT_EQ(unitsOf(text), c.units) << c.bytes;
        auto chars = text->getChars();
        EXPECT_EQ(std::vector<uint16_t>(chars->begin(), chars->end()), c.units) << c.bytes;
    }
}

TEST(String, UnitIndexAgreesWithADecodeEverywhere) {
    // Long enough for many checkpoints, with pairs straddling checkpoint boundaries.
    std::string bytes;
    std::vector<uint16_t> units;
    std::vector<size_t> byteAt;  // byte offset of each unit position that starts a character
    for (int i = 0; i < 150; i++) {
        const char* pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
        const char* piece = pieces[(i * 7 + i / 5) % 4];
        byteAt.resize(units.size() + 1, std::string::npos);
        byteAt[units.size()] = bytes.size();
        bytes += piece;
        if (piece[0] == 'a') units.push_back('a');
        else if (piece[0] == '\xC3') units.push_back(0xE9);
        else if (piece[0] == '\xE4') units.push_back(0x4E2D);
        else units.insert(units.end(), {0xD83D, 0xDE00});
    }
    byteAt.resize(units.size() + 1, std::string::npos);
    byteAt[units.size()] = bytes.size();
    auto text = s(bytes);
    ASSERT_EQ(unitsOf(text), units);
    for (uint32_t u = 0; u <= units.size(); u++) {
        uint32_t byte = 0;
        bool atStart = text->unitToByte(u, byte);
        EXPECT_EQ(atStart, byteAt[u] != std::string::npos) << u;
        if (!atStart) continue;
        EXPECT_EQ(byte, byteAt[u]) << u;
        EXPECT_EQ(text->byteToUnit(byte), u);
        if (u < units.size()) {
            auto rest = text->substringToEnd(u);
            EXPECT_EQ(rest->toStdString(), bytes.substr(byteAt[u])) << u;
        }
    }
}

TEST(String, IndexesFromManyThreadsAtOnce) {
    auto text = s(std::string(3000, 'x') + "\xC3\xA9" + "end");
    std::vector<std::thread> threads;
    std::vector<uint16_t> seen(4);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] { seen[t] = text->characterAt(3000); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(seen, std::vector<uint16_t>(4, 0xE9));
}

TEST(String, Hashes) {
    struct Case {
        std::string bytes;
        int32_t hash;
    };
    std::vector<Case> cases = {{"", 0}, {"a", 97}, {"abc", 104609}, {"\xC3\xA9", -2845}, {"abcdefg", -1836869471}};
    for (auto& c : cases) {
        EXPECT_EQ(s(c.bytes)->hash(), c.hash) << c.bytes;
        EXPECT_EQ(String::hashBytes(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.hash);
    }
    EXPECT_EQ(s(std::string("A\0B", 3))->hash(), 65);
}

// The hash and the unit count are computed in wide steps; both must agree with the byte-by-byte
// definitions on every length, alignment and mix of ASCII, multi-byte and malformed bytes.
TEST(String, WideHashAndUnitCountMatchTheByteByByteDefinitions) {
    std::mt19937 rng(7);
    const char* pieces[] = {"a", "Z", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xE2\x82"};
    for (int round = 0; round < 400; round++) {
        std::string text;
        int n = static_cast<int>(rng() % 120);
        for (int k = 0; k < n; k++) text += pieces[rng() % (rng() % 4 == 0 ? 9 : 3)];
        uint32_t h = 0, shift = 0;
        for (unsigned char b : text) {
            h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b))) << shift;
            shift = (shift + 5) & 31;
        }
        uint32_t units = 0;
        for (size_t i = 0; i < text.size();) {
            uint32_t value;
            i += Utf8::decode(reinterpret_cast<const unsigned char*>(text.data()) + i,
                              static_cast<uint32_t>(text.size() - i), value);
            units += value >= 0x10000 ? 2 : 1;
        }
        auto str = s(text);
        ASSERT_EQ(str->hash(), static_cast<int32_t>(h)) << text;
        ASSERT_EQ(str->unitCount(), units) << text;
    }
}

// The hash of raw bytes is taken in wide steps and stops at the first NUL; it must give the
// byte walk's value for every length, start alignment and NUL place, with bytes of every value,
// and read no byte past the end (each text ends its own allocation, so a read past it is caught
// by the address checker). Long runs of the extreme bytes fill the wide sums to their limit.
TEST(String, HashOfBytesIsTheByteWalkUpToTheFirstNul) {
    auto walk = [](const char* bytes, size_t n) {
        uint32_t h = 0, shift = 0;
        for (size_t i = 0; i < n && bytes[i] != 0; i++) {
            h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(bytes[i]))) << shift;
            shift = (shift + 5) & 31;
        }
        return static_cast<int32_t>(h);
    };
    auto check = [&](const std::string& text, size_t align) {
        std::unique_ptr<char[]> block(new char[align + text.size()]);
        char* at = block.get() + align;
        std::memcpy(at, text.data(), text.size());
        ASSERT_EQ(String::hashBytes(at, static_cast<uint32_t>(text.size())), walk(at, text.size()))
            << "length " << text.size() << " align " << align << " nul at " << text.find('\0');
    };
    std::mt19937 rng(73);
    for (size_t n = 0; n <= 300; n++) {
        std::string text(n, ' ');
        for (auto& c : text) c = static_cast<char>(1 + rng() % 255);
        const size_t nulPlaces[] = {std::string::npos, 0, 1, 7, 15, 16, 31, 32, 33, n / 2, n - 1};
        for (size_t nul : nulPlaces) {
            if (nul != std::string::npos && nul >= n) continue;
            std::string withNul = text;
            if (nul != std::string::npos) withNul[nul] = '\0';
            for (size_t align = 0; align < 16; align++) check(withNul, align);
            ASSERT_EQ(s(withNul)->hash(), walk(withNul.data(), n)) << n << " " << nul;
        }
    }
    for (char extreme : {'\x80', '\x7F', '\xFF'})
        for (size_t n : {255 * 32 - 1, 255 * 32, 255 * 32 + 31, 256 * 32, 256 * 32 + 1, 70001}) {
            std::string text(n, extreme);
            check(text, 0);
            text[n - 5] = '\x01';
            text[n / 3] = '\0';
            check(text, 3);
        }
}

TEST(String, Substrings) {
    struct Case {
        std::string text;
        uint32_t start, count;
        std::string result;  // or the message of the failure
    };
    std::vector<Case> cases = {
        {"h\xC3\xA9llo", 1, 1, "\xC3\xA9"},
        {"h\xC3\xA9llo", 2, 3, "llo"},
        {"\xF0\x9F\x98\x80", 0, 2, "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98\x80", 0, 1, boundary},
        {"\xF0\x9F\x98\x80", 1, 1, boundary},
        {"abcd", 2, 3, pastEnd},
        {"abcd", 4, 0, ""},
        {"abcd", 5, 0, pastEnd},
        {"abcd", 0xFFFFFFFFu, 2, pastEnd},  // the end wraps around
        {"abcd", 1, 2, "bc"},
        // A NUL in the text: the piece holds NUL from its first NUL on, as a string of those bytes does.
        {std::string("ab\0d", 4), 1, 3, std::string("b\0d", 3)},
        {std::string("ab\0d", 4), 0, 2, "ab"},
    };
    for (auto& c : cases) {
        auto text = s(c.text);
        auto failure = failureOf([&] {
            auto piece = text->substring(c.start, c.count);
            auto expected = s(c.result);
            EXPECT_EQ(piece->toStdString(), expected->toStdString()) << c.text << " " << c.start;
            EXPECT_TRUE(piece->equals(expected.get())) << c.text << " " << c.start;
            EXPECT_EQ(piece->hash(), expected->hash()) << c.text << " " << c.start;
            EXPECT_EQ(piece->length(), expected->length()) << c.text << " " << c.start;
            EXPECT_EQ(piece->byteLength(), expected->byteLength()) << c.text << " " << c.start;
            EXPECT_NE(piece.get(), text.get());
        });
        if (failure.first != "(nothing raised)") {
            EXPECT_EQ(failure.first, c.result) << c.text << " " << c.start;
            EXPECT_EQ(failure.second, "in Vx_Lang_String_substring_0");
        }
    }
    EXPECT_EQ(s("abcd")->substringToEnd(9)->toStdString(), "");
    EXPECT_EQ(s("h\xC3\xA9llo")->substringToEnd(1)->toStdString(), "\xC3\xA9llo");
    EXPECT_EQ(failureOf([] { s("\xF0\x9F\x98\x80")->substringToEnd(1); }).first, boundary);
}

TEST(String, CharacterAtOutOfRange) {
    auto abcd = s("abcd");
    for (uint32_t index : {4u, static_cast<uint32_t>(-1)}) {
        try {
            abcd->characterAt(index);
            FAIL() << "nothing raised";
        } catch (Raised<IndexOutOfBoundsException>& e) {
            EXPECT_EQ(e->index, static_cast<int32_t>(index));
            EXPECT_EQ(e->length, 4u);
            EXPECT_EQ(e.message()->toStdString(), "Index out of bounds " + std::to_string(static_cast<int32_t>(index)) + " for length 4");
            EXPECT_EQ(e->frameCount(), 1);
        }
    }
    auto native = failureOf([&] { s("\xC3\xA9")->characterAtNative(1); });
    EXPECT_EQ(native, (std::pair<std::string, std::string>{"Index out of bounds", "in Vx_Lang_String_characterAt_0"}));
    EXPECT_EQ(abcd->codeUnitAt(3), 'd');
}

TEST(String, Searching) {
    struct Case {
        const char* what;
        std::string text, needle;
        int32_t from;
        int32_t result;
    };
    std::vector<Case> cases = {
        {"indexOf", "abc", "", 0, 0},
        {"indexOf", "h\xC3\xA9llo", "l", 0, 2},
        {"indexOf", "a\xF0\x9F\x98\x80" "b", "b", 0, 3},
        {"indexOf", "abc", "x", 0, -1},
        {"indexOf", std::string("a\0b", 3), "b", 0, -1},  // the text ends at its NUL
        {"lastIndexOf", "abc", "", 0, 2},
        {"lastIndexOf", "aaa", "aa", 0, 1},
        {"lastIndexOf", "abcb", "b", 0, 3},
        {"lastIndexOf", "", "", 0, -1},
        {"lastIndexOf", "", "a", 0, -1},
        {"lastIndexOf", "h\xC3\xA9llo", "l", 0, 3},
        {"lastIndexOf", "h\xC3\xA9", "", 0, 2},  // the last byte lies inside é, which counts whole
        {"indexOfAfter", "abcb", "b", 3, 3},
        {"indexOfAfter", "abcb", "b", 4, -1},
        {"indexOfAfter", "abcb", "b", -1, -1},
        {"indexOfAfter", "abcb", "", 0, -1},
        {"indexOfAfter", "abc", "bc", 2, -1},
        {"indexOfAfter", "a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 2, 4},
        {"indexOfAfter", "h\xC3\xA9llo h\xC3\xA9", "h\xC3\xA9", 1, 6},
        // at the first place after the first window of a byte search, and after the second
        {"indexOfAfter", std::string(4096, 'a') + "b", "ab", 0, 4095},
        {"indexOfAfter", std::string(12287, 'a') + "b", "ab", 0, 12286},
        {"indexOfAfter", std::string(12287, 'a') + "b", "ab", 7, 12286},
    };
    for (auto& c : cases) {
        auto text = s(c.text);
        auto needle = s(c.needle);
        std::string what = c.what;
        int32_t got = what == "indexOf"       ? text->indexOf(needle)
                      : what == "lastIndexOf" ? text->lastIndexOf(needle)
                                              : text->indexOfAfter(needle, c.from);
        EXPECT_EQ(got, c.result) << c.what << " '" << c.text << "' '" << c.needle << "' " << c.from;
    }
}

// The searches against plain scans of the same units (indexOfAfter) and bytes (lastIndexOf),
// over texts of few letters, so that needles match in part at many places, ASCII ones (the
// byte search) and wide ones (the unit search), some long enough that matches fall across the
// windows the byte search looks in.
TEST(String, SearchesAgreeWithPlainScans) {
    std::mt19937 random(20240611);
    const std::vector<std::string> ascii = {"a", "a", "b"};
    const std::vector<std::string> wide = {"a", "a", "\xC3\xA9", "\xF0\x9F\x98\x80"};
    auto pick = [&](const std::vector<std::string>& letters, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; i++) out += letters[random() % letters.size()];
        return out;
    };
    for (int round = 0; round < 600; round++) {
        const auto& letters = round % 2 == 0 ? ascii : wide;
        bool longText = round % 10 == 0;
        std::string textBytes = pick(letters, longText ? 5000 + random() % 12000 : random() % 40);
        std::string needleBytes = pick(letters, 1 + random() % (longText ? 400 : 6));
        // Half the needles are cut from the text, so that most searches find something.
        if (round % 4 < 2 && textBytes.size() > needleBytes.size()) {
            auto text = s(textBytes);
            uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(unitsOf(s(needleBytes)).size()), text->unitCount());
            uint32_t start = static_cast<uint32_t>(random() % (text->unitCount() - count + 1));
            uint32_t from, to;
            if (text->unitToByte(start, from) && text->unitToByte(start + count, to)) needleBytes = textBytes.substr(from, to - from);
        }
        auto text = s(textBytes);
        auto needle = s(needleBytes);
        std::vector<uint16_t> hay = unitsOf(text), sought = unitsOf(needle);
        int32_t n = static_cast<int32_t>(hay.size()), m = static_cast<int32_t>(sought.size());
        for (int32_t from : {0, 1, n / 3, n / 2, n - m, n - 1}) {
            int32_t expected = -1;
            for (int32_t i = std::max(from, 0); m > 0 && from >= 0 && i + m <= n && expected < 0; i++)
                if (std::equal(sought.begin(), sought.end(), hay.begin() + i)) expected = i;
            EXPECT_EQ(text->indexOfAfter(needle, from), expected) << textBytes << " / " << needleBytes << " from " << from;
        }
        size_t last = std::string_view(textBytes).rfind(needleBytes);
        int32_t expectedLast = last == std::string_view::npos ? -1 : static_cast<int32_t>(text->byteToUnit(static_cast<uint32_t>(last)));
        EXPECT_EQ(text->lastIndexOf(needle), expectedLast) << textBytes << " / " << needleBytes;
    }
}

TEST(String, PrefixesAndSuffixes) {
    struct Case {
        std::string text, affix;
        bool starts, ends;
    };
    std::vector<Case> cases = {
        {"h\xC3\xA9llo", "h\xC3\xA9", true, false},
        {"h\xC3\xA9llo", "lo", false, true},
        {"abab", "ab", true, true},
        {"ab", "", true, true},
        {"ab", "abc", false, false},
        {"\xC3\xA9", "\xC3\xA9", true, true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(s(c.text)->startsWith(s(c.affix)), c.starts) << c.text << " " << c.affix;
        EXPECT_EQ(s(c.text)->endsWith(s(c.affix)), c.ends) << c.text << " " << c.affix;
    }
}

TEST(String, Splitting) {
    struct Case {
        std::string text, separator;
        bool byString;
        std::vector<std::string> pieces;
    };
    std::vector<Case> cases = {
        {"a,b,,c,", ",", false, {"a", "b", "", "c"}},
        {"", ",", false, {}},
        {",a", ",", false, {"", "a"}},
        {"a\xF0\x9F\x98\x80,\xC3\xA9", ",", false, {"a\xF0\x9F\x98\x80", "\xC3\xA9"}},
        {"a,b,", ",", true, {"a", "b", ""}},
        {"", ",", true, {""}},
        {"abc", "", true, {"abc"}},
        {"a--b--c", "--", true, {"a", "b", "c"}},
        {"--", "--", true, {"", ""}},
        {"\xC3\xA9::\xE4\xB8\xAD", "::", true, {"\xC3\xA9", "\xE4\xB8\xAD"}},
    };
    for (auto& c : cases) {
        auto text = s(c.text);
        auto pieces = c.byString ? text->splitByString(s(c.separator)) : text->split(static_cast<uint16_t>(c.separator[0]));
        EXPECT_EQ(texts(pieces), c.pieces) << c.text << " " << c.separator;
    }
    auto abc = s("abc");
    EXPECT_EQ(abc->splitByString(VX_STR(""))->get(0).get(), abc.get());
}

TEST(String, TrimAndCase) {
    struct Case {
        std::string text, trimmed;
    };
    std::vector<Case> cases = {
        {" \t\r\n", ""},
        {"  h\xC3\xA9 \n", "h\xC3\xA9"},
        {"\xC2\xA0x ", "\xC2\xA0x"},
        {"x", "x"},
        {"\v x", "\v x"},  // only space, tab, LF and CR are blank
    };
    for (auto& c : cases) EXPECT_EQ(s(c.text)->trim()->toStdString(), c.trimmed) << c.text;
    auto empty = s("");
    EXPECT_EQ(empty->trim().get(), empty.get());

    EXPECT_EQ(s("stra\xC3\x9F" "e")->toUpperCase()->toStdString(), "STRA\xC3\x9F" "E");
    EXPECT_EQ(s("ABC-Z\xC3\x89@[")->toLowerCase()->toStdString(), "abc-z\xC3\x89@[");
    EXPECT_EQ(s("a\xF0\x9F\x98\x80z")->toUpperCase()->toStdString(), "A\xF0\x9F\x98\x80Z");
}

TEST(String, Join) {
    auto a = s("a");
    auto one = make<Array<Ref<String>>>(1u);
    one->set(0, a);
    EXPECT_EQ(String::join(*one, VX_STR(",")).get(), a.get());
    EXPECT_EQ(String::join(*make<Array<Ref<String>>>(0u), VX_STR(","))->toStdString(), "");
    auto three = make<Array<Ref<String>>>(3u);
    three->set(0, a);
    three->set(1, s("\xC3\xA9"));
    three->set(2, s(""));
    EXPECT_EQ(String::join(*three, VX_STR("--"))->toStdString(), "a--\xC3\xA9--");
    three->set(1, nullptr);
    EXPECT_EQ(failureOf([&] { String::join(*three, VX_STR(",")); }).first,
              "NullArgumentError: value at line 533 is null during non-null conversion");
    one->set(0, nullptr);
    EXPECT_TRUE(String::join(*one, VX_STR(",")).isNull());
}

TEST(String, EqualityAndTheNulRule) {
    auto abc = s("abc");
    EXPECT_TRUE(abc->equals(s("abc").get()));
    EXPECT_FALSE(abc->equals(s("abd").get()));
    EXPECT_FALSE(abc->equals(make<Object>().get()));
    EXPECT_FALSE(abc->equals(nullptr));

    auto bytes = make<Array<uint8_t>>(3u);
    bytes->set(0, 0x41);
    bytes->set(2, 0x42);
    auto nul = String::fromBytes(*bytes, VX_STR("UTF-8"));
    EXPECT_EQ(nul->byteLength(), 3);
    EXPECT_EQ(std::string(nul->bytes(), 3), std::string("A\0\0", 3));
    EXPECT_TRUE(nul->equals(s("A").get()));
    EXPECT_EQ(nul->hash(), s("A")->hash());
    auto back = nul->toBytes(VX_STR("UTF-8"));
    EXPECT_EQ(std::vector<uint8_t>(back->begin(), back->end()), (std::vector<uint8_t>{0x41, 0, 0}));

    // Joining keeps each text up to its NUL, then pads with NUL up to the summed length.
    auto joined = nul + s("B");
    EXPECT_EQ(joined->byteLength(), 4);
    EXPECT_EQ(std::string(joined->bytes(), 4), std::string("AB\0\0", 4));
    EXPECT_TRUE(joined->equals(s("AB").get()));
    auto three = String::concat({s("x").get(), nullptr, nul.get(), s("\xC3\xA9").get()});
    EXPECT_EQ(std::string(three->bytes(), 6), std::string("xA\xC3\xA9\0\0", 6));
    EXPECT_EQ(three->length(), 5);  // the two NULs count as units
    EXPECT_EQ(failureOf([&] { Ref<String>() + abc; }).first, "Null reference: left");

    testing::internal::CaptureStdout();
    nul->print();
    nul->println();
    (abc + "!")->println();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AA\nabc!\n");
}

// Joined strings count their units as their joined bytes decode: the parts' counts where a
// part begins with no continuation byte, and the whole decoded again where one completes (or
// spoils) a sequence the part before it left open; NULs count one each wherever they were.
TEST(String, JoinedStringsCountTheirUnitsAsTheirBytesDecode) {
    auto raw = [](const std::string& bytes) { return String::fromUtf8(bytes.data(), static_cast<uint32_t>(bytes.size())); };
    const std::vector<std::vector<std::string>> cases = {
        {"abc", "d\xC3\xA9", "\xE2\x90\x80"},
        {"a\xE2\x90", "\x80z"},          // the second part completes the first's symbol
        {"a\xE2\x90", "z"},               // the open sequence stays two malformed bytes
        {"\xF0\x9F", "\x98\x80", "!"},    // an emoji put together from two halves
        {"\xF0\x9F\x98\x80", "\x80"},    // a stray continuation after a whole one
        {"", "\xBF", ""},
        {std::string("A\0\0", 3), "B", std::string("\xE4\xB8\xAD\0", 4)},
        {std::string("\xE2\0", 2), "\x90\x80"},
    };
    for (const auto& parts : cases) {
        std::string text, nuls;
        std::vector<Ref<String>> strings;
        for (const std::string& part : parts) {
            strings.push_back(raw(part));
            const std::string kept(strings.back()->view());
            text += kept;
            nuls += std::string(part.size() - kept.size(), '\0');
        }
        Ref<String> joined = strings.size() == 2 ? String::concat({strings[0].get(), strings[1].get()})
                                                 : String::concat({strings[0].get(), strings[1].get(), strings[2].get()});
        Ref<String> whole = raw(text + nuls);
        SCOPED_TRACE(text);
        EXPECT_EQ(joined->length(), whole->length());
        EXPECT_EQ(joined->view(), whole->view());
        EXPECT_EQ(joined->hash(), whole->hash());
        for (int32_t i = 0; i < whole->length(); i++) ASSERT_EQ(joined->unitAt(static_cast<uint32_t>(i)), whole->unitAt(static_cast<uint32_t>(i))) << i;
    }
}

// A string placed with the lengths and hash its writer measured is the string place makes of
// the same bytes, and gives its storage back to its block once.
TEST(String, PlacedMeasuredStringsAreThePlacedStrings) {
    struct CountingBlock {
        String::Block head{[](String::Block* block) noexcept { reinterpret_cast<CountingBlock*>(block)->released++; }};
        int released = 0;
        alignas(8) char memory[2][512];
    };
    struct Case {
        std::string bytes;
        uint32_t textLength, unitLength;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {std::string(200, 'x') + "y", 201, 201},  // long enough for the wide hash
        {"gr\xc3\xbc\xc3\x9f", 6, 4},
        {"\xF0\x9F\x98\x80!", 5, 3},          // a surrogate pair
        {std::string("A\0B", 3), 1, 3},          // stored as A, NUL, NUL
    };
    for (auto& c : cases) {
        CountingBlock block;
        const auto n = static_cast<uint32_t>(c.bytes.size());
        {
            Ref<String> measured = String::placeMeasured(&block.head, block.memory[0], c.bytes.data(), n, c.textLength,
                                                         c.unitLength, String::hashBytes(c.bytes.data(), n));
            Ref<String> placed = String::place(&block.head, block.memory[1], c.bytes.data(), n);
            EXPECT_EQ(measured->byteLength(), placed->byteLength()) << c.bytes;
            EXPECT_EQ(std::string(measured->bytes(), n + 1), std::string(placed->bytes(), n + 1)) << c.bytes;
            EXPECT_EQ(measured->view(), placed->view()) << c.bytes;
            EXPECT_EQ(measured->length(), placed->length()) << c.bytes;
            EXPECT_EQ(measured->hash(), placed->hash()) << c.bytes;
            EXPECT_EQ(unitsOf(measured), unitsOf(placed)) << c.bytes;
            EXPECT_TRUE(measured->equals(placed.get())) << c.bytes;
        }
        EXPECT_EQ(block.released, 2) << c.bytes;
    }
}

// A block longer than a string or an array holds (2^32 - 1 bytes) fails as memory does before
// a byte is copied, never cut to its low 32 bits and copied as that much; a block that fits is
// copied whole, NUL bytes and all. (The views below reach far past their buffer: nothing may
// read there.)
TEST(String, ABlockLongerThanAStringOrArrayHoldsFailsBeforeTheCopy) {
    const char small[] = "ab\0cdefg";
    const std::string_view tooLong(small, (size_t(1) << 32) + 3);
    EXPECT_THROW(String::fromUtf8(tooLong), Raised<OutOfMemoryException>);
    EXPECT_THROW(Array<uint8_t>::copyOf(tooLong), Raised<OutOfMemoryException>);
    Ref<Array<uint8_t>> copied = Array<uint8_t>::copyOf(std::string_view(small, 5));
    EXPECT_EQ(std::string(copied->begin(), copied->end()), std::string(small, 5));
}

TEST(String, BytesInAnEncodingRoundTrip) {
    auto bytesOf = [](std::string_view raw) {
        auto array = make<Array<uint8_t>>(static_cast<uint32_t>(raw.size()));
        for (size_t i = 0; i < raw.size(); i++) array->set(static_cast<uint32_t>(i), static_cast<uint8_t>(raw[i]));
        return array;
    };
    struct Case {
        const char* encoding;
        std::string bytes;  // in the encoding
        std::string utf8;   // the text they read as
    };
    const Case cases[] = {
        {"UTF-8", "plain", "plain"},
        {"utf-8", "\xC3\xA4\xE2\x82\xAC", "\xC3\xA4\xE2\x82\xAC"},
        {nullptr, "\xC3\xA9", "\xC3\xA9"},
        {"ISO-8859-1", "caf\xE9 \x80\xFF", "caf\xC3\xA9 \xC2\x80\xC3\xBF"},
        {"iso-8859-1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding ? c.encoding : "(null)");
        Ref<String> name = c.encoding ? s(c.encoding) : Ref<String>();
        Ref<String> text = String::fromBytes(*bytesOf(c.bytes), name);
        EXPECT_EQ(text->toStdString(), c.utf8);
        auto back = text->toBytes(name);
        EXPECT_EQ(std::string(back->begin(), back->end()), c.bytes);
    }
    // Every byte value reads as one character and writes back as itself.
    std::string all;
    for (int b = 1; b < 256; b++) all.push_back(static_cast<char>(b));
    Ref<String> latin = String::fromBytes(*bytesOf(all), VX_STR("ISO-8859-1"));
    EXPECT_EQ(latin->length(), 255);
    auto again = latin->toBytes(VX_STR("ISO-8859-1"));
    EXPECT_EQ(std::string(again->begin(), again->end()), all);

    // Invalid UTF-8 stays as it was when read as UTF-8.
    Ref<String> invalid = String::fromBytes(*bytesOf("a\xE9z"), VX_STR("UTF-8"));
    EXPECT_EQ(invalid->length(), 3);
    auto raw = invalid->toBytes(VX_STR("UTF-8"));
    EXPECT_EQ(std::string(raw->begin(), raw->end()), "a\xE9z");

    EXPECT_EQ(failureOf([&] { s("\xE2\x82\xAC")->toBytes(VX_STR("ISO-8859-1")); }).first,
              "Character U+20AC cannot be encoded in ISO-8859-1");
    EXPECT_EQ(failureOf([&] { String::fromBytes(*bytesOf("x"), VX_STR("EBCDIC")); }).first,
              "Unsupported encoding: EBCDIC");
    EXPECT_EQ(failureOf([&] { s("x")->toBytes(VX_STR("UTF-16")); }).first, "Unsupported encoding: UTF-16");
}
