// The form builder's readings of attribute text (numbers, colours, paths, titles) and the
// placeholder filling of attribute values and command lines, as tables.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "foundation/collections/HashMap.h"
#include "ide/forms/FormBuilder.h"
#include "ide/forms/FormSidebar.h"
#include "ide/program/Program.h"

namespace FormsTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;
using RiDir::Forms::FormBuilder;
using RiDir::Forms::FormSidebar;

// Null passes through as null, so a table can hold a missing attribute beside an empty one.
Ref<String> str(const char* text) { return text ? String::fromUtf8(text) : nullptr; }

// Here -1 means refused, which cannot be mistaken for a value because valid results start at 0.
// The maximum itself is allowed, 255 of 255, while 256 is refused and not cut down to fit. Blanks
// are not trimmed, and leading zeros are decimal.
TEST(FormNumbers, NonNegativeIntegersStayWithinTheirMaximum) {
    struct Case {
        const char* text;
        int32_t max;
        int32_t expected;
    } cases[] = {
        {"256", 255, -1}, {"255", 255, 255}, {"", 255, -1},   {nullptr, 9, -1},     {"007", 9, 7},
        {"-1", 99, -1},   {" 1", 99, -1},    {"1x", 99, -1},  {"0", 0, 0},          {"99999999999999999999", 32767, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormBuilder::parseNonNegInt(str(c.text), c.max), c.expected) << (c.text ? c.text : "(null)");
}

// Two kinds of bad input end differently: text that is not all digits gives the fallback 5, while
// too many digits give the largest value. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits.
// 70000 shows that the limit is not 16 bits.
TEST(FormNumbers, ShortValuesFallBackOnAnyNonDigitAndSaturate) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"12a", 5}, {"", 5}, {"12", 12}, {"-3", 5}, {"0", 0}, {"70000", 70000},
        // Digits beyond 32 bits stay at the top instead of wrapping to a small or negative size.
        {"4294967297", INT32_MAX}, {"99999999999999999999999", INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(FormBuilder::parseShortOr(str(c.text), 5), c.expected) << c.text;
}

// The optional keeps a refused text apart from every possible colour, including fully transparent
// ones. Six digits get FF as alpha, so ff0000 becomes FFFF0000, and eight digits are taken as they
// stand. The prefix may be #, 0x, 0X or missing.
TEST(FormColours, SixDigitsAreOpaqueAndEightCarryTheirAlpha) {
    struct Case {
        const char* text;
        std::optional<uint32_t> expected;
    } cases[] = {
        {"#ff0000", 0xFFFF0000u}, {"0xff0000", 0xFFFF0000u}, {"0X00FF00", 0xFF00FF00u}, {"0000ff", 0xFF0000FFu},
        {"#00123456", 0x00123456u}, {"#fff", std::nullopt}, {"#12345", std::nullopt}, {"#1234567", std::nullopt},
        {"red", std::nullopt},      {"#gg0000", std::nullopt}, {"ab", std::nullopt},     {nullptr, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FormBuilder::parseColorOpt(str(c.text)), c.expected) << (c.text ? c.text : "(null)");
    // The fallback comes back unchanged: 0x12 is not made opaque.
    EXPECT_EQ(FormBuilder::parseColor(str("red"), 0x12u), 0x12u);
}

TEST(FormPens, OnlyTheListedNamesInTheirOwnCaseResolve) {
    // Only the sign is checked, so the pens may be renumbered without touching this test.
    EXPECT_GE(FormBuilder::resolveAppPen(str("accent")), 0);
    EXPECT_GE(FormBuilder::resolveAppPen(str("hoverBg")), 0);
    for (const char* name : {"Accent", "errorRed", "", "orchid"}) EXPECT_EQ(FormBuilder::resolveAppPen(str(name)), -1) << name;
}

TEST(FormPaths, AbsolutePathsAreNeverJoinedAndFoldersKeepTheirVolume) {
    EXPECT_TRUE(FormBuilder::isAbsolute(str("/x.png")));
    // A volume name before a colon makes a path absolute, just as a leading slash does.
    EXPECT_TRUE(FormBuilder::isAbsolute(str("Work:x.png")));
    EXPECT_FALSE(FormBuilder::isAbsolute(str("img/x.png")));
    EXPECT_FALSE(FormBuilder::isAbsolute(str("")));
    struct Join {
        const char* base;
        const char* path;
        const char* expected;
    } joins[] = {{"", "a.png", "a.png"}, {"Work:", "a.png", "Work:a.png"}, {"dir/", "a", "dir/a"}, {"dir", "a", "dir/a"}};
    // A slash is put in only where the base is not empty and ends in neither a slash nor a colon:
    // "dir" and "a" give "dir/a", while "Work:" and "a.png" give "Work:a.png".
    for (const Join& j : joins) EXPECT_EQ(FormBuilder::joinPath(str(j.base), str(j.path))->toStdString(), j.expected);
    struct Parent {
        const char* path;
        const char* expected;
    } parents[] = {
        {"extensions/tools/form.xml", "extensions/tools"}, {"form.xml", ""}, {"/form.xml", "/"}, {"/", "/"},
        {"Work:form.xml", "Work:"}, {"Work:forms/main.xml", "Work:forms"}, {"Work:", "Work:"}, {"a", ""}, {"a/", ""},
        {"a/b/", "a"},
    };
    // A trailing slash is dropped before the last part is removed, so "a/b/" gives "a" and "a/"
    // gives nothing. A root or a volume is its own parent and is never shortened to an empty path.
    for (const Parent& p : parents) EXPECT_EQ(FormSidebar::parentDir(str(p.path))->toStdString(), p.expected) << p.path;
}

// The title is the first one in text order, whichever element carries it, so a label's title
// serves when the root has none. A quote that is never closed and text without tags both give an
// empty title.
TEST(FormTitles, TheFirstTitleAfterTheRootTagIsTaken) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(<Form title="Build"><Label text="x"/></Form>)", "Build"},
        {R"(<Form><Label title="X"/></Form>)", "X"},
        {R"(<Form><Label text="x"/></Form>)", ""},
        {R"(<ViewTemplate title="A"><Form title="B"/></ViewTemplate>)", "A"},
        {R"(<Form title="Build><Label/></Form>)", ""},
        {"no markup", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormSidebar::extractTitle(str(c.text))->toStdString(), c.expected) << c.text;
}

TEST(FormPlaceholders, KnownNamesAreFilledAndCommandLinesQuoteEveryValue) {
    auto values = Vx::make<RiDir::Program::TextMap>();
    values->set(str("target"), str("all"));
    // The value has quotes and semicolons, so it would end a naively quoted word and start
    // commands of its own.
    values->set(str("evil"), str("x'; rm -rf ~; echo '"));
    // Each text is filled twice, plain and for a shell. For the shell a value is wrapped in single
    // quotes, and each quote inside it closes the word, adds an escaped quote and opens the word
    // again: x' becomes 'x'\'''. Unknown names and a placeholder without its closing brace stay as
    // written in both.
    struct Case {
        const char* text;
        const char* plain;
        const char* shell;
    } cases[] = {
        {"make TARGET=${target}", "make TARGET=all", "make TARGET='all'"},
        {"make ${other}", "make ${other}", "make ${other}"},
        {"a ${target", "a ${target", "a ${target"},
        {"${target}${target}", "allall", "'all''all'"},
        {"echo ${evil}", "echo x'; rm -rf ~; echo '", "echo 'x'\\''; rm -rf ~; echo '\\'''"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RiDir::Program::interpolate(str(c.text), values, false)->toStdString(), c.plain) << c.text;
        EXPECT_EQ(RiDir::Program::interpolateCommand(str(c.text), values)->toStdString(), c.shell) << c.text;
    }
    // A missing map is treated like one without names, so the placeholder stays.
    EXPECT_EQ(RiDir::Program::interpolateCommand(str("x ${target}"), nullptr)->toStdString(), "x ${target}");
}

}  // namespace
}  // namespace FormsTest
