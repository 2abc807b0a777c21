// The contract every tokenizer keeps, shown on the plain tokenizer, and the line view the
// scanners read through.
#include <gtest/gtest.h>

#include "foundation/collections/HashSet.h"
#include "ide/syntax/LineText.h"
#include "ide/syntax/SyntaxTokenizer.h"

using namespace RiDir::Syntax;
using Vx::Ref;
using Vx::Lang::String;

namespace {

Ref<String> utf8(const char* text) { return String::fromUtf8(text); }

TEST(TokenizerContract, PlainTokenizerGivesOneSourceRunInUtf16Units) {
    NullTokenizer tokenizer;
    struct Case {
        const char* line;
        int32_t length;
    } cases[] = {{"abc", 3}, {"\xF0\x9F\x98\x80", 2}, {"a\xC3\xA9z", 3}};
    for (const Case& c : cases) {
        Ref<TokenizedLine> result = tokenizer.tokenizeLine(utf8(c.line), tokenizer.defaultState());
        ASSERT_EQ(result->runs->getSize(), 1) << c.line;
        EXPECT_EQ(result->runs->get(0)->start, 0);
        EXPECT_EQ(result->runs->get(0)->length, c.length) << c.line;
        EXPECT_TRUE(result->runs->get(0)->scopeName->equals(VX_STR("source").get()));
    }
}

// A tokenizer that answers only through tokenizeLine reaches a sink with what its result
// holds: missing runs left out, a missing result or end state read as the given state.
TEST(TokenizerContract, ASinkGetsTheResultsRunsAndAMissingEndStateIsTheGivenOne) {
    // Overriding tokenizeLine alone leaves tokenizeLineInto as inherited, and that inherited
    // method is what the test exercises. Mode 0 answers no result at all, mode 1 a result without
    // an end state, and mode 2 a complete one.
    struct Answers : SyntaxTokenizer {
        int mode = 0;
        Ref<TokenizedLine> tokenizeLine(const Ref<String>&, const Ref<TokenizerState>&) const override {
            if (mode == 0) return nullptr;
            auto result = Vx::make<TokenizedLine>();
            // The missing run comes first, so the sink receives "1,2,k" only if the loop skips it
            // and goes on to the next.
            result->runs->add(nullptr);
            result->add(1, 2, utf8("k"));
            if (mode == 1) result->endState = nullptr;
            return result;
        }
    };
    struct Collect final : RunSink {
        std::string text;
        void addRun(int32_t start, int32_t length, const Ref<String>& scope) override {
            text += std::to_string(start) + "," + std::to_string(length) + "," + scope->toStdString() + ";";
        }
    };
    struct Case {
        int mode;
        const char* runs;
        bool endBlock;
    } cases[] = {{0, "", true}, {1, "1,2,k;", true}, {2, "1,2,k;", false}};
    for (const Case& c : cases) {
        Answers tokenizer;
        tokenizer.mode = c.mode;
        auto state = TokenizerState::initial();
        // The given state is marked and `end` is a separate object, so a true in the first two
        // rows shows that the given state was copied across. In mode 2 the result's own unmarked
        // end state wins.
        state->inBlockComment = true;
        auto end = TokenizerState::initial();
        Collect collect;
        tokenizer.tokenizeLineInto(utf8("abc"), state, collect, *end);
        EXPECT_EQ(collect.text, c.runs) << c.mode;
        EXPECT_EQ(end->inBlockComment, c.endBlock) << c.mode;
    }
}

TEST(TokenizerContract, EmptyAndNullLinesCarryTheStateThroughUntouched) {
    // The base class is used directly here, so this is the behaviour a tokenizer inherits when it
    // overrides nothing.
    SyntaxTokenizer tokenizer;
    auto state = TokenizerState::initial();
    state->inSecondBlock = true;
    for (const Ref<String>& line : {Ref<String>(), String::empty()}) {
        Ref<TokenizedLine> result = tokenizer.tokenizeLine(line, state);
        EXPECT_EQ(result->runs->getSize(), 0);
        EXPECT_TRUE(result->endState->equalsState(state));
        // Equal content in a different object: a caller may keep the end state of one line and
        // change the state it passed in.
        EXPECT_NE(result->endState.get(), state.get());
    }
    Ref<TokenizedLine> result = tokenizer.tokenizeLine(utf8("x"), state);
    // The given state changes after the call, so an end state that shared the object would lose
    // its flag too.
    state->inSecondBlock = false;
    EXPECT_TRUE(result->endState->inSecondBlock) << "the end state is a copy, not the given state";
    EXPECT_TRUE(TokenizerState::initial()->equalsState(TokenizerState::initial()));
    EXPECT_FALSE(TokenizerState::initial()->equalsState(nullptr));
}

TEST(LineTextView, ReadsUnitsAndLooksWordsUpWithoutMakingStrings) {
    auto words = Vx::make<Vx::Collections::HashSet<Ref<String>>>();
    words->add(VX_STR("while"));
    words->add(utf8("caf\xC3\xA9"));
    // The words start at units 0, 6, 11 and 17. The accented letter is one unit, which puts the
    // end of the line at 23.
    Ref<String> line = utf8("while caf\xC3\xA9 WHILE whilex");
    LineText text(*line);
    EXPECT_EQ(text.length(), 23);
    // Reading one unit before the start or at the end gives 0, so a scanner can look at a
    // neighbour without testing the bounds first.
    EXPECT_EQ(text.at(-1), 0);
    EXPECT_EQ(text.at(23), 0);
    EXPECT_TRUE(text.inSet(*words, 0, 5));
    EXPECT_TRUE(text.inSet(*words, 6, 4));
    EXPECT_FALSE(text.inSet(*words, 11, 5));
    // The range holds "WHILE", which the set has only in lower case: the exact lookup above fails
    // and the lowered one succeeds.
    EXPECT_TRUE(text.inSetLowered(*words, 11, 5));
    // Start 17 plus length 7 is 24, one unit past the end.
    EXPECT_FALSE(text.inSet(*words, 17, 7)) << "a range past the end is no word";
    EXPECT_TRUE(text.matches(17, "whilex"));
    EXPECT_FALSE(text.matches(17, "whilexy"));
    EXPECT_TRUE(text.matchesIgnoringCase(11, "while"));
    // The search minds case, so it passes over the "while" at 0 and finds the word at 11.
    EXPECT_EQ(text.find("WHILE", 0), 11);
    EXPECT_EQ(text.find("nope", 0), -1);
    EXPECT_TRUE(text.text(6, 4)->equals(utf8("caf\xC3\xA9").get()));

    std::string longLine(2000, 'x');
    Ref<String> big = String::fromUtf8(longLine);
    LineText bigText(*big);
    EXPECT_EQ(bigText.length(), 2000);
    EXPECT_EQ(bigText.at(1999), 'x');
}

}  // namespace
