/*
 * Drives a TextParser over short texts and checks its position after each step as well as what it
 * returns. Stop predicates receive one UTF-16 unit and return true to end a run, and the unit they
 * stop on is left unread. Most tests therefore depend on the order of their calls, each starting
 * where the one before it left the position. Other cases cover the end of the text, surrogate
 * pairs, predicates that raise and the ready-made predicates for JSON.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/util/TextParser.h"

using namespace Vx;
using namespace Vx::Lang;
using Vx::Util::Parsers::Text::TextParser;

namespace {

std::string text(const Ref<String>& s) { return s->toStdString(); }

Ref<TextParser> scanner(const char* utf8) { return make<TextParser>(String::fromUtf8(utf8)); }

const TextParser::StopPredicate atComma = [](uint16_t unit) { return unit == ','; };
// With this predicate a run ends at the end of the text.
const TextParser::StopPredicate never = [](uint16_t) { return false; };
const TextParser::StopPredicate always = [](uint16_t) { return true; };

class Failing : public Object {
    VX_OBJECT(Failing, "Demo.Failing", Object)
public:
    // Gives a predicate a way to fail with a message the test can recognize.
    [[noreturn]] static void raise() { VX_FAIL("stop failed"); }
};

// Expects peekChar to raise the string's bounds error for `index` and `length`.
void expectPeekCharOutOfBounds(const TextParser& parser, int32_t index, uint32_t length) {
    try {
        parser.peekChar();
        ADD_FAILURE() << "peekChar past the end must raise";
    } catch (Raised<IndexOutOfBoundsException>& e) {
        // The numbers must be right in the fields as well as in the message built from them.
        EXPECT_EQ(e->index, index);
        EXPECT_EQ(e->length, length);
        EXPECT_EQ(text(e->message), "Index out of bounds " + std::to_string(index) + " for length " +
                                        std::to_string(length));
    }
}

}  // namespace

TEST(TextScanner, CollectsAndSkipsRunsUpToTheStopUnit) {
    auto p = scanner("alpha,beta,,gamma");
    // The run ends on the comma at index 5 without consuming it, so the caller has to step over
    // it.
    EXPECT_EQ(text(p->parseUntil(atComma)), "alpha");
    EXPECT_EQ(p->position, 5);
    EXPECT_EQ(p->peekChar(), ',');
    EXPECT_EQ(text(p->parseUntil(atComma)), "");  // stops at once, consumes nothing
    EXPECT_EQ(p->position, 5);
    p->skip(1);
    // Starts at 6 and passes "beta" to the comma at 10; true means a stop unit was found. The next
    // call already stands on one and does not move.
    EXPECT_TRUE(p->skipUntil(atComma));
    EXPECT_EQ(p->position, 10);
    EXPECT_TRUE(p->skipUntil(atComma));
    EXPECT_EQ(p->position, 10);
    // Steps over both adjacent commas, 10 and 11, to the "g" at 12.
    p->skip(2);
    EXPECT_EQ(text(p->peek(3)), "gam");
    EXPECT_EQ(p->position, 12);
    // The end of the text closes a run just as a stop unit does, leaving the position at the
    // length, 17.
    EXPECT_EQ(text(p->parseUntil(atComma)), "gamma");
    EXPECT_EQ(p->position, 17);
    EXPECT_FALSE(p->hasMore());
    EXPECT_FALSE(p->skipUntil(atComma));
    EXPECT_EQ(text(p->parseUntil(never)), "");
}

TEST(TextScanner, TheEndAndBeyond) {
    struct Case {
        const char* text;
        uint32_t skip;
    };
    // Over the empty text, at the end of a text, and skipped past its end.
    const std::vector<Case> cases = {{"", 0}, {"abc", 3}, {"abc", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " skip " << c.skip);
        auto p = scanner(c.text);
        p->skip(c.skip);
        // skip does not clamp: 5 over "abc" leaves the position at 5, and the calls below must
        // cope with that.
        EXPECT_EQ(p->position, static_cast<int32_t>(c.skip));
        EXPECT_FALSE(p->hasMore());
        EXPECT_EQ(text(p->parseUntil(never)), "");
        // Even a predicate that accepts anything finds no stop here, and the position must not
        // move.
        EXPECT_FALSE(p->skipUntil(always));
        EXPECT_EQ(p->position, static_cast<int32_t>(c.skip));
        expectPeekCharOutOfBounds(*p, static_cast<int32_t>(c.skip), static_cast<uint32_t>(std::strlen(c.text)));
        // Exactly at the end, peek returns an empty text; further on, it raises.
        if (c.skip == std::strlen(c.text)) {
            EXPECT_EQ(text(p->peek(5)), "");
        } else {
            try {
                p->peek(1);
                ADD_FAILURE() << "peek past the end must raise";
            } catch (Raised<Exception>& e) {
                EXPECT_EQ(text(e->message), "End index can't be higher than string length");
            }
        }
    }
}

TEST(TextScanner, PeekTakesAtMostWhatIsLeft) {
    auto p = scanner("0123456789abc");
    p->skip(10);
    EXPECT_EQ(text(p->peek(10)), "abc");
    EXPECT_EQ(text(p->peek(0)), "");
    // In 32 bits, 10 + 4294967295 wraps round to 9, before the position, so the count has to be
    // limited without such a sum.
    EXPECT_EQ(text(p->peek(4294967295u)), "abc");
    EXPECT_EQ(p->position, 10);
    EXPECT_TRUE(p->hasMore());
}

TEST(TextScanner, SurrogatePairsTakeTwoPositionsAndStayOneCharacter) {
    // The emoji is two UTF-16 units, the e with acute one.
    auto p = scanner("\xF0\x9F\x98\x80\xC3\xA9,x");
    // Both halves of the emoji and the accented letter lie above 127, so the comma at index 3 is
    // the first unit to stop on.
    auto run = p->parseUntil([](uint16_t unit) { return unit < 128; });
    EXPECT_EQ(text(run), "\xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_EQ(run->length(), 3);
    EXPECT_EQ(p->position, 3);
    EXPECT_EQ(p->peekChar(), ',');

    auto q = scanner("\xF0\x9F\x98\x80");
    // Moves between the two halves of U+1F600, which is D83D DE00 in UTF-16. The half left over
    // has no UTF-8 form and comes out as U+FFFD.
    q->skip(1);
    EXPECT_EQ(q->peekChar(), 0xDE00);
    EXPECT_EQ(text(q->parseUntil(never)), "\xEF\xBF\xBD");  // a lone low surrogate
}

TEST(TextScanner, TheBufferIsClearedForEachRun) {
    auto p = scanner("one two");
    auto space = TextParser::StopPredicate([](uint16_t unit) { return unit == ' '; });
    auto first = p->parseUntil(space);
    p->skip(1);
    auto second = p->parseUntil(space);
    // The first result is read after the second run, so it must not share storage that the second
    // run overwrote.
    EXPECT_EQ(text(first), "one");
    EXPECT_EQ(text(second), "two");
}

TEST(TextScanner, PredicateSeesEachUnitOnceAndItsFailurePassesOut) {
    auto p = scanner("abcdef");
    std::string seen;
    // The stop unit is shown to the predicate too, so "c" is seen, and the position stays on it at
    // 2.
    p->skipUntil([&seen](uint16_t unit) {
        seen += static_cast<char>(unit);
        return unit == 'c';
    });
    EXPECT_EQ(seen, "abc");

    auto failing = TextParser::StopPredicate([](uint16_t unit) -> bool {
        if (unit == 'e') Failing::raise();
        return false;
    });
    try {
        // Goes on from "c": c and d are accepted and e raises, which leaves the position at 4.
        p->parseUntil(failing);
        FAIL();
    } catch (Raised<Exception>& e) {
        EXPECT_EQ(text(e->message), "stop failed");
        auto trace = e->getStackTrace();
        ASSERT_GE(trace->length(), 2u);
        EXPECT_NE(text(trace->get(1)).find("Vx.Util.Parsers.Text.TextParser"), std::string::npos);
    }
    EXPECT_EQ(p->position, 4);  // on the unit being examined; c and d stay consumed
    EXPECT_EQ(p->peekChar(), 'e');
}

TEST(TextScanner, JsonStopPredicates) {
    struct Case {
        uint16_t unit;
        bool notWhitespace, quoteOrBackslash, bareValueEnd;
    };
    // The units are character codes. A bare value ends at whitespace, a comma or a closing bracket
    // or brace, but not at a colon or an opening one. 0xA0 and 0x2028 are spaces in Unicode but
    // not whitespace in JSON.
    const std::vector<Case> cases = {
        {9, false, false, true},   {10, false, false, true},  {13, false, false, true},
        {32, false, false, true},  {44, true, false, true},   {93, true, false, true},
        {125, true, false, true},  {34, true, true, false},   {92, true, true, false},
        {58, true, false, false},  {91, true, false, false},  {123, true, false, false},
        {'a', true, false, false}, {0, true, false, false},   {0xA0, true, false, false},
        {0x2028, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(TextParser::isNotJsonWhitespace(c.unit), c.notWhitespace);
        EXPECT_EQ(TextParser::isQuoteOrBackslash(c.unit), c.quoteOrBackslash);
        EXPECT_EQ(TextParser::isBareValueEnd(c.unit), c.bareValueEnd);
    }
    auto p = scanner(" \t\r\n true ]");
    // The predicate answers "not whitespace", so skipping until it holds passes the leading
    // blanks; the value then ends at the blank before the bracket.
    EXPECT_TRUE(p->skipUntil(&TextParser::isNotJsonWhitespace));
    EXPECT_EQ(text(p->parseUntil(&TextParser::isBareValueEnd)), "true");
}

TEST(TextScanner, NullTextIsRefused) {
    EXPECT_THROW(make<TextParser>(nullptr), Raised<Exception>);
}
