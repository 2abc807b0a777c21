// A file type highlighted by a script, as the user meets it: "config/highlighting.json" names a
// highlighter script for ".demo" files, and a ".demo" file opened in the window is painted in
// the script's runs; a script that loops, or is slow enough to hold the window over a long file,
// leaves its file in plain text, with one line said.
#include <fstream>
#include <string>

#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/HighlightingConfig.h"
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
    // Every script call takes `seconds` of script time, whatever the machine's load.
    static void chargePerCall(double seconds) {
        RiDir::Syntax::ScriptedTokenizer::clock = [seconds, now = 0.0]() mutable { return now += seconds; };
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

// A slow script (6 ms a line where it was seen) held the window for the whole file on Ctrl+End.
// A pass that went past its bound leaves the rest of the file plain; a fast script keeps its
// colours to the last line.
TEST_F(ScriptedHighlighting, CtrlEndOnALongFileEndsWithinTheBoundOfOnePass) {
    std::string text;
    for (int i = 0; i < 3000; i++) text += "say line " + std::to_string(i) + "\n";
    const std::string loaded = "[highlight] custom-script (vx-script) loaded: hl/";
    struct Case {
        const char* type;
        double secondsPerLine;
        // The line of the Ctrl+End pass, counted from its first, whose call went past the
        // bound: the lines after it are plain. -1: none.
        int32_t lastColoured;
        const char* said;
    };
    const Case cases[] = {
        // 67 calls of 1.5 ms are past 100 ms.
        {"slow", 0.0015, 66,
         "[highlight] script too slow, plain text from here on: hl/slow.vxs -- script time of one pass past 100 ms\n"},
        {"fast", 0.00002, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        chargePerCall(c.secondsPerLine);
        std::string path = write(std::string("long.") + c.type, text);
        EXPECT_EQ(openAndPaint(path), loaded + c.type + ".vxs\n");
        RiDir::HighlightedTextEditor* editor = editorOf(path);
        ASSERT_TRUE(editor);
        auto* tokenizer = dynamic_cast<RiDir::Syntax::ScriptedTokenizer*>(editor->tokenizer.get());
        ASSERT_TRUE(tokenizer);
        // The first screen fits in one pass.
        ASSERT_FALSE(tokenizer->isPlain()) << editor->cachedLineCount << " lines on the first screen";
        const int32_t firstScreen = editor->cachedLineCount;
        ASSERT_GT(firstScreen, 10);

        click(Vx::Ref<Vx::Uix::View>(editor));
        testing::internal::CaptureStdout();
        key(SDLK_END, Ctrl);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        EXPECT_EQ(editor->getCursorLine(), 3000);
        ASSERT_EQ(editor->cachedLineCount, 3000) << "the last screen was painted";
        const int32_t last = 2999;
        if (c.lastColoured < 0) {
            EXPECT_FALSE(tokenizer->isPlain());
            EXPECT_EQ(runsOf(editor, last), "0,3,keyword");
        } else {
            EXPECT_TRUE(tokenizer->isPlain());
            EXPECT_EQ(runsOf(editor, firstScreen + c.lastColoured), "0,3,keyword");
            const int32_t plainFrom = firstScreen + c.lastColoured + 1;
            EXPECT_EQ(runsOf(editor, plainFrom), "0," + std::to_string(9 + std::to_string(plainFrom).size()) + ",source");
            EXPECT_EQ(runsOf(editor, last), "0,13,source");
        }
        // Typing goes on at once: the script is not called again for a plain file.
        testing::internal::CaptureStdout();
        type("x");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

}  // namespace
}  // namespace ScriptHostTest
