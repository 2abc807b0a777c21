// A file type highlighted by a script, as the user meets it: "config/highlighting.json" names a
// highlighter script for ".demo" files, and a ".demo" file opened in the window is painted in
// the script's runs; a script that loops leaves its file in plain text, with one line said.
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
            "spin": {"mode": "custom-script", "rules": "hl/spin.vxs"}}})";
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
    }
    void TearDown() override {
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

}  // namespace
}  // namespace ScriptHostTest
