// The regular-expression engine on its own: what the parser accepts and refuses, and where the
// matcher finds matches and captures, by the dialect's rules (per-repetition commitment).
#include <gtest/gtest.h>

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/regex/RegexMatcher.h"
#include "javascript/regex/RegexParser.h"

namespace {

using Vx::Js::Regex::RegexMatcher;
using Vx::Js::Regex::RegexParser;
using Vx::Lang::String;

// "index-end g1start-g1end ..." of the first match from `start`, "none" without one, or
// "error: MESSAGE".
std::string search(const std::u16string& pattern, const std::u16string& input, const char* flags = "", int start = 0) {
    auto toString = [](const std::u16string& text) {
        Vx::Lang::StringBuilder out;
        for (char16_t c : text) out.addChar(static_cast<uint16_t>(c));
        return out.toString();
    };
    try {
        auto parser = Vx::make<RegexParser>();
        auto root = parser->parse(toString(pattern));
        std::string f = flags;
        auto match = Vx::make<RegexMatcher>()->matchAt(root, toString(input), start, parser->groupCount,
                                                       f.find('i') != std::string::npos, f.find('m') != std::string::npos);
        if (!match) return "none";
        std::string text;
        for (size_t g = 0; g < match->groups.size(); g++) {
            if (g > 0) text += " ";
            text += std::to_string(match->groups[g].start) + "-" + std::to_string(match->groups[g].end);
        }
        return text;
    } catch (Vx::RaisedBase& raised) {
        return "error: " + raised.message()->toStdString();
    }
}

struct Case {
    std::u16string pattern;
    std::u16string input;
    const char* flags;
    const char* expected;
};

void expectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(search(c.pattern, c.input, c.flags), c.expected)
            << "/" << std::string(c.pattern.begin(), c.pattern.end()) << "/" << c.flags << " on '"
            << std::string(c.input.begin(), c.input.end()) << "'";
    }
}

TEST(RegexEngine, PatternErrors) {
    expectAll({
        {u"x(y", u"", "", "error: SyntaxError: missing ')' at position 3"},
        {u"a)", u"", "", "error: SyntaxError: unexpected character in regex at position 1"},
        {u"(?=a)", u"", "", "error: SyntaxError: only (?:\u2026) groups supported at position 2"},
        {u"(?", u"", "", "error: SyntaxError: only (?:\u2026) groups supported at position 2"},
        {u"(?:", u"", "", "error: SyntaxError: missing ')' at position 3"},
        {u"[a", u"", "", "error: SyntaxError: unterminated character class"},
        {u"[a\\", u"", "", "error: SyntaxError: unterminated character class"},
        {u"ab\\", u"", "", "error: SyntaxError: trailing backslash"},
    });
    // Groups nest only so deep, so that no pattern can exhaust the stack.
    std::u16string deep(100000, u'(');
    EXPECT_EQ(search(deep, u""), "error: SyntaxError: regex groups nested too deeply at position 500");
    std::u16string nested = std::u16string(400, u'(') + u"a" + std::u16string(400, u')');
    EXPECT_EQ(search(nested, u"a").substr(0, 7), "0-1 0-1");
}

TEST(RegexEngine, LiteralsQuantifiersAndEscapes) {
    expectAll({
        {u"", u"abc", "", "0-0"},
        {u"a|", u"b", "", "0-0"},
        {u"*a", u"x*a", "", "1-3"},
        {u"a{,2}", u"a{,2}", "", "0-5"},
        {u"a{2,}", u"aaa", "", "0-3"},
        {u"a{2,1}", u"aaa", "", "none"},
        {u"a{2}{3}", u"aa{3}", "", "0-5"},
        {u"a**", u"aaa*", "", "0-4"},
        {u"\\1", u"x1", "", "1-2"},
        {u"(a)\\1", u"a1", "", "0-2 0-1"},
        {u"\\x41", u"x41", "", "0-3"},
        {u"a\\.b", u"axb a.b", "", "4-7"},
        {u"\\t\\n\\v\\f\\r", u"a\t\n\v\f\rb", "", "1-6"},
        {u"a+?", u"aaa", "", "0-1"},
        {u"a*?b", u"aab", "", "0-3"},
        {u"<.+>", u"<a><b>", "", "0-6"},
        {u"<.+?>", u"<a><b>", "", "0-3"},
        {u"a{4294967295}", u"aa", "", "0-2"},
    });
}

TEST(RegexEngine, ClassesAndShorthands) {
    expectAll({
        {u"[]", u"abc", "", "none"},
        {u"[^]", u"\n", "", "0-1"},
        {u"[a-]", u"-", "", "0-1"},
        {u"[z-a]", u"az", "", "none"},
        {u"[\\d-z]", u"m-", "", "1-2"},
        {u"[\\d-z]", u"mz", "", "1-2"},
        {u"[a-\\d]", u"c", "", "0-1"},
        {u"[\\b]", u"b", "", "0-1"},
        {u"[^\\W]", u"-_", "", "1-2"},
        {u"\\D", u"1\u00e9", "", "1-2"},
        {u"\\s+", u"a \t\r\nb", "", "1-5"},
        {u"\\w", u"\u00e9a", "", "1-2"},
        {u"a", u"A", "i", "0-1"},
        {u"[a-z]", u"A", "i", "none"},
        {u"\u00e9", u"\u00c9", "i", "none"},
        {u".", u"\n\r", "", "1-2"},
    });
}

TEST(RegexEngine, AnchorsAndBoundaries) {
    expectAll({
        {u"^b", u"a\nb", "", "none"},
        {u"^b", u"a\nb", "m", "2-3"},
        {u"a$", u"a\n", "", "none"},
        {u"a$", u"a\n", "m", "0-1"},
        {u"a$", u"a\r", "m", "none"},
        {u"\\bfoo\\b", u"a foo.", "", "2-5"},
        {u"\\bfoo\\b", u"afoo", "", "none"},
        {u"o\\Bo", u"foo", "", "1-3"},
        {u"\\B", u"..", "", "0-0"},
        {u"^*a", u"a", "", "0-1"},
    });
}

TEST(RegexEngine, RepetitionsCommitToTheirFirstWay) {
    expectAll({
        {u"(?:a|ab)*c", u"abc", "", "2-3"},
        {u"(?:a?){2}", u"a", "", "none"},
        {u"(?:a?){2}", u"", "", "none"},
        {u"(a)|b", u"b", "", "0-1 -1--1"},
        {u"(?:x(a))*", u"xaxb", "", "0-2 1-2"},
        {u"(a)*a", u"aa", "", "0-2 1-2"},
        {u"((a)(b))", u"ab", "", "0-2 0-2 0-1 1-2"},
        {u"(x)?y", u"y", "", "0-1 -1--1"},
        {u"(a|ab)(c|bcd)(d*)", u"abcd", "", "0-4 0-1 1-4 4-4"},
        {u"(?:(a)|b)+", u"ab", "", "0-2 0-1"},
        {u"(a*?)*?b", u"aab", "", "2-3 -1--1"},
    });
    // Nested repetitions never backtrack exponentially: twenty a's and a c fail at once.
    EXPECT_EQ(search(u"(a+)+b", std::u16string(20, u'a') + u"c"), "none");
}

// The search skips start positions by the units a match can begin with, looking through the
// zero-width assertions, and runs of a single-unit repetition are counted in tight loops: the
// cases where those shortcuts could skip a real match or count one unit too many.
TEST(RegexEngine, ShortcutsKeepEveryMatch) {
    expectAll({
        {u"\\bfoo", u"afoo foo", "", "5-8"},
        {u"\\b\\d+(?:\\.\\d+)?\\b", u"v1.5 x 22.75b 3", "", "3-4"},
        {u"\\b\\d+(?:\\.\\d+)?\\b", u"x 22.75 3", "", "2-7"},
        {u"\\bA", u"ba a", "i", "3-4"},
        {u"\\Bb", u"b ab", "", "3-4"},
        {u"x*\\by", u"a y", "", "2-3"},
        {u"\\b*a", u"ba", "", "1-2"},
        {u"\\b", u"  a", "", "2-2"},
        {u"^a", u"b\na", "m", "2-3"},
        {u"$", u"ab", "", "2-2"},
        {u"a$|b", u"xab", "", "2-3"},
        {u"(^|x)y", u"zy xy", "", "3-5 3-4"},
        {u".b", u"\nab", "", "1-3"},
        {u".x", u"\u00e9x", "", "0-2"},
        {u"[^a]", u"a\u00e9", "", "1-2"},
        {u"\u00e9+", u"e\u00e9\u00e9", "", "1-3"},
        {u"[a-c]+", u"xabc\u00e9", "", "1-4"},
        {u"[^a]+", u"a\u00e9bca", "", "1-4"},
        {u"[^a-c]+", u"xydab", "", "0-3"},
        {u"x[^a]*b", u"xab", "", "none"},
        {u"[a-z\u00e9]+", u"1a\u00e9b2", "", "1-4"},
        {u"\\w+", u"\u00e9_a1\u00e9", "", "1-4"},
        {u"\\d{2,3}", u"a12345", "", "1-4"},
        {u"\\d+", u"a\u0663", "", "none"},
        {u"\\D+", u"1a\u00e92", "", "1-3"},
        {u"[a-z]{2}", u"a bcd", "", "2-4"},
        {u"[a-z]*c", u"abab", "", "none"},
        {u"\\s*\\w", u"  \u00e9 x", "", "3-5"},
        // A repetition whose body cannot begin at the next unit is not tried there.
        {u"(?:ab)?a", u"a", "", "0-1"},
        {u"a(?:bc)?", u"xa", "", "1-2"},
        {u"(?:\\.\\d+)?x", u"y.5x", "", "1-4"},
        {u"(?:ab)*?c", u"ababc", "", "0-5"},
        {u"(?:ab){2}", u"abacabab", "", "4-8"},
        {u"(?:ab)+", u"xABab", "i", "1-5"},
        {u"(?:\u00e9|b)+", u"a\u00e9b\u00e9", "", "1-4"},
        {u"(?:(a)b)?a", u"a", "", "0-1 -1--1"},
        {u"(?:(a)b)*?(c)", u"abc", "", "0-3 0-1 2-3"},
        {u"(?:(x?))*y", u"y", "", "0-1 0-0"},
        // A body tried and failing still leaves the spans its inner repetitions set: where a
        // group lies inside one, the body is tried at every unit.
        {u"1+?((x*?|q)?b)?", u"1", "", "0-1 -1--1 1-1"},
        {u"(?:((q*)?)b)*", u"bb!", "", "0-2 1-1 2-2"},
        {u"(?:a(?:(x*?)?b)*?c|a)", u"ad", "", "0-1 1-1"},
        {u"a(?:(x*?)?B)*?c|a", u"a\u00e9", "i", "0-1 1-1"},
        // Where the match ends with the repetition, no shorter way of it is kept pending.
        {u"a+", u"baaa", "", "1-4"},
        {u"a+?", u"baaa", "", "1-2"},
        {u"xa*?", u"xaa", "", "0-1"},
        {u"a{2,}?", u"aaaa", "", "0-2"},
    });
}

TEST(RegexEngine, StartPositions) {
    EXPECT_EQ(search(u"a*", u"aa", "", 2), "2-2");
    EXPECT_EQ(search(u"a*", u"aa", "", 3), "none");
    EXPECT_EQ(search(u"b", u"abab", "", 2), "3-4");
    EXPECT_EQ(search(u"a", u"ab", "", -5), "0-1");
}

TEST(RegexEngine, LongSubjectsUseNoNativeStack) {
    std::u16string million(1000000, u'a');
    EXPECT_EQ(search(u"a*", million), "0-1000000");
    EXPECT_EQ(search(u"(a)*", million), "0-1000000 999999-1000000");
    EXPECT_EQ(search(u"(?:ab|a)*$", million), "0-1000000");
    EXPECT_EQ(search(u"a*?$", million), "0-1000000");
    EXPECT_EQ(search(u"(?:a|b)+?$", million), "0-1000000");
}

TEST(RegexEngine, ABacktrackingSearchGivesUpWithAClearError) {
    std::u16string input(20000, u'a');
    std::string result = search(u"a*a*a*a*b", input);
    EXPECT_EQ(result.rfind("error: RangeError: regular expression search gave up after ", 0), 0u) << result;
    EXPECT_NE(result.find("on an input of 20000 characters"), std::string::npos) << result;
    // An ordinary search of the same input stays well inside its budget.
    EXPECT_EQ(search(u"(?:b|a)$", input), "19999-20000");
}

TEST(RegexEngine, SearchesQuadraticInTheInputComplete) {
    // Every start position scans the rest of the line and fails: no budget stops that.
    for (size_t length : {3000, 6000}) {
        std::u16string line(length, u'a');
        EXPECT_EQ(search(u"\\w+=", line), "none") << length;
        EXPECT_EQ(search(u"[a-z]*\\d", line), "none") << length;
        EXPECT_EQ(search(u"a+$", line + u"b"), "none") << length;
    }
    // Forty written-out alternatives over forty a's would take 2^40 steps at the first start.
    std::u16string pattern;
    for (int i = 0; i < 40; i++) pattern += u"(?:a|a)";
    std::string result = search(pattern + u"b", std::u16string(40, u'a'));
    EXPECT_EQ(result.rfind("error: RangeError: regular expression search gave up after ", 0), 0u) << result;
    EXPECT_EQ(search(u"(a+)+b", std::u16string(40, u'a')), "none");
}

}  // namespace
