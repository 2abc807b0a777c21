// A file type highlighted by a script, as the user meets it: "config/highlighting.json" names a
// highlighter script for ".demo" files, and a ".demo" file opened in the window is painted in
// the script's runs. A long file is coloured over the frames after Ctrl+End, each frame calling
// the script for no more than its slice; a script that loops, or whose lines are slow, leaves
// its file in plain text, with one line said and the status bar saying why.
#include <fstream>
#include <memory>
#include <string>

#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/HighlightingConfig.h"
#include "foundation/lang/Date.h"
#include "ide/program/MainLoop.h"
#include "tests/ide/script/ScriptExtensionFixture.h"
#include "tests/ide/syntax/TokenTable.h"

namespace ScriptHostTest {
namespace {

using Vx::Ref;

class ScriptedHighlighting : public ScriptExtensionFixture {
protected:
    void SetUp() override {
        ScriptExtensionFixture::SetUp();
        reset();
        fs::create_directories("config");
        fs::create_directories("hl");
        std::ofstream("config/highlighting.json") << R"({"fileTypes":{
            "demo": {"mode": "custom-script", "rules": "hl/demo.vxs"},
            "spin": {"mode": "custom-script", "rules": "hl/spin.vxs"},
            "slow": {"mode": "custom-script", "rules": "hl/slow.vxs"},
            "fast": {"mode": "custom-script", "rules": "hl/fast.vxs"}}})";
        std::ofstream("hl/demo.vxs") << R"(
class Highlighter {
    fun tokenizeLine(line: String, state: Int): Int {
        var i = 0
        while (i < line.length()) {
            var end = line.indexOfAfter(" ", i)
            if (end < 0) { end = line.length() }
            var w = line.substring(i, end - i)
            if (w == "say" || w == "end") { Hl.emit(i, end - i, "keyword") }
            if (w.charCodeAt(0) == 34) { Hl.emit(i, end - i, "string") }
            // Emitted backwards and past the line: the editor still gets them in order.
            if (w == "!") { Hl.emit(i, 40, "invalid") }
            i = end + 1
        }
        Hl.emit(-3, 4, "punctuation")
        return 0
    }
}
)";
        std::ofstream("hl/spin.vxs") << R"(
class Highlighter {
    fun tokenizeLine(line: String, state: Int): Int {
        var i = 0
        while (i >= 0) { i = i + 1 }
        return 0
    }
}
)";
        // About 190,000 backward jumps a line: within the step budget of each line.
        std::ofstream("hl/slow.vxs") << R"(
class Highlighter {
    fun tokenizeLine(line: String, state: Int): Int {
        var i = 0
        while (i < 190000) { i = i + 1 }
        Hl.emit(0, 3, "keyword")
        return 0
    }
}
)";
        std::ofstream("hl/fast.vxs") << R"(
class Highlighter {
    fun tokenizeLine(line: String, state: Int): Int {
        Hl.emit(0, 3, "keyword")
        return 0
    }
}
)";
    }
    void TearDown() override {
        RiDir::Syntax::ScriptedTokenizer::clock = nullptr;
        reset();
        ScriptExtensionFixture::TearDown();
    }
    static void reset() {
        RiDir::HighlightingConfig::loaded = false;
        RiDir::HighlightingConfig::entries = nullptr;
        RiDir::HighlightingConfig::grammarCache = nullptr;
        RiDir::HighlightingConfig::scriptCache = nullptr;
    }

    // Opens the workspace file in a tab and paints the window; answers what was printed.
    std::string openAndPaint(const std::string& path) {
        testing::internal::CaptureStdout();
        ctx->openPathAction(Vx::Lang::String::fromUtf8(path));
        settle();
        window->layout();
        window->paint();
        return testing::internal::GetCapturedStdout();
    }
    RiDir::HighlightedTextEditor* editorOf(const std::string& path) {
        return dynamic_cast<RiDir::HighlightedTextEditor*>(ctx->editorsByTab->get(Vx::Lang::String::fromUtf8(path)).get());
    }
    // The script clock of the tests: every call takes `seconds` of script time, whatever the
    // machine's load, and call number slowCall (from 0) slowSeconds.
    struct ScriptClock {
        double now = 0;
        int64_t reads = 0;
        // Each call reads the clock when it starts and when it ends.
        int64_t calls() const { return reads / 2; }
    };
    static std::shared_ptr<ScriptClock> chargePerCall(double seconds, int64_t slowCall = -1, double slowSeconds = 0) {
        auto clock = std::make_shared<ScriptClock>();
        RiDir::Syntax::ScriptedTokenizer::clock = [clock, seconds, slowCall, slowSeconds]() {
            const int64_t call = clock->reads / 2;
            if (clock->reads++ % 2 == 1) clock->now += call == slowCall ? slowSeconds : seconds;
            return clock->now;
        };
        return clock;
    }
    // Passes of the main loop until the editor's colours are all in (at most `most`), and the
    // one after them; answers how many it took.
    int32_t passesUntilColoured(RiDir::HighlightedTextEditor* editor, int32_t most) {
        int32_t passes = 0;
        while (editor->isFillingIn() && passes < most) {
            RiDir::MainLoop::runPass(*window);
            passes++;
        }
        RiDir::MainLoop::runPass(*window);
        return passes;
    }
    std::string statusText() const { return ctx->fileLabel->text->toStdString(); }
    static std::string manyLines(int32_t count) {
        std::string text;
        for (int32_t i = 0; i < count; i++) text += "say line " + std::to_string(i) + "\n";
        return text;
    }
    static std::string runsOf(RiDir::HighlightedTextEditor* editor, int32_t line) {
        if (!editor->lineTokens || line >= editor->lineTokens->getSize()) return "<not painted>";
        return VxTest::formatRuns(*editor->lineTokens->get(line));
    }
    std::string paintedRuns(RiDir::HighlightedTextEditor* editor, int32_t lines) {
        std::string out;
        for (int32_t i = 0; i < lines; i++) {
            if (!editor->lineTokens || i >= editor->lineTokens->getSize() || !editor->lineTokens->get(i)) return out + "<not painted>";
            out += VxTest::formatRuns(*editor->lineTokens->get(i)) + "\n";
        }
        return out;
    }
};

TEST_F(ScriptedHighlighting, ADemoFileIsPaintedInTheScriptsRuns) {
    std::string path = write("greet.demo", "say \"hi\" !\nplain words\nend\n");
    std::string out = openAndPaint(path);
    EXPECT_EQ(out, "[highlight] custom-script (vx-script) loaded: hl/demo.vxs\n");
    RiDir::HighlightedTextEditor* editor = editorOf(path);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(dynamic_cast<RiDir::Syntax::ScriptedTokenizer*>(editor->tokenizer.get()));
    EXPECT_EQ(paintedRuns(editor, 3),
              "0,3,keyword;4,4,string;9,1,invalid\n"
              "0,1,punctuation\n"
              "0,3,keyword\n");
}

TEST_F(ScriptedHighlighting, ALoopingScriptLeavesItsFilePlainAndSaysSoOnce) {
    std::string path = write("a.spin", "one\ntwo\nthree\n");
    std::string out = openAndPaint(path);
    EXPECT_EQ(out,
              "[highlight] custom-script (vx-script) loaded: hl/spin.vxs\n"
              "[highlight] script too slow, plain text from here on: hl/spin.vxs -- script: step budget exhausted\n");
    RiDir::HighlightedTextEditor* editor = editorOf(path);
    ASSERT_TRUE(editor);
    EXPECT_EQ(paintedRuns(editor, 3), "0,3,source\n0,3,source\n0,5,source\n");
    // Typing repaints without calling the script again.
    click(Ref<Vx::Uix::View>(editor));
    testing::internal::CaptureStdout();
    type("x");
    window->paint();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(editor->getText()->toStdString().find('x') != std::string::npos, true);
}

// An ordinary highlighter costs some microseconds a line: Ctrl+End on a file of 200,000 lines
// answers within a slice of a frame, the lines in sight first, and the main loop's passes fill
// the rest in, none of them holding the window for more than its slice and the one call in
// progress, with a menu open meanwhile. One line of 150 ms on the way is one slow frame, not the
// end of the file's colours.
TEST_F(ScriptedHighlighting, CtrlEndOnALongFileAnswersInASliceAndTheFramesColourItToTheEnd) {
    const double perCall = 0.000005;
    const int64_t slowCall = 100000;
    std::shared_ptr<ScriptClock> clock = chargePerCall(perCall, slowCall, 0.15);
    std::string path = write("long.fast", manyLines(200000));
    EXPECT_EQ(openAndPaint(path), "[highlight] custom-script (vx-script) loaded: hl/fast.vxs\n");
    RiDir::HighlightedTextEditor* editor = editorOf(path);
    ASSERT_TRUE(editor);
    auto* tokenizer = dynamic_cast<RiDir::Syntax::ScriptedTokenizer*>(editor->tokenizer.get());
    ASSERT_TRUE(tokenizer);
    click(Vx::Ref<Vx::Uix::View>(editor));

    testing::internal::CaptureStdout();
    double before = clock->now;
    key(SDLK_END, Ctrl);
    EXPECT_EQ(editor->getCursorLine(), 200000);
    EXPECT_LE(clock->now - before, RiDir::HighlightedTextEditor::sliceSeconds + perCall);
    EXPECT_TRUE(editor->isFillingIn());
    // The loop does not sleep while colours are missing.
    EXPECT_EQ(RiDir::MainLoop::idleWaitMs(*window, static_cast<int64_t>(Vx::Lang::Date::getMillis())), 0);

    // A menu opened meanwhile leaves the editor its idle ticks.
    VxTest::Headless::click(*window, int(bar->titleX(0) + bar->titleWidth(0) / 2), int(bar->getReservedHeight() / 2));
    settle();
    EXPECT_FALSE(bar->getOpenPopups().empty());
    int32_t passes = 0;
    while (editor->isFillingIn() && passes < 2000) {
        const int64_t calls = clock->calls();
        before = clock->now;
        RiDir::MainLoop::runPass(*window);
        const bool slowHere = calls <= slowCall && slowCall < clock->calls();
        EXPECT_LE(clock->now - before, RiDir::HighlightedTextEditor::sliceSeconds + (slowHere ? 0.15 : perCall)) << passes;
        passes++;
    }
    key(SDLK_ESCAPE);
    EXPECT_TRUE(bar->getOpenPopups().empty());
    // 1 s of script in slices of 8 ms.
    EXPECT_LE(passes, 130);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(tokenizer->isPlain());
    // All but the last line, which is empty.
    EXPECT_EQ(editor->cachedLineCount, 200000);
    EXPECT_EQ(runsOf(editor, 199999), "0,3,keyword");
    EXPECT_EQ(statusText().find("highlighting stopped"), std::string::npos) << statusText();
}

// A highlighter's script time is never counted against its file: a hundred rounds of typing at
// the top of a long file and Ctrl+End keep its colours. Every tenth round waits until the whole
// file is coloured anew (10,000 calls, the test's cost); the others go on at once, as a user
// does who types on.
TEST_F(ScriptedHighlighting, RoundsOfTypingAtTheTopAndCtrlEndKeepALongFilesColours) {
    std::shared_ptr<ScriptClock> clock = chargePerCall(0.000005);
    std::string path = write("rounds.fast", manyLines(10000));
    openAndPaint(path);
    RiDir::HighlightedTextEditor* editor = editorOf(path);
    ASSERT_TRUE(editor);
    click(Vx::Ref<Vx::Uix::View>(editor));
    testing::internal::CaptureStdout();
    for (int round = 0; round < 100; round++) {
        key(SDLK_HOME, Ctrl);
        type("x");
        key(SDLK_END, Ctrl);
        if (round % 10 == 9) {
            const int64_t calls = clock->calls();
            EXPECT_LT(passesUntilColoured(editor, 100), 100) << round;
            EXPECT_GT(clock->calls() - calls, 9000) << round;
            EXPECT_EQ(runsOf(editor, 9999), "0,3,keyword") << round;
        }
        if (editor->highlightingStopped()) {
            ADD_FAILURE() << "the colours stopped in round " << round;
            break;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(runsOf(editor, 0), "0,3,keyword");
    EXPECT_EQ(statusText().find("highlighting stopped"), std::string::npos) << statusText();
}

// Scripts whose lines cost 0.8 ms and 2.5 ms go plain in the first frames after the file
// opens, with one line said and the status bar saying so; the script is not called again.
TEST_F(ScriptedHighlighting, AScriptSlowALineLeavesItsFilePlainAndTheStatusBarSaysSo) {
    const std::string text = manyLines(3000);
    const char* const said =
        "[highlight] script too slow, plain text from here on: hl/slow.vxs -- script time past 0.5 ms a line\n";
    for (double perCall : {0.0008, 0.0025}) {
        SCOPED_TRACE(perCall);
        std::shared_ptr<ScriptClock> clock = chargePerCall(perCall);
        std::string path = write("long" + std::to_string(static_cast<int>(perCall * 10000)) + ".slow", text);
        testing::internal::CaptureStdout();
        ctx->openPathAction(Vx::Lang::String::fromUtf8(path));
        settle();
        RiDir::HighlightedTextEditor* editor = editorOf(path);
        if (!editor) {
            testing::internal::GetCapturedStdout();
            FAIL() << "no editor for " << path;
        }
        click(Vx::Ref<Vx::Uix::View>(editor));
        passesUntilColoured(editor, 100);
        // The script is loaded once, for the first file of its type.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string(perCall == 0.0008 ? "[highlight] custom-script (vx-script) loaded: hl/slow.vxs\n" : "") + said);
        EXPECT_TRUE(editor->highlightingStopped());
        EXPECT_NE(statusText().find("long"), std::string::npos) << statusText();
        EXPECT_NE(statusText().find(" - highlighting stopped: the script is too slow"), std::string::npos) << statusText();
        // The script was judged on its first lines.
        EXPECT_LE(clock->calls(), RiDir::Syntax::ScriptedTokenizer::judgedLines);

        testing::internal::CaptureStdout();
        key(SDLK_END, Ctrl);
        type("x");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(clock->calls(), RiDir::Syntax::ScriptedTokenizer::judgedLines);
        EXPECT_EQ(runsOf(editor, 2999), "0,13,source");
    }
}

}  // namespace
}  // namespace ScriptHostTest
