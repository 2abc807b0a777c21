// The display substitutions: off on this platform, and what an AmigaOS-family build shows
// (the platform forced through the class's two fields).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/markdown/TextDisplay.h"

namespace MarkdownTest {
namespace {

using RiDir::TextDisplay;
using Vx::Ref;
using Vx::Lang::String;

// Checks which platform names turn text substitution on, and what forDisplay and convert then
// return. The decision sits in two static fields of TextDisplay shared by the whole process, so a
// test sets them through force before it converts, and TearDown clears both so that no forced
// state reaches the next test.
class ForcedPlatform : public ::testing::Test {
protected:
    void force(bool active) {
        // Marked as already decided, so forDisplay takes the forced value instead of working out
        // the platform itself.
        TextDisplay::conversionChecked = true;
        TextDisplay::conversionActive = active;
    }
    void TearDown() override {
        TextDisplay::conversionChecked = false;
        TextDisplay::conversionActive = false;
    }
};

TEST_F(ForcedPlatform, OnlyTheAmigaFamilySubstitutes) {
    for (const char* name : {"amigaos", "amigaos-sim", "morphos-ppc", "aros-arm64", "aros-x64"})
        EXPECT_TRUE(TextDisplay::conversionNeededFor(String::fromUtf8(name))) << name;
    // "mac-sim" shows that a "-sim" ending alone does not count, and "Amigaos" that the match is
    // case-sensitive.
    for (const char* name : {"macos-arm", "macos-x64", "mac-sim", "linux-x64", "linux-ppc32", "linux-ppc64", "Amigaos", ""})
        EXPECT_FALSE(TextDisplay::conversionNeededFor(String::fromUtf8(name))) << name;
    EXPECT_FALSE(TextDisplay::conversionNeededFor(nullptr));

    // This build's own decision: the text itself, not a copy.
    TextDisplay::conversionChecked = false;
    Ref<String> text = String::fromUtf8("a — b → c");
    // Compares pointers, not characters: with substitution off the same String object must come
    // back.
    EXPECT_EQ(TextDisplay::forDisplay(text).get(), text.get());
    EXPECT_TRUE(TextDisplay::conversionChecked);
}

TEST_F(ForcedPlatform, AmigaBuildsShowLookAlikes) {
    force(true);
    Ref<String> ascii = String::fromUtf8("plain text");
    // Even with substitution on, text that needs no change comes back as the same object, and null
    // stays null.
    EXPECT_EQ(TextDisplay::forDisplay(ascii).get(), ascii.get());
    EXPECT_EQ(TextDisplay::forDisplay(String::empty()).get(), String::empty().get());
    EXPECT_FALSE(TextDisplay::forDisplay(nullptr));

    // Latin-1 characters such as é and the no-break space pass unchanged. A character without a
    // look-alike gives one "?" whatever its byte length, so the four-byte U+1F600 in "x?y" counts
    // once.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"caf\u00e9\u00a0x", "caf\u00e9\u00a0x"},
        {"a\u2014b", "a--b"},
        {"\u2013", "-"},
        {"\u201cx\u201d \u2018y\u2019", "\"x\" 'y'"},
        {"\u2022 \u2026 \u2122", "* ... (tm)"},
        {"\u2190\u2191\u2192\u2193", "<-^->v"},
        {"\u2264 \u2265 \u2260", "<= >= !="},
        {"\u250c\u2500\u2510\u2502\u2514\u2518", "+-+|++"},
        {"\u2501\u2504\u2509\u2503\u250b\u2550\u2551\u256c", "---||-|+"},
        {"\u20ac\u2713\u0101", "???"},
        {"x\U0001F600y", "x?y"},
        {"\u3042", "?"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TextDisplay::forDisplay(String::fromUtf8(in))->toStdString(), out) << in;
}

TEST_F(ForcedPlatform, BrokenBytesBecomeOneMarkEach) {
    force(true);
    // A lone continuation byte, a lead byte with its tail cut off, and a cut-off 0xE2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("a\x80\x80" "b"), "a?b"},
        {std::string("a\xc3"), "a?"},
        {std::string("a\xe2\x80"), "a?"},
    };
    // In the first case two stray 0x80 bytes in a row share a single "?".
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TextDisplay::convert(String::fromUtf8(in), 0)->toStdString(), out);
}

}  // namespace
}  // namespace MarkdownTest
