// The theme's scope lookup: exact names, dotted prefixes up to sixteen names, "source", and
// the answers it remembers.
#include <gtest/gtest.h>

#include <string>

#include "ide/syntax/SyntaxTheme.h"

using namespace RiDir::Syntax;
using Vx::Ref;
using Vx::Lang::String;

namespace {

Ref<String> utf8(const std::string& text) { return String::fromUtf8(text); }

// Pens 30 and up, so that none is confused with the default pen 1 or the source pen 2.
Ref<SyntaxTheme> sampleTheme() {
    auto theme = Vx::make<SyntaxTheme>(1);
    theme->sourcePen = 2;
    theme->set(VX_STR("comment"), 30);
    theme->set(VX_STR("support.type"), 31);
    theme->set(VX_STR("support.type.property-name"), 32);
    // The name that segments() starts with is the one held for the length limit: nothing between
    // "a" and the full name has an entry, so a lookup has to shorten the name all the way.
    theme->set(VX_STR("a"), 33);
    return theme;
}

// "a.s2.s3...." with the given number of segments.
std::string segments(int count) {
    // The count includes the leading "a", so segments(3) is "a.s2.s3". With 16 segments the held
    // "a" is the sixteenth name tried and gives 33. With 17 it would be the seventeenth, past the
    // limit, so the default pen 1 comes back.
    std::string name = "a";
    for (int i = 2; i <= count; i++) name += ".s" + std::to_string(i);
    return name;
}

TEST(SyntaxTheme, ResolvesThroughTheLongestHeldPrefix) {
    Ref<SyntaxTheme> theme = sampleTheme();
    struct Case {
        std::string scope;
        int pen;
    } cases[] = {
        {"comment", 30},
        {"comment.line.double-slash.c", 30},
        {"support.type.property-name.json", 32},
        {"support.type.c", 31},
        {"support", 1},
        {"Comment", 1},
        {"source", 2},
        {"source.c", 1},
        {".comment", 1},
        {"", 1},
        {segments(16), 33},
        {segments(17), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(theme->lookupPen(utf8(c.scope)), c.pen) << c.scope;
    EXPECT_EQ(theme->lookupPen(nullptr), 1);
}

TEST(SyntaxTheme, AnEntryForTheEmptyNameIsFoundByALeadingDot) {
    Ref<SyntaxTheme> theme = sampleTheme();
    // Cutting ".x" at its dot leaves the empty name, which now has an entry. Without that entry a
    // leading dot ends at the default, as ".comment" does in the table above.
    theme->set(String::empty(), 40);
    EXPECT_EQ(theme->lookupPen(VX_STR(".x")), 40);
    EXPECT_EQ(theme->lookupPen(String::empty()), 1) << "the empty scope itself is the default";
}

TEST(SyntaxTheme, RememberedAnswersFollowLaterChanges) {
    Ref<SyntaxTheme> theme = sampleTheme();
    Ref<String> scope = VX_STR("keyword.control.c");
    EXPECT_EQ(theme->lookupPen(scope), 1);
    theme->defaultPen = 9;
    EXPECT_EQ(theme->lookupPen(scope), 9) << "a default answer is remembered as the default, not as a pen";
    // The scope has already been answered twice by now, so a remembered default must not hide a
    // prefix that gains an entry later.
    theme->set(VX_STR("keyword"), 35);
    EXPECT_EQ(theme->lookupPen(scope), 35);
    theme->set(VX_STR("keyword"), 36);
    EXPECT_EQ(theme->lookupPen(scope), 36) << "set replaces the pen of the same name";
    theme->sourcePen = 7;
    EXPECT_EQ(theme->lookupPen(VX_STR("source")), 7);
}

TEST(SyntaxTheme, ManyDistinctScopesStillResolve) {
    Ref<SyntaxTheme> theme = sampleTheme();
    for (int i = 0; i < 10000; i++)
        ASSERT_EQ(theme->lookupPen(utf8("comment.n" + std::to_string(i))), 30) << i;
    // The first scope is asked for again after 9999 others. Whether its answer is still remembered
    // or has to be worked out anew, it must be the same.
    EXPECT_EQ(theme->lookupPen(VX_STR("comment.n0")), 30);
}

}  // namespace
