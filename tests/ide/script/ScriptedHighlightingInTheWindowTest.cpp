// A file type highlighted by a script, as the user meets it: "config/highlighting.json" names a
// highlighter script for ".demo" files, and a ".demo" file opened in the window is painted in
// the script's runs. A long file is coloured over the frames after Ctrl+End, each frame calling
// the script for no more than its slice, also while another view holds the keys; an edit costs
// the lines it changed, not the file; paging up shows no line plain first; a script that loops,
// or whose lines are slow, leaves its file in plain text, with one line said and the status bar
// saying why.
#include <fstream>
#include <memory>
#include <string>

#include <functional>
#include <map>

#include "foundation/lang/Date.h"
#include "ide/chat/ChatGptView.h"
#include "ide/cli/CliView.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/HighlightingConfig.h"
#include "ide/program/MainLoop.h"
#include "ide/search/SearchApp.h"
#include "ide/search/SearchRow.h"
#include "ide/search/SearchRowList.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/ide/script/ScriptExtensionFixture.h"
#include "tests/ide/syntax/TokenTable.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/text/TextField.h"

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
            "fast": {"mode": "custom-script", "rules": "hl/fast.vxs"},
            "blk": {"mode": "custom-script", "rules": "hl/blk.vxs"},
            "txt": {"mode": "custom-script", "rules": "hl/blk.vxs"}}})";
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
        // A line that begins with "{-" opens a comment, one that holds "-}" closes it.
        std::ofstream("hl/blk.vxs") << R"(
class Highlighter {
    fun tokenizeLine(line: String, state: Int): Int {
        var open = state
        if (line.indexOf("{-") == 0) { open = 1 }
        if (open == 0) {
            Hl.emit(0, 3, "keyword")
            return 0
        }
        Hl.emit(0, line.length(), "comment")
        if (line.indexOf("-}") >= 0) { return 0 }
        return 1
    }
}
)";
    }
    void TearDown() override {
        RiDir::Syntax::ScriptedTokenizer::clock = nullptr;
        reset();
        ScriptExtensionFixture::TearDown();
        colours = nullptr;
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
        Vx::Ref<Vx::Lang::String> id = Vx::Lang::String::fromUtf8(path);
        if (!ctx->editorsByTab->containsKey(id)) return nullptr;
        return dynamic_cast<RiDir::HighlightedTextEditor*>(ctx->editorsByTab->get(id).get());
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
    // Passes until no idle tick has work left (at most `most`); answers how many it took.
    int32_t passesUntilIdle(int32_t most) {
        int32_t passes = 0;
        while (passes < most && RiDir::MainLoop::idleWaitMs(*window, static_cast<int64_t>(Vx::Lang::Date::getMillis())) == 0) {
            RiDir::MainLoop::runPass(*window);
            passes++;
        }
        return passes;
    }
    // Clicks the menu bar's title and then the item of its menu.
    void pickFromBar(const std::string& menuTitle, const std::string& itemTitle) {
        settle();
        const auto& menus = ctx->menuStrip->menus;
        int32_t menu = -1, row = -1;
        for (int32_t m = 0; m < menus->getSize(); m++)
            if (menus->get(m)->title->toStdString() == menuTitle) menu = m;
        ASSERT_GE(menu, 0) << menuTitle;
        const auto& items = menus->get(menu)->items;
        for (int32_t i = 0; i < items->getSize(); i++)
            if (items->get(i)->title && items->get(i)->title->toStdString() == itemTitle) row = i;
        ASSERT_GE(row, 0) << itemTitle;
        VxTest::Headless::click(*window, int(bar->titleX(menu) + bar->titleWidth(menu) / 2), int(bar->getReservedHeight() / 2));
        ASSERT_FALSE(bar->getOpenPopups().empty());
        Vx::Ref<Vx::Uix::MenuPopup> popup = bar->getOpenPopups().at(0);
        VxTest::Headless::click(*window, int(popup->x + popup->width / 2),
                                int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
        settle();
        window->layout();
    }

    // What the screen shows of a line: the colours of the three pens told apart (the theme's
    // text pen, its keyword pen and its comment pen), found in the line's band.
    struct Shown {
        int32_t text = 0, keyword = 0, comment = 0;
        bool blank() const { return text + keyword + comment == 0; }
        bool plain() const { return !blank() && keyword + comment == 0; }
    };
    // A screen whose pens are all black but the text pen (blue), the keyword pen (red) and the
    // comment pen (green), so that a line's pixels say in which colours it is painted.
    void tellColoursApart(RiDir::HighlightedTextEditor* editor) {
        const uint8_t text = editor->theme->defaultPen;
        const uint8_t keyword = editor->theme->lookupPen(Vx::Lang::String::fromUtf8("keyword"));
        const uint8_t comment = editor->theme->lookupPen(Vx::Lang::String::fromUtf8("comment"));
        ASSERT_TRUE(text != keyword && text != comment && keyword != comment);
        ASSERT_TRUE(editor->backgroundPen != text && editor->backgroundPen != keyword && editor->backgroundPen != comment);
        auto palette = Vx::make<Vx::Uix::Palette>(64);
        for (int32_t pen = 0; pen < 64; pen++) palette->setRGB(pen, 0, 0, 0);
        palette->setRGB(text, 0, 0, 255);
        palette->setRGB(keyword, 255, 0, 0);
        palette->setRGB(comment, 0, 255, 0);
        auto pens = Vx::Lang::Array<uint8_t>::create(12);
        Vx::Uix::Screen::fillHostDrawInfoPens(pens, 12);
        colours = Vx::Uix::Screen::openScreen(32, 0, Vx::Lang::String::fromUtf8("colours"), pens, palette, window->width,
                                              window->height);
        window->requestFullRepaint();
        settle();
    }
    // The lines wholly in sight but the cursor's (its caret is drawn in a pen of its own), as
    // the last paint left them on the screen.
    std::map<int32_t, Shown> shownLines(RiDir::HighlightedTextEditor* editor) {
        std::map<int32_t, Shown> out;
        Vx::Ref<Vx::Uix::Rectangle> r = editor->computeWindowRect();
        const int32_t lh = static_cast<int32_t>(editor->getLineHeight());
        const int32_t w = static_cast<int32_t>(editor->viewportWidth());
        std::vector<uint32_t> pixels(static_cast<size_t>(w * lh));
        for (int32_t row = 0; row < editor->visibleLineCount(); row++) {
            const int32_t line = editor->getScrollLine() + row;
            if (line >= editor->getLineCount() || line == editor->getCursorLine()) continue;
            const int x = int(window->contentLeft() + r->x), y = int(window->contentTop() + r->y) + row * lh;
            if (!window->readOffscreenPixels(x, y, w, lh, pixels.data())) {
                ADD_FAILURE() << "no pixels";
                return out;
            }
            Shown shown;
            for (uint32_t argb : pixels) {
                const uint32_t red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF, blue = argb & 0xFF;
                if (red > 48 && red > 2 * std::max(green, blue)) shown.keyword++;
                if (green > 48 && green > 2 * std::max(red, blue)) shown.comment++;
                if (blue > 48 && blue > 2 * std::max(red, green)) shown.text++;
            }
            out[line] = shown;
        }
        return out;
    }
    // A file of "say" lines with a comment from line 5 to line count - 10, and "needle" on
    // line `hit`.
    static std::string commentedLines(int32_t count, int32_t hit) {
        std::string text;
        for (int32_t i = 0; i < count; i++) {
            if (i == 5) text += "{- open";
            else if (i == count - 10) text += "close -}";
            else text += std::string(i == hit ? "say needle " : "say line ") + std::to_string(i);
            text += "\n";
        }
        return text;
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

    Vx::Ref<Vx::Uix::Screen> colours;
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

// A highlighter's script time is never counted against its file: a hundred rounds of an edit at
// the top that recolours every line below (a comment opened, and closed again) and Ctrl+End keep
// its colours. Every tenth round waits until the whole file is coloured anew (10,000 calls, the
// test's cost); the others go on at once, as a user does who types on.
TEST_F(ScriptedHighlighting, RoundsOfTypingAtTheTopAndCtrlEndKeepALongFilesColours) {
    std::shared_ptr<ScriptClock> clock = chargePerCall(0.000005);
    std::string path = write("rounds.blk", manyLines(10000));
    openAndPaint(path);
    RiDir::HighlightedTextEditor* editor = editorOf(path);
    ASSERT_TRUE(editor);
    click(Vx::Ref<Vx::Uix::View>(editor));
    testing::internal::CaptureStdout();
    for (int round = 0; round < 100; round++) {
        key(SDLK_HOME, Ctrl);
        if (round % 2 == 0) {
            type("{-");
        } else {
            key(SDLK_DELETE);
            key(SDLK_DELETE);
        }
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
    EXPECT_EQ(editor->getText()->toStdString().rfind("say line 0\n", 0), 0u);
    EXPECT_EQ(runsOf(editor, 0), "0,3,keyword");
    EXPECT_EQ(statusText().find("highlighting stopped"), std::string::npos) << statusText();
}

// An edit at the top after Ctrl+End in 200,000 lines costs the script calls of the lines it
// changed, not the file's: where they end in the state they ended in (a letter, a line break),
// every entry below stays; where they end in another (a comment opened), the lines below are
// tokenized again only as far as they come into sight, and Ctrl+End then colours the end anew.
TEST_F(ScriptedHighlighting, AnEditAtTheTopAfterCtrlEndCostsTheLinesItChangedNotTheFile) {
    std::shared_ptr<ScriptClock> clock = chargePerCall(0.000005);
    const int32_t count = 200000;
    const std::string text = manyLines(count);
    struct Case {
        const char* name;
        const char* file;
        std::function<void()> edit;
        bool keptBelow;
    };
    const Case cases[] = {
        {"a letter", "top.fast", [this] { type("x"); }, true},
        {"a line break", "top.fast", [this] { key(SDLK_RETURN); }, true},
        {"a comment opened", "top.blk", [this] { type("{-"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = workspace() + "/" + c.file;
        if (!editorOf(path)) openAndPaint(write(c.file, text));
        RiDir::HighlightedTextEditor* editor = editorOf(path);
        ASSERT_TRUE(editor);
        click(Vx::Ref<Vx::Uix::View>(editor));
        key(SDLK_END, Ctrl);
        passesUntilColoured(editor, 1000);
        const int32_t last = editor->getLineCount() - 2;
        ASSERT_EQ(editor->cachedLineCount, last + 1);
        key(SDLK_HOME, Ctrl);
        passesUntilIdle(100);

        const int64_t before = clock->calls();
        c.edit();
        EXPECT_LT(passesUntilIdle(1000), 1000);
        const int64_t calls = clock->calls() - before;
        const int32_t screen = editor->visibleLineCount() + 1;
        EXPECT_FALSE(editor->isFillingIn());
        if (c.keptBelow) {
            // The edited lines alone.
            EXPECT_LE(calls, 2);
            EXPECT_EQ(editor->cachedLineCount, editor->getLineCount() - 1);
            EXPECT_EQ(runsOf(editor, editor->getLineCount() - 2), "0,3,keyword");
        } else {
            // The edited line twice (a key each) and the screen below it.
            EXPECT_LE(calls, 2 + screen);
            EXPECT_LE(editor->cachedLineCount, screen);
            EXPECT_EQ(runsOf(editor, screen - 2), "0," + std::to_string(("say line " + std::to_string(screen - 2)).size()) + ",comment");
            key(SDLK_END, Ctrl);
            passesUntilColoured(editor, 1000);
            EXPECT_EQ(runsOf(editor, last), "0," + std::to_string(("say line " + std::to_string(last)).size()) + ",comment");
        }
    }
}

// An editor in sight whose colours are still filling in gets its idle ticks while another view
// holds the keys, and the window sleeps again once they are in: the find bar after Return moved
// the editor to a hit inside a long comment, the command line, the chat, the file tree's
// new-entry field, and a hit opened from the Search side bar.
TEST_F(ScriptedHighlighting, AnEditorInSightIsColouredWhileAnotherViewHoldsTheKeys) {
    // 160 lines a slice: the 3,000 lines fill over some twenty passes.
    std::shared_ptr<ScriptClock> clock = chargePerCall(0.00005);
    static constexpr int32_t count = 3000, hit = 2900;
    // Opened as the user opens it: the file tree is rooted there and the chat can start.
    const std::string pensFile = write("pens.blk", "say\n");
    Program::openWorkspaceAction(Vx::Lang::String::fromUtf8(workspace()));
    window->pumpMainThreadTasks();
    openAndPaint(pensFile);
    tellColoursApart(editorOf(pensFile));
    using Editor = RiDir::HighlightedTextEditor;
    // Opens the file, then leaves its editor at the end with the keys elsewhere.
    auto atTheEndThen = [this](std::function<void()> lookAway) {
        return [this, lookAway](const std::string& path) {
            openAndPaint(path);
            Editor* editor = editorOf(path);
            if (!editor) return editor;
            click(Vx::Ref<Vx::Uix::View>(editor));
            key(SDLK_END, Ctrl);
            lookAway();
            return editor;
        };
    };
    struct Case {
        const char* name;
        // Whether the editor ends up without the keys.
        bool keysElsewhere;
        std::function<Editor*(const std::string& path)> open;
    };
    const Case cases[] = {
        {"the find bar", true,
         [this](const std::string& path) {
             openAndPaint(path);
             Editor* editor = editorOf(path);
             if (!editor) return editor;
             click(Vx::Ref<Vx::Uix::View>(editor));
             key(SDLK_f, Ctrl);
             EXPECT_EQ(window->getKeyboardFocus().get(), ctx->findField.get());
             type("needle");
             key(SDLK_RETURN);
             EXPECT_EQ(editor->getCursorLine(), hit);
             return editor;
         }},
        {"the command line", true, atTheEndThen([this] {
             pickFromBar("Tools", "New CLI");
             EXPECT_TRUE(dynamic_cast<RiDir::CliView*>(window->getKeyboardFocus().get()));
         })},
        {"the chat", true, atTheEndThen([this] {
             pickFromBar("AI Agent", "Chat");
             window->pumpMainThreadTasks();
             settle();
             RiDir::ChatGptView* chat = RiDir::ChatGptView::mounted;
             ASSERT_TRUE(chat);
             click(chat->inputField);
             EXPECT_EQ(window->getKeyboardFocus().get(), chat->inputField.get());
         })},
        // As the tree's folder menu's "New file" does.
        {"the file tree", true, atTheEndThen([this] {
             Program::folderTree->beginNewEntry(Program::folderTree->getRoot()->path, false);
             EXPECT_TRUE(dynamic_cast<Vx::Uix::TextField*>(window->getKeyboardFocus().get()));
         })},
        {"a search hit", false,
         [this](const std::string& path) -> Editor* {
             click(Program::searchTabButton);
             Vx::Ref<RiDir::SearchApp> search = Program::searchSidebar;
             type("needle 2900");
             key(SDLK_RETURN);
             EXPECT_TRUE(VxTest::waitUntil([&] {
                 settle();
                 return !search->statusPanel->visible;
             }));
             window->layout();
             window->repaint();
             auto children = search->resultList->getChildren();
             for (int32_t i = 0; i < children->getSize(); i++) {
                 auto* row = static_cast<RiDir::SearchRow*>(children->get(i).get());
                 if (row->visible && row->boundIndex == 1) click(row->label);
             }
             settle();
             return editorOf(path);
         }},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The workspace search reads ".txt" files, not ".blk" ones: it finds this case's file alone.
        const std::string path = write("hold" + std::to_string(n++) + (c.keysElsewhere ? ".blk" : ".txt"), commentedLines(count, hit));
        Editor* editor = c.open(path);
        ASSERT_TRUE(editor);
        EXPECT_EQ(window->getKeyboardFocus().get() != editor, c.keysElsewhere);
        EXPECT_LT(passesUntilColoured(editor, 400), 400);
        EXPECT_FALSE(editor->isFillingIn());
        EXPECT_GT(RiDir::MainLoop::idleWaitMs(*window, static_cast<int64_t>(Vx::Lang::Date::getMillis())), 0);
        // The lines around the hit are inside the comment, as a whole pass colours them.
        EXPECT_GT(editor->getScrollLine(), 2000);
        std::map<int32_t, Shown> shown = shownLines(editor);
        EXPECT_GT(shown.size(), 10u);
        for (const auto& [line, on] : shown) {
            const bool inComment = line >= 5 && line <= count - 10;
            EXPECT_TRUE(inComment ? on.comment > 0 && on.keyword == 0 && on.text == 0 : on.comment == 0 && on.keyword > 0)
                << "line " << line << ": " << on.comment << " " << on.keyword << " " << on.text;
        }
        // The bar and the tree's field let the keys go.
        if (ctx->findBarShown || Program::folderTree->inlineField) key(SDLK_ESCAPE);
    }
}

// Paging up through a long file while its colours fill in shows no line plain first: the page
// that comes into sight is guessed from its first line in the paint's own slice.
TEST_F(ScriptedHighlighting, PageUpDuringAFillShowsNoLinePlainFirst) {
    std::shared_ptr<ScriptClock> clock = chargePerCall(0.00005);
    std::string path = write("pages.fast", manyLines(20000));
    openAndPaint(path);
    RiDir::HighlightedTextEditor* editor = editorOf(path);
    ASSERT_TRUE(editor);
    tellColoursApart(editor);
    click(Vx::Ref<Vx::Uix::View>(editor));
    key(SDLK_END, Ctrl);
    int32_t plain = 0, coloured = 0, plainThenColoured = 0;
    std::map<int32_t, bool> shownPlain;
    auto look = [&] {
        for (const auto& [line, on] : shownLines(editor)) {
            if (on.plain()) {
                plain++;
                shownPlain[line] = true;
            } else if (on.keyword > 0) {
                coloured++;
                if (shownPlain.erase(line)) plainThenColoured++;
            }
        }
    };
    look();
    // Each page shows for two passes of the main loop: what a tick filled in is painted in the
    // second.
    for (int page = 0; page < 60; page++) {
        key(SDLK_PAGEUP);
        look();
        for (int pass = 0; pass < 2; pass++) {
            RiDir::MainLoop::runPass(*window);
            look();
        }
    }
    // Still filling in: every page was painted before the cache reached it.
    EXPECT_TRUE(editor->isFillingIn());
    EXPECT_LT(editor->getScrollLine(), 20000 - 50 * editor->visibleLineCount());
    EXPECT_GT(editor->getScrollLine(), editor->cachedLineCount);
    EXPECT_GT(coloured, 0);
    EXPECT_EQ(plainThenColoured, 0);
    EXPECT_EQ(plain, 0);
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
