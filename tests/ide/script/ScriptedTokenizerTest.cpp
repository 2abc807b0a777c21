// Highlighter scripts: the host class Hl, loading a "Highlighter" script and what each line's
// call gives, the order the runs leave in, and a script that loops or fails: a file of its
// type goes on in plain text or without runs, with one line said per file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/lang/String.h"
#include "ide/script/HlTokensWrapper.h"
#include "ide/syntax/ScriptedTokenizer.h"
#include "script/program/ScriptKind.h"
#include "tests/ide/syntax/TokenTable.h"
#include "tests/support/ScratchFolder.h"

namespace HighlighterScriptTest {
namespace {

using RiDir::Script::HlTokensWrapper;
using RiDir::Syntax::ScriptedTokenizer;
using RiDir::Syntax::TokenizedLine;
using RiDir::Syntax::TokenizerState;
using RiDir::Syntax::TokenRun;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;

// Checks the path from a script's Hl.emit calls to the runs a line ends up with. HlTokensWrapper
// gathers the runs, orderRuns cuts and sorts them, and tokenizeLine returns them with an end state
// that the caller passes to the next line. The fixture loads scripts from files and captures
// stdout, since the log lines are part of what is checked. Failures are remembered per tokenizer,
// so forAnotherFile starts afresh with the same script.
Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// formatRuns takes a whole line, so the runs are put in a temporary one.
std::string runsOf(const HlTokensWrapper::Runs& runs) {
    auto line = Vx::make<TokenizedLine>();
    line->runs = Vx::make<HlTokensWrapper::Runs>();
    for (int32_t i = 0; i < runs.getSize(); i++) line->runs->add(runs.get(i));
    return VxTest::formatRuns(*line);
}

// Only lengths below one are filtered out here. A negative start and overlapping runs stay in the
// list, because cutting and ordering are left to orderRuns, which is given the line's length.
TEST(HlClass, EmitKeepsEveryRunOfALengthOfOneOrMoreAsGiven) {
    auto hl = Vx::make<HlTokensWrapper>();
    EXPECT_EQ(hl->describe()->methods.size(), 1u);
    auto emit = [&](int32_t start, int32_t length, const char* scope) {
        return hl->invokeStatic(0, {ScriptValue::ofInt(start), ScriptValue::ofInt(length), ScriptValue::ofString(s(scope))});
    };
    emit(0, 0, "none");
    emit(1, -3, "none");
    emit(-2, 4, "a");
    emit(1, 5, "b");
    emit(2, 2, "c");
    // Index 0 is the only method, so index 1 lies just past the table; it answers VOID instead of
    // failing.
    EXPECT_EQ(hl->invokeStatic(1, {}).kind(), Vx::Script::ScriptKind::VOID);
    EXPECT_EQ(runsOf(*hl->tokens), "-2,4,a;1,5,b;2,2,c");
    // Holding the list across reset shows that reset installs a new one. If it emptied the list in
    // place, a holder of the earlier runs would see them vanish.
    Ref<HlTokensWrapper::Runs> before = hl->tokens;
    hl->reset();
    EXPECT_EQ(hl->tokens->getSize(), 0);
    EXPECT_EQ(before->getSize(), 3);
}

class HighlighterScripts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ready()); }
    // The clock is static and outlives the test, so a counting clock left in place would time the
    // scripts of later tests too.
    void TearDown() override { ScriptedTokenizer::clock = nullptr; }
    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before its path is handed to load.
    Ref<String> script(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
        return s(name);
    }
    // Loads the script, answering what it printed.
    std::string load(const Ref<String>& path, Ref<ScriptedTokenizer>& out) {
        testing::internal::CaptureStdout();
        out = ScriptedTokenizer::load(path);
        return testing::internal::GetCapturedStdout();
    }
    // The lines tokenized along the chain of states: each line's runs and "|" its end flag.
    std::string tokenizeAll(const ScriptedTokenizer& tokenizer, std::initializer_list<const char*> lines) {
        std::string out;
        // A call begins again from the default state, so two calls act as two passes over a file,
        // while the tokenizer's own record of failures carries over.
        Ref<TokenizerState> state = tokenizer.defaultState();
        for (const char* line : lines) {
            Ref<TokenizedLine> result = tokenizer.tokenizeLine(s(line), state);
            out += VxTest::formatRuns(*result) + "|" + (result->endState->inBlockComment ? "1" : "0") + "\n";
            state = result->endState;
        }
        return out;
    }
    VxTest::ScratchFolder scratch;
};

// Keywords "int" and "if", "#" comments to the end of the line, and "/*" ... "*/" over lines.
constexpr const char* demoHighlighter = R"(
class Highlighter {
    var calls: Int = 0
    fun word(line: String, at: Int, w: String): Bool {
        return line.length() >= at + w.length() && line.substring(at, w.length()) == w
    }
    fun tokenizeLine(line: String, state: Int): Int {
        this.calls = this.calls + 1
        var i = 0
        if (state != 0) {
            var close = line.indexOf("*/")
            if (close < 0) {
                Hl.emit(0, line.length(), "comment.block")
                return 1
            }
            Hl.emit(0, close + 2, "comment.block")
            i = close + 2
        }
        while (i < line.length()) {
            if (this.word(line, i, "/*")) {
                var end = line.indexOfAfter("*/", i + 2)
                if (end < 0) {
                    Hl.emit(i, line.length() - i, "comment.block")
                    return 1
                }
                Hl.emit(i, end + 2 - i, "comment.block")
                i = end + 2
            } else if (line.charCodeAt(i) == 35) {
                Hl.emit(i, line.length() - i, "comment.line")
                i = line.length()
            } else if (this.word(line, i, "int ") || this.word(line, i, "if ")) {
                var n = 2
                if (this.word(line, i, "int ")) { n = 3 }
                Hl.emit(i, n, "keyword")
                i = i + n
            } else {
                i = i + 1
            }
        }
        return 0
    }
}
)";

// In the first line # stands at index 7 of 13 characters, which gives 7,6. The empty third line
// arrives with state 1: the script emits length 0, which is dropped, and returns 1, so only the
// flag is left. In the fourth, the comment's end is found at 6, so the run covers 0 to 8 and int
// follows at 9. In the last, the accented letter takes two bytes but counts as one character,
// which puts int at 2.
TEST_F(HighlighterScripts, AScriptColoursLinesAndCarriesItsStateToTheNextLine) {
    Ref<ScriptedTokenizer> tokenizer;
    EXPECT_EQ(load(script("demo.vxs", demoHighlighter), tokenizer),
              "[highlight] custom-script (vx-script) loaded: demo.vxs\n");
    ASSERT_TRUE(tokenizer);
    EXPECT_EQ(tokenizeAll(*tokenizer, {"int x; # note", "if y /* open", "", "still */ int z", "\xc3\xa9 int x"}),
              "0,3,keyword;7,6,comment.line|0\n"
              "0,2,keyword;5,7,comment.block|1\n"
              "|1\n"
              "0,8,comment.block;9,3,keyword|0\n"
              "2,3,keyword|0\n");
}

// The state is kept as the single flag inBlockComment: the 7 returned for "long" reaches the next
// line as 1, hence s1 and not s7.
TEST_F(HighlighterScripts, TheAnswerIsTheNextStateAndABoolReadsAsZero) {
    Ref<ScriptedTokenizer> tokenizer;
    load(script("state.vxs", R"(
class Highlighter {
    fun tokenizeLine(line: String, state: Int): Int {
        Hl.emit(0, 1, "s" + state.toString())
        if (line == "long") { return 7 }
        return 0
    }
}
)"),
         tokenizer);
    ASSERT_TRUE(tokenizer);
    EXPECT_EQ(tokenizeAll(*tokenizer, {"long", "a", "long", "long", "b"}),
              "0,1,s0|1\n0,1,s1|0\n0,1,s0|1\n0,1,s1|1\n0,1,s1|0\n");
    load(script("bool.vxs", "class Highlighter { fun tokenizeLine(line: String, state: Int): Bool { return true } }"),
         tokenizer);
    ASSERT_TRUE(tokenizer);
    EXPECT_EQ(tokenizeAll(*tokenizer, {"x"}), "|0\n");
}

// A missing file and an empty one give no tokenizer and no message; the scripts that have text but
// cannot be used name their reason.
TEST_F(HighlighterScripts, ScriptsThatCannotServeSayWhyOrNothing) {
    Ref<ScriptedTokenizer> tokenizer;
    EXPECT_EQ(load(s("missing.vxs"), tokenizer), "");
    EXPECT_FALSE(tokenizer);
    EXPECT_EQ(load(script("empty.vxs", ""), tokenizer), "");
    EXPECT_FALSE(tokenizer);
    std::string out = load(script("broken.vxs", "class Highlighter { fun tokenizeLine(line: String, state: Int): Int { return } "), tokenizer);
    EXPECT_EQ(out.rfind("[highlight] script compile error: broken.vxs -- broken.vxs: line ", 0), 0u) << out;
    EXPECT_FALSE(tokenizer);
    EXPECT_EQ(load(script("other.vxs", "class Other { }"), tokenizer),
              "[highlight] script load failed: other.vxs -- script: unknown class 'Highlighter'\n");
    EXPECT_EQ(load(script("nomethod.vxs", "class Highlighter { fun other(): Int { return 0 } }"), tokenizer),
              "[highlight] script missing Highlighter.tokenizeLine: nomethod.vxs\n");
    EXPECT_FALSE(tokenizer);
}

// The line is 10 characters long here. Runs are sorted by start, and a later run loses the part
// that an earlier one covers: after 0 to 5, the run 2,2 ends at 4 and disappears, while 3,4 ends
// at 7 and keeps 5,2. With equal starts the one emitted first wins, so 2,3 after 2,2 shrinks to
// 4,1. Runs wholly outside the line are dropped, and one that crosses an edge is cut there.
TEST(HighlighterRuns, LeaveCutToTheLineInOrderAndWithoutOverlaps) {
    struct Case {
        std::vector<std::tuple<int32_t, int32_t, const char*>> emitted;
        const char* expected;
    };
    const Case cases[] = {
        {{{0, 3, "a"}, {4, 2, "b"}}, "0,3,a;4,2,b"},
        {{{-2, 4, "a"}}, "0,2,a"},
        {{{-5, 3, "a"}}, ""},
        {{{8, 5, "a"}}, "8,2,a"},
        {{{10, 1, "a"}, {12, 3, "b"}}, ""},
        {{{6, 2, "b"}, {1, 2, "a"}}, "1,2,a;6,2,b"},
        {{{0, 5, "a"}, {2, 2, "b"}, {3, 4, "c"}}, "0,5,a;5,2,c"},
        {{{2, 2, "a"}, {2, 3, "b"}}, "2,2,a;4,1,b"},
        {{{0, 2147483647, "a"}}, "0,10,a"},
    };
    for (const Case& c : cases) {
        auto runs = Vx::make<HlTokensWrapper::Runs>();
        for (const auto& [start, length, scope] : c.emitted) runs->add(Vx::make<TokenRun>(start, length, s(scope)));
        ScriptedTokenizer::orderRuns(*runs, 10);
        EXPECT_EQ(runsOf(*runs), c.expected);
    }
}

// Running out of steps gives the line one source run over its whole length and a clear end flag;
// the keyword run emitted before the loop is thrown away. The lines after it stay plain, and the
// second "spin" adds no message.
TEST_F(HighlighterScripts, ALoopingScriptLeavesItsFileInPlainTextWithOneLine) {
    Ref<ScriptedTokenizer> tokenizer;
    load(script("spin.vxs", R"(
class Highlighter {
    fun tokenizeLine(line: String, state: Int): Int {
        Hl.emit(0, 1, "keyword")
        if (line == "spin") { var i = 0 while (true) { i = i + 1 } }
        return 1
    }
}
)"),
         tokenizer);
    ASSERT_TRUE(tokenizer);
    // Taken before the failure, this tokenizer must not share the plain flag that the first one is
    // about to set.
    Ref<ScriptedTokenizer> other = tokenizer->forAnotherFile();
    testing::internal::CaptureStdout();
    std::string runs = tokenizeAll(*tokenizer, {"a", "spin", "b", "spin"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(runs, "0,1,keyword|1\n0,4,source|0\n0,1,source|0\n0,4,source|0\n");
    EXPECT_EQ(out, "[highlight] script too slow, plain text from here on: spin.vxs -- script: step budget exhausted\n");
    EXPECT_TRUE(tokenizer->isPlain());
    // Another file of the type still has its colours.
    EXPECT_FALSE(other->isPlain());
    EXPECT_EQ(tokenizeAll(*other, {"a"}), "0,1,keyword|1\n");
}

// A script is judged by what its lines cost, whatever the number of lines or how they fall
// into passes: each call here costs a fixed time on the tokenizer's clock, slowCount of them
// from slowCall on another.
TEST_F(HighlighterScripts, AScriptTooSlowALineLeavesTheRestOfTheFilePlainAndALongFileDoesNot) {
    Ref<ScriptedTokenizer> loaded;
    load(script("each.vxs", "class Highlighter { fun tokenizeLine(line: String, state: Int): Int { Hl.emit(0, 1, \"k\") return 0 } }"),
         loaded);
    ASSERT_TRUE(loaded);
    const std::string tooSlow =
        "[highlight] script too slow, plain text from here on: each.vxs -- script time past 0.5 ms a line\n";
    struct Case {
        double secondsPerLine;
        int32_t lines;
        int32_t linesPerPass;
        int32_t slowCall;  // -1: none
        int32_t slowCount;
        double slowSeconds;
        int32_t lastColoured;  // -1: every line keeps its colours
        std::string said;
    };
    const Case cases[] = {
        // The slow scripts go plain at the end of the first group of lines judged.
        {0.0008, 1000, 1000, -1, 0, 0, 10, tooSlow},
        {0.0025, 1000, 3, -1, 0, 0, 10, tooSlow},
        {0.0004, 1000, 1000, -1, 0, 0, -1, ""},
        // An ordinary highlighter over a long file, the whole of it in one pass: 1 s of script.
        {0.000005, 200000, 200000, -1, 0, 0, -1, ""},
        // One line of 150 ms among fast ones is one slow call, wherever it falls.
        {0.000005, 1000, 1000, 500, 1, 0.15, -1, ""},
        {0.000005, 1000, 1000, 0, 1, 0.15, -1, ""},
        // Slow lines deep in the file: the first group of lines wholly among them (calls 605
        // to 615) ends the colours.
        {0.000005, 1000, 1000, 600, 400, 0.002, 615, tooSlow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondsPerLine << " s a line, from call " << c.slowCall << " " << c.slowSeconds);
        // Each call reads the clock when it starts and when it ends.
        ScriptedTokenizer::clock = [c, reads = 0, now = 0.0]() mutable {
            const int32_t call = reads / 2;
            // With slowCall -1 and slowCount 0 the range is empty, so no call counts as slow.
            const bool slow = call >= c.slowCall && call < c.slowCall + c.slowCount;
            if (reads++ % 2 == 1) now += slow ? c.slowSeconds : c.secondsPerLine;
            return now;
        };
        // A case that goes plain would spoil the ones after it if they shared a tokenizer.
        Ref<ScriptedTokenizer> tokenizer = loaded->forAnotherFile();
        Ref<TokenizerState> state = tokenizer->defaultState();
        Ref<String> line = s("ab");
        int32_t firstPlain = -1;
        double passSeconds = 0;
        testing::internal::CaptureStdout();
        for (int32_t i = 0; i < c.lines; i++) {
            if (i % c.linesPerPass == 0) {
                tokenizer->beginPass();
                passSeconds = 0;
            }
            Ref<TokenizedLine> result = tokenizer->tokenizeLine(line, state);
            // A coloured line also has exactly one run here, so only the scope name tells plain
            // text apart.
            if (firstPlain < 0 && result->runs->getSize() == 1 && result->runs->get(0)->scopeName->toStdString() == "source")
                firstPlain = i;
            const bool slow = i >= c.slowCall && i < c.slowCall + c.slowCount;
            // firstPlain is set before the time is added, so the first plain line already adds
            // nothing: where no script runs there is no script time.
            if (firstPlain < 0) passSeconds += slow ? c.slowSeconds : c.secondsPerLine;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        EXPECT_EQ(firstPlain, c.lastColoured < 0 ? -1 : c.lastColoured + 1);
        EXPECT_EQ(tokenizer->isPlain(), c.lastColoured >= 0);
        EXPECT_EQ(tokenizer->hasStopped(), c.lastColoured >= 0);
        // The pass counts the script time of its calls, for the editor's slices.
        EXPECT_NEAR(tokenizer->passSeconds(), passSeconds, 1e-9);
    }
}

// A division by zero costs the line its runs, including the keyword already emitted, and clears
// its end flag. Unlike an exhausted step budget it does not turn the file plain, so "b" after
// "bad" is coloured again.
TEST_F(HighlighterScripts, AFailingLineHasNoRunsEndsTheStateAndIsSaidOncePerFile) {
    Ref<ScriptedTokenizer> tokenizer;
    load(script("fail.vxs", R"(
class Highlighter {
    fun tokenizeLine(line: String, state: Int): Int {
        Hl.emit(0, 1, "keyword")
        if (line == "bad") { return 1 / 0 }
        return 1
    }
}
)"),
         tokenizer);
    ASSERT_TRUE(tokenizer);
    testing::internal::CaptureStdout();
    // Painted twice, as an editor does after a change.
    std::string runs = tokenizeAll(*tokenizer, {"a", "bad", "b", "bad"}) + tokenizeAll(*tokenizer, {"bad"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(runs, "0,1,keyword|1\n|0\n0,1,keyword|1\n|0\n|0\n");
    EXPECT_EQ(out, "[highlight] script tokenizeLine threw: script: division by zero\n");
    EXPECT_FALSE(tokenizer->isPlain());
    testing::internal::CaptureStdout();
    // Whether the failure has been said is remembered per tokenizer, so another file reports it
    // anew.
    tokenizeAll(*tokenizer->forAnotherFile(), {"bad", "bad"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[highlight] script tokenizeLine threw: script: division by zero\n");
}

}  // namespace
}  // namespace HighlighterScriptTest
