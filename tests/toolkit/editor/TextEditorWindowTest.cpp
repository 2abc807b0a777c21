// The editor in an offscreen window: keys through the window's own event translation, the
// clipboard, focus, the caret, the line bitmap cache and painting into the offscreen bitmap.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lang/Date.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/editor/EditorTestSupport.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/host/HostWindowClipboard.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Window.h"

using namespace Vx;
using namespace EditorTest;
using Vx::Uix::Font;
using Vx::Uix::HostWindowClipboard;
using Vx::Uix::View;
using Vx::Uix::ViewGroup;
using Vx::Uix::Window;
using Vx::Uix::Testing::RecordingGraphics;
namespace Headless = VxTest::Headless;

namespace {

class MemoryClipboard : public HostWindowClipboard::Backend {
public:
    std::optional<std::string> text;
    void setText(const std::string& value) override { text = value; }
    std::optional<std::string> getText() override { return text; }
};

// An editor filling an offscreen window, focused, with the clipboard kept in memory.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        HostWindowClipboard::setBackend(&clipboard);
        // Pens 0 white (background), 1 black, 2 blue, 3 yellow, 7 light blue.
        auto palette = make<Vx::Uix::Palette>(64);
        const uint8_t colours[8][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 200}, {250, 220, 0},
                                       {90, 90, 90},    {0, 160, 0}, {160, 0, 0}, {150, 190, 255}};
        for (int pen = 0; pen < 8; pen++) palette->setRGB(pen, colours[pen][0], colours[pen][1], colours[pen][2]);
        auto pens = make<Vx::Lang::Array<uint8_t>>(0u);
        auto screen = Vx::Uix::Screen::openScreen(8, 0, str("editor"), pens, palette, 320, 200);
        window = Headless::openWindow(320, 200, screen);
        ASSERT_TRUE(window->isOpen());
        editor = make<HookEditor>();
        editor->font = Font::loadFont(str("DejaVu Sans Mono"), 13);
        editor->fillLineBackgrounds = true;
        window->setRootView(editor);
        window->layout();
        window->setKeyboardFocus(editor.get());
    }
    void TearDown() override {
        window->close();
        HostWindowClipboard::setBackend(nullptr);
    }
    void typeText(const std::string& text) {
        for (char c : text) {
            char one[2] = {c, 0};
            Headless::type(*window, one);
        }
    }
    void load(const std::string& text, int32_t line = 0, int32_t col = 0) {
        editor->setText(str(text));
        editor->goToLineCol(line, col, 0);
    }

    MemoryClipboard clipboard;
    Ref<Window> window;
    Ref<HookEditor> editor;
};

}  // namespace

TEST_F(EditorWindow, KeysThroughTheWindowEditTheText) {
    load("first\nsecond", 1, 6);
    typeText("!!");
    Headless::key(*window, SDLK_RETURN);
    typeText("third");
    Headless::key(*window, SDLK_LEFT);
    Headless::key(*window, SDLK_BACKSPACE);
    Headless::key(*window, SDLK_UP);
    Headless::key(*window, SDLK_HOME);  // to the start of the line
    Headless::key(*window, SDLK_DELETE);
    EXPECT_EQ(textOf(*editor), "first\necond!!\nthid");
    Headless::key(*window, SDLK_z, KMOD_LCTRL);
    Headless::key(*window, SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(textOf(*editor), "first\nsecond!!\nthird");
    // Shift+Right without shiftSelects skips five columns.
    editor->goToLineCol(0, 0, 0);
    Headless::key(*window, SDLK_RIGHT, KMOD_LSHIFT);
    EXPECT_EQ(editor->getCursorCol(), 5);
}

TEST_F(EditorWindow, KeysGoElsewhereWhileAnotherViewHasTheFocus) {
    auto root = make<ViewGroup>();
    auto other = make<View>();
    window->setRootView(root);
    root->addChild(editor);
    root->addChild(other);
    window->setKeyboardFocus(other.get());
    load("abc");
    EXPECT_FALSE(editor->onKeyboardEvent(Vx::Uix::KeyboardEventType::KeyDown, 0, 'x'));
    EXPECT_EQ(textOf(*editor), "abc");
    // A left press in the text takes the focus back.
    editor->width = 320;
    editor->height = 200;
    editor->onMouseEvent(Vx::Uix::MouseEventType::ButtonDown, Vx::Uix::MouseButton::Left, 1, 1);
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
    EXPECT_TRUE(editor->onKeyboardEvent(Vx::Uix::KeyboardEventType::KeyDown, 0, 'x'));
}

TEST_F(EditorWindow, CopyAndCutTakeTheSelectionOrTheLine) {
    struct Case {
        std::string text;
        int32_t anchorLine, anchorCol, line, col;
        std::string copied;
    };
    const std::vector<Case> cases = {
        {"abcd\nxy", -1, -1, 0, 2, "abcd"},
        {"abcdef", 0, 1, 0, 3, "bc"},
        {"line0\nline1\nline2", 0, 2, 2, 1, "ne0\nline1\nl"},
        {"ab\ncd", 0, 2, 1, 0, "\n"},
    };
    for (const Case& c : cases) {
        load(c.text, c.line, c.col);
        editor->selAnchorLine = c.anchorLine;
        editor->selAnchorCol = c.anchorCol;
        press(*editor, "^C");
        EXPECT_EQ(clipboard.text.value_or("(none)"), c.copied) << c.text;
        EXPECT_EQ(textOf(*editor), c.text);
    }
    // A copied line pasted at column 0 lands inside the line, not as a line of its own.
    load("abcd\nxy", 0, 2);
    press(*editor, "^C D");
    editor->goToLineCol(1, 0, 0);
    press(*editor, "^V");
    EXPECT_EQ(textOf(*editor), "abcd\nabcdxy");

    load("only", 0, 2);
    press(*editor, "^X");
    EXPECT_EQ(textOf(*editor), "");
    EXPECT_EQ(clipboard.text.value_or(""), "only");
    EXPECT_EQ(editor->undoStack->getSize(), 1);
    load("abcdef", 0, 1);
    press(*editor, "^B R R ^X");
    EXPECT_EQ(textOf(*editor), "adef");
    EXPECT_EQ(clipboard.text.value_or(""), "bc");
    EXPECT_EQ(editor->selectMode, 0);
    // A line cut goes with its own end; the last one with the end before it.
    for (const auto& [line, left] : std::vector<std::pair<int32_t, std::string>>{{0, "b\nc\r\nd"}, {3, "a\r\nb\nc"}}) {
        load("a\r\nb\nc\r\nd", line, 0);
        press(*editor, "^X");
        EXPECT_EQ(textOf(*editor), left) << line;
    }
}

TEST_F(EditorWindow, PasteSplitsLinesAtEveryLineEnd) {
    struct Case {
        std::string text;
        int32_t line, col;
        std::string clip;
        std::string expected;
        int32_t expectedLine, expectedCol;
    };
    const std::vector<Case> cases = {
        {"abcd", 0, 2, "XY", "abXYcd", 0, 4},
        {"abcd", 0, 2, "one\r\ntwo\r\nthree", "abone\ntwo\nthreecd", 2, 5},
        {"abcd", 0, 2, "\n", "ab\ncd", 1, 0},
        {"abcd", 0, 4, "x\r\n", "abcdx\n", 1, 0},
        // A carriage return alone ends a line as the reader takes it; CR LF is one end.
        {"ab", 0, 1, "\xF0\x9F\x98\x80\r", "a\xF0\x9F\x98\x80\nb", 1, 0},
        {"ab", 0, 1, "P\rQ", "aP\nQb", 1, 1},
        {"ab", 0, 1, "1\r\r\n2\n\r3", "a1\n\n2\n\n3b", 4, 1},
        {"ab", 0, 2, "\r", "ab\n", 1, 0},
        // Into lines with their own ends: the pasted breaks end as the line pasted into, and
        // its own end follows the last piece.
        {"ab\r\ncd\n", 0, 1, "1\n2\n3", "a1\r\n2\r\n3b\r\ncd\n", 2, 1},
        {"ab\ncd\r\n", 0, 1, "1\r\n2", "a1\n2b\ncd\r\n", 1, 1},
        {"ab\r\ncd", 1, 1, "1\n2", "ab\r\nc1\r\n2d", 2, 1},
    };
    for (const Case& c : cases) {
        load(c.text, c.line, c.col);
        clipboard.text = c.clip;
        press(*editor, "^V");
        EXPECT_EQ(textOf(*editor), c.expected) << c.clip;
        EXPECT_EQ(editor->getCursorLine(), c.expectedLine) << c.clip;
        EXPECT_EQ(editor->getCursorCol(), c.expectedCol) << c.clip;
        EXPECT_EQ(editor->undoStack->getSize(), 1);
    }
    // Many lines at once, and back with one undo.
    std::string many;
    for (int i = 0; i < 2000; i++) many += "p" + std::to_string(i) + "\r\n";
    load("head\ntail", 0, 4);
    clipboard.text = many;
    press(*editor, "^V");
    EXPECT_EQ(editor->getLineCount(), 2002);
    EXPECT_EQ(editor->lines->get(0)->toStdString(), "headp0");
    EXPECT_EQ(editor->lines->get(1999)->toStdString(), "p1999");
    EXPECT_EQ(editor->lines->get(2001)->toStdString(), "tail");
    EXPECT_EQ(editor->getCursorLine(), 2000);
    press(*editor, "^Z");
    EXPECT_EQ(textOf(*editor), "head\ntail");

    // An empty clipboard changes nothing and takes no snapshot.
    load("abcd", 0, 1);
    clipboard.text = "";
    press(*editor, "^V");
    clipboard.text.reset();
    press(*editor, "^V");
    EXPECT_EQ(textOf(*editor), "abcd");
    EXPECT_TRUE(editor->undoStack->isEmpty());

    // Over a selection: two snapshots, the first undo gives the text without the selection.
    load("abcdef", 0, 1);
    editor->selAnchorLine = 0;
    editor->selAnchorCol = 4;
    clipboard.text = "Z";
    press(*editor, "^V");
    EXPECT_EQ(textOf(*editor), "aZef");
    EXPECT_EQ(editor->undoStack->getSize(), 2);
    editor->undo();
    EXPECT_EQ(textOf(*editor), "aef");
    editor->undo();
    EXPECT_EQ(textOf(*editor), "abcdef");
}

// A jump that scrolls, and two keys typed before the window paints again: the pass that
// follows paints every line in sight as a fresh paint of the same state does, not only the
// line the keys changed.
TEST_F(EditorWindow, AJumpThatScrollsIsPaintedWholeThoughKeysFollowBeforeThePaint) {
    std::string text;
    for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + " of the text\n";
    load(text);
    window->repaint();
    Headless::key(*window, SDLK_END, KMOD_LCTRL);
    ASSERT_GT(editor->getScrollLine(), 0);
    // One pass of the main loop: the jump, the keys, then the one paint.
    editor->goToLineCol(0, 0, 0);
    Headless::pushText(*window, "a");
    Headless::pushText(*window, "b");
    Headless::drain(*window);
    ASSERT_EQ(editor->lines->get(0)->toStdString(), "abline 0 of the text");
    // Below the edited line, where the caret does not blink.
    const int top = static_cast<int>(editor->getLineHeight()) + 1, rows = 200 - top;
    std::vector<uint32_t> shown(static_cast<size_t>(320 * rows)), fresh(shown.size());
    ASSERT_TRUE(window->readOffscreenPixels(0, top, 320, rows, shown.data()));
    editor->forceRepaintNow();
    ASSERT_TRUE(window->readOffscreenPixels(0, top, 320, rows, fresh.data()));
    size_t differing = 0;
    for (size_t k = 0; k < shown.size(); k++) differing += shown[k] != fresh[k];
    EXPECT_EQ(differing, 0u);
}

TEST_F(EditorWindow, TheFocusedCaretIsABarOfTheFontHeight) {
    load("abc\ndef", 1, 2);
    editor->lineSpacing = 4.0;
    const double fontSize = editor->font->getSize();
    EXPECT_EQ(editor->getLineHeight(), fontSize + 4.0);
    // The caret blinks with the clock; wait for its visible half and paint within it.
    bool visibleBefore = false, visibleAfter = false;
    auto g = make<RecordingGraphics>();
    for (int i = 0; i < 100 && !(visibleBefore && visibleAfter); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g->clear();
        visibleBefore = editor->isCursorVisibleNow();
        editor->forceFullRepaint();
        editor->paint(*g);
        visibleAfter = editor->isCursorVisibleNow();
    }
    ASSERT_TRUE(visibleBefore && visibleAfter);
    EXPECT_TRUE(editor->caretShown);
    bool found = false;
    const double textTop = (fontSize + 4.0) + 2.0;
    for (const auto& call : g->callsOf("fillRect"))
        if (call.foregroundPen == editor->cursorPen && call.args[1] == textTop - 1) {
            EXPECT_EQ(call.args, (std::vector<double>{16, textTop - 1, 17, textTop + fontSize}));
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(EditorWindow, LineBitmapsAreReusedAcrossVerticalScrolls) {
    std::string text;
    for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + "\n";
    load(text);
    editor->cacheLineBitmaps = true;
    auto g = make<RecordingGraphics>();
    editor->paint(*g);
    // Every line whose band starts inside the view.
    size_t visible = 0;
    for (int32_t top = 0; top < editor->height; top += static_cast<int32_t>(editor->getLineHeight())) visible++;
    EXPECT_EQ(g->count("drawBitmap"), visible);
    EXPECT_EQ(g->count("drawString"), 0u);
    EXPECT_EQ(editor->lineBitmapCache->getSize(), static_cast<int32_t>(visible));
    std::vector<const Vx::Lang::Object*> before;
    for (const auto& call : g->callsOf("drawBitmap")) before.push_back(call.object);

    editor->onMouseWheel(1, 5, 5);
    g->clear();
    editor->paint(*g);
    auto after = g->callsOf("drawBitmap");
    EXPECT_EQ(editor->lineBitmapCache->getSize(), static_cast<int32_t>(visible) + 3);
    EXPECT_EQ(after[0].object, before[3]);

    // A selection draws directly and leaves the cache as it is; an edit empties it.
    editor->selAnchorLine = 4;
    editor->selAnchorCol = 0;
    editor->cursorLine = 5;
    g->clear();
    editor->forceFullRepaint();
    editor->paint(*g);
    EXPECT_EQ(g->count("drawBitmap"), 0u);
    EXPECT_EQ(editor->lineBitmapCache->getSize(), static_cast<int32_t>(visible) + 3);
    editor->clearSelection();
    editor->insertChar('x');
    EXPECT_TRUE(editor->lineBitmapCache.isNull());
    EXPECT_EQ(editor->bitmapPool->getSize(), static_cast<int32_t>(visible) + 3);

    editor->fillLineBackgrounds = false;
    EXPECT_FALSE(editor->lineCacheUsable(editor->viewportWidth()));
}

TEST_F(EditorWindow, TheFourHundredAndFirstLineEmptiesTheCacheFirst) {
    load("x");
    editor->cacheLineBitmaps = true;
    ASSERT_TRUE(editor->lineCacheUsable(100));
    for (int32_t line = 0; line < TextEditor::maxCachedLines; line++)
        ASSERT_TRUE(editor->cachedLineBitmap(line, str("x"), 100, 16, 0)) << line;
    EXPECT_EQ(editor->lineBitmapCache->getSize(), TextEditor::maxCachedLines);
    ASSERT_TRUE(editor->cachedLineBitmap(TextEditor::maxCachedLines, str("x"), 100, 16, 0));
    EXPECT_EQ(editor->lineBitmapCache->getSize(), 1);
    EXPECT_EQ(editor->bitmapPool->getSize(), TextEditor::maxPooledBitmaps - 1);
    EXPECT_EQ(editor->cacheFirstLine, TextEditor::maxCachedLines);
    EXPECT_EQ(editor->cacheLastLine, TextEditor::maxCachedLines);
}

TEST_F(EditorWindow, PaintingIntoTheOffscreenBitmapShowsTheText) {
    load("\xF0\x9F\x98\x80 emoji \xF0\x9F\x98\x80\tand tab\nWWWWWWWW", 0, 1);
    editor->textPen = 2;
    editor->highlightText = str("emoji");
    window->requestFullRepaint();
    window->paint();
    // Text pixels differ from the empty area below the lines.
    const uint32_t empty = Headless::pixel(*window, 300, 190);
    int inked = 0;
    for (int x = 0; x < 60; x++) inked += Headless::pixel(*window, x, editor->font->getSize() + 6) != empty;
    EXPECT_GT(inked, 5);
    // An edit repaints its line through the same cycle without trouble.
    typeText("q");
    window->paint();
    EXPECT_EQ(editor->dirtyFromLine, -1);
    EXPECT_FALSE(editor->fullRepaintPending);
}

// The main loop sleeps until the focused view's idle tick has work: a focused editor's next
// caret blink (every half period), and an edit's idle handler at its delay; an editor that is
// not focused and has no edit waiting needs no tick.
TEST_F(EditorWindow, TheIdleTickIsDueAtTheNextBlinkOrTheEditsIdleTime) {
    const int64_t half = TextEditor::caretBlinkMs / 2;
    const int64_t before = static_cast<int64_t>(Vx::Lang::Date::getMillis());
    const int64_t due = window->nextIdleTickMillis();
    const int64_t after = static_cast<int64_t>(Vx::Lang::Date::getMillis());
    EXPECT_EQ(due, editor->nextIdleTickMillis());
    EXPECT_GT(due, before);
    EXPECT_LE(due, after + half);
    EXPECT_EQ(due % half, 0);

    window->setKeyboardFocus(nullptr);
    EXPECT_EQ(window->nextIdleTickMillis(), -1);
    EXPECT_EQ(editor->nextIdleTickMillis(), -1);
    editor->idleDelayMs = 5;
    editor->insertChar('x');
    ASSERT_TRUE(editor->editPending);
    EXPECT_EQ(editor->nextIdleTickMillis(), editor->lastEditTimeMs + 5);
}

TEST_F(EditorWindow, AClickOnAShortLineBringsASidewaysScrolledViewBack) {
    std::string longLine(200, 'w');
    load(longLine + "\nab\n" + longLine, 0, 200);
    window->paint();
    ASSERT_GT(editor->scrollX, 0.0);
    const int lineHeight = static_cast<int>(editor->getLineHeight());
    // The press lands in the middle of the view, on the second line, far right of its end.
    Headless::click(*window, 160, lineHeight + lineHeight / 2);
    EXPECT_EQ(editor->getCursorLine(), 1);
    EXPECT_EQ(editor->getCursorCol(), 2);
    EXPECT_EQ(editor->scrollX, 0.0);
    // Dragging out to the long line's end follows the caret sideways again.
    Headless::pushButton(*window, true, 160, lineHeight + lineHeight / 2);
    Headless::pushMove(*window, 318, 2 * lineHeight + lineHeight / 2);
    Headless::drain(*window);
    Headless::pushMove(*window, 318, lineHeight / 2);
    Headless::pushButton(*window, false, 318, lineHeight / 2);
    Headless::drain(*window);
    EXPECT_EQ(editor->getCursorLine(), 0);
    EXPECT_GT(editor->scrollX, 0.0);
}
