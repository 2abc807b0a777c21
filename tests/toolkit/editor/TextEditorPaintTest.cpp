// The editor's painting, scrolling, scrollbar, mouse and search hits, on a recording Graphics
// and without a window (text measures 8 pixels a unit there, and so does the test font).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/editor/EditorTestSupport.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

using namespace Vx;
using namespace EditorTest;
using Vx::Uix::Font;
using Vx::Uix::MouseButton;
using Vx::Uix::MouseEventType;
using Vx::Uix::TextUnits;
using Vx::Uix::Testing::RecordingGraphics;

namespace {

std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += (i ? "\n" : "") + ("line" + std::to_string(i));
    return text;
}

// An editor of the given size whose line height is 8 + lineSpacing (no font, no window).
Ref<TextEditor> sized(Ref<TextEditor> editor, double width, double height, double lineSpacing = 0.0) {
    editor->width = width;
    editor->height = height;
    editor->lineSpacing = lineSpacing;
    return editor;
}

Ref<Font> monoFont() {
    auto font = Font::loadFont(str("DejaVu Sans Mono"), 13);
    EXPECT_TRUE(font && font->getHandle()) << "the test font is missing";
    return font;
}

// The fillRects made with `pen` as the foreground pen.
std::vector<std::vector<double>> fillsWithPen(const RecordingGraphics& g, uint8_t pen) {
    std::vector<std::vector<double>> out;
    for (const auto& c : g.callsOf("fillRect"))
        if (c.foregroundPen == pen) out.push_back(c.args);
    return out;
}

bool press(TextEditor& editor, double x, double y, int32_t button = MouseButton::Left) {
    return editor.onMouseEvent(MouseEventType::ButtonDown, button, x, y);
}

}  // namespace

TEST(TextEditorPaint, AFullPaintDrawsTheVisibleLinesOnly) {
    auto editor = make<HookEditor>();
    editor->setText(str(numberedLines(100)));
    sized(editor, 200, 80);
    editor->log.clear();
    auto g = make<RecordingGraphics>();
    editor->paint(*g);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; i++) expected.push_back("line" + std::to_string(i));
    EXPECT_EQ(g->drawnTexts(), expected);
    EXPECT_EQ(g->callsOf("drawString")[3].args, (std::vector<double>{0, 24}));
    EXPECT_EQ(editor->log.size(), 10u);
    // A paint with nothing recorded, as one the window starts, renders everything again.
    g->clear();
    editor->paint(*g);
    EXPECT_EQ(g->drawnTexts().size(), 10u);
}

TEST(TextEditorPaint, EditsRedrawTheirLinesAndBlitTheRest) {
    auto editor = sized(editorWith(numberedLines(100)), 200, 80);
    auto g = make<RecordingGraphics>();
    editor->paint(*g);

    editor->goToLineCol(3, 0, 0);
    editor->insertChar('x');
    g->clear();
    editor->paint(*g);
    EXPECT_EQ(g->drawnTexts(), std::vector<std::string>{"xline3"});
    EXPECT_EQ(g->count("scrollRect"), 0u);

    editor->goToLineCol(2, 1, 0);
    editor->insertNewLine();
    g->clear();
    editor->paint(*g);
    ASSERT_EQ(g->count("scrollRect"), 1u);
    EXPECT_EQ(g->callsOf("scrollRect")[0].args, (std::vector<double>{0, 24, 190, 56, 0, 8}));
    EXPECT_EQ(g->drawnTexts(), (std::vector<std::string>{"l", "ine2"}));

    // Two line breaks before one paint: no blit, every visible line.
    editor->insertNewLine();
    editor->insertNewLine();
    g->clear();
    editor->paint(*g);
    EXPECT_EQ(g->count("scrollRect"), 0u);
    EXPECT_EQ(g->drawnTexts().size(), 10u);

    // Joining lines moves the rest up and redraws from the joined line down.
    editor->goToLineCol(5, 0, 0);
    editor->backspace();
    g->clear();
    editor->paint(*g);
    ASSERT_EQ(g->count("scrollRect"), 1u);
    EXPECT_EQ(g->callsOf("scrollRect")[0].args, (std::vector<double>{0, 40, 190, 40, 0, -8}));
    EXPECT_EQ(g->drawnTexts().size(), 6u);

    // A caret move repaints the lines between the old and the new caret line.
    editor->goToLineCol(1, 0, 0);
    g->clear();
    editor->paint(*g);
    editor->moveCursorDown();
    editor->moveCursorDown();
    g->clear();
    editor->paint(*g);
    EXPECT_EQ(g->drawnTexts().size(), 3u);
}

TEST(TextEditorPaint, SelectionBandsCoverTextAndTabsOnly) {
    // A tab inside the selection fills exactly its own cell; outside a band it fills nothing.
    auto editor = sized(editorWith("a\tb"), 200, 80);
    auto g = make<RecordingGraphics>();
    editor->paint(*g);
    EXPECT_TRUE(fillsWithPen(*g, editor->selectionPen).empty());
    EXPECT_EQ(g->callsOf("drawString")[1].args, (std::vector<double>{40, 0}));

    editor->selectAll();
    g->clear();
    editor->paint(*g);
    auto fills = fillsWithPen(*g, editor->selectionPen);
    EXPECT_EQ(fills, (std::vector<std::vector<double>>{{0, 0, 47, 7}, {8, 0, 39, 7}}));

    // Across lines: nothing past a line's end, nothing on an empty line or on a line where the
    // selection starts at the very end.
    editor = sized(editorWith("abc\n\nxy\nq", 3, 1), 200, 80);
    editor->selAnchorLine = 0;
    editor->selAnchorCol = 3;
    editor->scrollLine = 0;
    g->clear();
    editor->paint(*g);
    fills = fillsWithPen(*g, editor->selectionPen);
    EXPECT_EQ(fills, (std::vector<std::vector<double>>{{0, 16, 15, 23}, {0, 24, 7, 31}}));
}

TEST(TextEditorPaint, LongRunsAreCutToTheViewport) {
    auto editor = sized(editorWith(std::string(1000, 'x')), 200, 80);
    editor->font = monoFont();
    auto g = make<RecordingGraphics>();
    editor->paint(*g);
    ASSERT_EQ(g->drawnTexts().size(), 1u);
    EXPECT_EQ(g->drawnTexts()[0].size(), 1000u);

    std::string longLine;
    for (int i = 0; i < 1001; i++) longLine += static_cast<char>('a' + i % 26);
    editor->setText(str(longLine));
    g->clear();
    editor->paint(*g);
    EXPECT_EQ(g->drawnTexts(), std::vector<std::string>{longLine.substr(0, 27)});

    editor->scrollX = 80;
    editor->forceFullRepaint();
    g->clear();
    editor->paint(*g);
    EXPECT_EQ(g->drawnTexts(), std::vector<std::string>{longLine.substr(10, 27)});
    EXPECT_EQ(g->callsOf("drawString")[0].args, (std::vector<double>{0, 0}));
}

TEST(TextEditorPaint, CaretRepaintRequestsAStripAroundTheCaret) {
    auto editor = sized(editorWith("abcdef\nxyz", 0, 3), 200, 80);
    editor->font = monoFont();
    const double lh = editor->getLineHeight();
    // As after a paint: a view that still waits to repaint whole takes no strip.
    auto painted = [&] {
        editor->beginPaintCycle();
        editor->markAsPainted();
    };
    editor->requestCaretLineRepaint();
    EXPECT_FALSE(editor->hasDirtyRects());
    painted();
    editor->requestCaretLineRepaint();
    ASSERT_TRUE(editor->hasDirtyRects());
    auto rect = editor->getDirtyRects()->get(0);
    EXPECT_EQ(rect->x, 22);
    EXPECT_EQ(rect->width, 6);
    EXPECT_EQ(rect->height, lh + 2);

    // In column 0 with the text scrolled, the whole width of the strip.
    editor->goToLineCol(1, 0, 0);
    editor->scrollX = 30;
    painted();
    editor->requestCaretLineRepaint();
    EXPECT_EQ(editor->getDirtyRects()->get(0)->width, 200);
    // A caret line above the first visible line asks for nothing.
    painted();
    editor->scrollLine = 2;
    editor->requestCaretLineRepaint();
    EXPECT_FALSE(editor->hasDirtyRects());
}

TEST(TextEditorPaint, AnEmojiLinePaintsWhateverTheCaretAndAnchor) {
    const std::string text = "a\xF0\x9F\x98\x80\tb\xF0\x9F\x98\x80";
    auto editor = sized(editorWith(text + "\n" + std::string(1200, 'y') + "\xF0\x9F\x98\x80z"), 200, 80);
    editor->font = monoFont();
    editor->highlightText = str("\xF0\x9F\x98\x80");
    // Positions between the halves of a pair, as a host might set them.
    editor->cursorCol = 2;
    editor->selAnchorLine = 1;
    editor->selAnchorCol = 1201;
    for (double scroll : {0.0, 9600.0, 9604.0}) {
        editor->scrollX = scroll;
        editor->forceFullRepaint();
        auto g = make<RecordingGraphics>();
        EXPECT_NO_THROW(editor->paint(*g)) << scroll;
    }
}

TEST(TextEditorScroll, ScrollbarGeometry) {
    struct Case {
        int lines;
        double height;
        int32_t scrollLine;
        int32_t visible, maxScroll;
        double thumbHeight, thumbY;
    };
    const std::vector<Case> cases = {
        {40, 289, 0, 17, 23, 122, 0},
        {40, 289, 23, 17, 23, 122, 167},
        {10000, 289, 0, 17, 9983, 16, 0},
        {40, 5, 0, 1, 39, 5, 0},
    };
    for (const Case& c : cases) {
        auto editor = sized(editorWith(numberedLines(c.lines)), 100, c.height, 9);
        editor->scrollLine = c.scrollLine;
        EXPECT_EQ(editor->visibleLineCount(), c.visible) << c.lines << "/" << c.height;
        EXPECT_EQ(editor->maxScrollLine(), c.maxScroll);
        EXPECT_TRUE(editor->needsScrollbar());
        EXPECT_EQ(editor->thumbHeight(), c.thumbHeight);
        EXPECT_EQ(editor->thumbY(), c.thumbY);
        EXPECT_EQ(editor->viewportWidth(), 90);
    }
    auto editor = sized(editorWith("one\ntwo"), 100, 289, 9);
    EXPECT_FALSE(editor->needsScrollbar());
    EXPECT_EQ(editor->viewportWidth(), 100);
}

TEST(TextEditorScroll, WheelFractionAndTheScrollHandler) {
    auto editor = sized(editorWith(numberedLines(40)), 100, 289, 9);
    std::vector<int32_t> reported;
    editor->scrollHandler = [&](int32_t line) { reported.push_back(line); };
    auto g = make<RecordingGraphics>();
    editor->paint(*g);
    EXPECT_FALSE(editor->onMouseWheel(1, 150, 10));
    EXPECT_TRUE(editor->onMouseWheel(1, 10, 10));
    EXPECT_EQ(editor->getScrollLine(), 3);
    EXPECT_TRUE(editor->onMouseWheel(2, 10, 10));
    editor->paint(*g);
    EXPECT_EQ(reported, (std::vector<int32_t>{0, 9}));
    editor->scrollLine = editor->maxScrollLine();
    editor->fullRepaintPending = false;
    EXPECT_TRUE(editor->onMouseWheel(1, 10, 10));
    EXPECT_FALSE(editor->fullRepaintPending);

    editor = sized(editorWith(numberedLines(100)), 100, 340, 9);
    reported.clear();
    editor->scrollHandler = [&](int32_t line) { reported.push_back(line); };
    editor->scrollToFraction(0.5);
    EXPECT_EQ(editor->getScrollLine(), 40);
    EXPECT_EQ(editor->getScrollFraction(), 0.5);
    editor->paint(*g);
    EXPECT_TRUE(reported.empty());
}

TEST(TextEditorScroll, CursorVisibilityScrollsJustEnough) {
    auto editor = sized(editorWith(std::string(100, 'x') + "\nshort"), 400, 80);
    editor->font = monoFont();
    editor->goToLineCol(0, 62, 0);  // x 496
    EXPECT_EQ(editor->scrollX, 496 + 16 - 400);
    editor->goToLineCol(0, 0, 0);
    EXPECT_EQ(editor->scrollX, 0);
    // No margin in a viewport of 32 pixels or less.
    editor->width = 30;
    editor->goToLineCol(0, 10, 0);
    EXPECT_EQ(editor->scrollX, 80 - 30);
    // Vertically the caret line becomes the last visible line, or the first.
    editor = sized(editorWith(numberedLines(50)), 100, 80);
    editor->goToLineCol(30, 0, 0);
    EXPECT_EQ(editor->getScrollLine(), 30 - 10 + 1);
    editor->goToLineCol(5, 0, 0);
    EXPECT_EQ(editor->getScrollLine(), 5);
}

TEST(TextEditorMouse, PressesPlaceTheCaretOnCharacterHalves) {
    auto editor = sized(editorWith("abcdef\nxy\nlast"), 300, 200);
    editor->font = monoFont();
    const double lh = editor->getLineHeight();
    struct Case {
        double x, y;
        int32_t line, col;
    };
    const std::vector<Case> cases = {
        {2 * 8 + 3, 1, 0, 2}, {2 * 8 + 5, 1, 0, 3}, {250, lh + 1, 1, 2},
        {11, 190, 2, 1},      {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(press(*editor, c.x, c.y));
        EXPECT_EQ(editor->getCursorLine(), c.line) << c.x << "," << c.y;
        EXPECT_EQ(editor->getCursorCol(), c.col) << c.x << "," << c.y;
        editor->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, c.x, c.y);
        EXPECT_EQ(editor->selAnchorLine, -1);
    }

    // A click never lands between the halves of a pair.
    editor->setText(str("a\xF0\x9F\x98\x80" "b"));
    for (double x = 0; x < 40; x += 0.5) {
        press(*editor, x, 1);
        EXPECT_TRUE(TextUnits::isBoundary(*editor->currentLine(), editor->getCursorCol())) << x;
    }
}

TEST(TextEditorMouse, DragSelectsAndPressesRepaintAsNeeded) {
    auto editor = sized(editorWith("abcdef\nxyz\nlast"), 300, 200);
    editor->font = monoFont();
    const double lh = editor->getLineHeight();
    press(*editor, 8, 1);
    editor->onMouseEvent(MouseEventType::Move, MouseButton::None, 8 * 3, lh + 1);
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "bcdef\nxyz");
    EXPECT_TRUE(editor->fullRepaintPending);
    // Outside the editor the drag changes nothing.
    editor->onMouseEvent(MouseEventType::Move, MouseButton::None, 400, 2 * lh + 1);
    EXPECT_EQ(editor->getCursorLine(), 1);
    editor->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 8 * 3, lh + 1);
    EXPECT_TRUE(editor->hasSelection());

    // With a selection a press repaints everything; without one only the lines in between.
    editor->forceFullRepaint();
    editor->fullRepaintPending = false;
    press(*editor, 0, 2 * lh + 1);
    EXPECT_TRUE(editor->fullRepaintPending);
    editor->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 0, 2 * lh + 1);
    editor->forceFullRepaint();
    editor->fullRepaintPending = false;
    press(*editor, 0, 1);
    EXPECT_FALSE(editor->fullRepaintPending);
    EXPECT_EQ(editor->dirtyFromLine, 0);
    EXPECT_EQ(editor->dirtyToLine, 2);
}

TEST(TextEditorMouse, ThumbDragAndTrackPresses) {
    auto editor = sized(editorWith(numberedLines(40)), 100, 289, 9);
    EXPECT_TRUE(press(*editor, 95, 5));
    EXPECT_TRUE(editor->thumbDragging);
    editor->onMouseEvent(MouseEventType::Move, MouseButton::None, 95, 15);
    EXPECT_EQ(editor->getScrollLine(), 1);
    editor->onMouseEvent(MouseEventType::Move, MouseButton::None, 300, 172);
    EXPECT_EQ(editor->getScrollLine(), 23);
    editor->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 95, 172);
    EXPECT_FALSE(editor->thumbDragging);

    editor->scrollLine = 0;
    EXPECT_TRUE(press(*editor, 95, 200));
    EXPECT_EQ(editor->getScrollLine(), 17);
    EXPECT_TRUE(press(*editor, 95, 280));
    EXPECT_EQ(editor->getScrollLine(), 23);
    EXPECT_TRUE(press(*editor, 95, 10));
    EXPECT_EQ(editor->getScrollLine(), 6);
    EXPECT_FALSE(press(*editor, 95, 200, MouseButton::Right));

    // Hovering the thumb shows it active until the pointer leaves.
    editor->onMouseEvent(MouseEventType::Move, MouseButton::None, 95, editor->thumbY() + 2);
    EXPECT_TRUE(editor->thumbHovered);
    editor->onMouseExit();
    EXPECT_FALSE(editor->thumbHovered);

    for (auto [lines, height] : {std::pair{0, 17.0}, {1, 17.0}, {5, 85.0}}) {
        editor->minVisibleLines = lines;
        EXPECT_EQ(editor->minHeight(), height) << lines;
    }
}

// colForPixelX searches instead of walking every prefix; it must give the walk's answer: the
// first character whose middle lies right of the point, the line's length past the end.
TEST(TextEditorMouse, ColumnSearchAgreesWithTheLinearWalk) {
    auto editor = make<TextEditor>();
    editor->font = Font::loadFont(str("DejaVu Sans"), 13);
    ASSERT_TRUE(editor->font->getHandle());
    // The walk over every character, with each prefix measured once per line.
    auto check = [&](const std::string& line, double step) {
        Ref<String> text = str(line);
        std::vector<int32_t> starts;
        std::vector<double> ends;  // the width up to the end of each character
        for (int32_t c = 0; c < text->length(); c = TextUnits::nextBoundary(*text, c)) {
            starts.push_back(c);
            ends.push_back(editor->measureLineWidthF(editor->font, TextUnits::prefix(*text, TextUnits::nextBoundary(*text, c))));
        }
        const double total = ends.empty() ? 0 : ends.back();
        for (double px = -3; px < total + 12; px += step) {
            int32_t expected = px <= 0 ? 0 : text->length();
            for (size_t k = 0; px > 0 && k < starts.size(); k++)
                if (px < ((k ? ends[k - 1] : 0.0) + ends[k]) / 2) {
                    expected = starts[k];
                    break;
                }
            ASSERT_EQ(editor->colForPixelX(text, px), expected) << line.substr(0, 40) << " at " << px;
        }
    };
    for (const std::string line : {"iiiiWWWWmmmm....", "Hello, wide World!", "tab\there\tand\tthere",
                                   "a\xF0\x9F\x98\x80 b\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "c", "x",
                                   "caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9"})
        check(line, 0.75);
    // A long line of mixed widths.
    std::string longLine;
    for (int i = 0; i < 700; i++) longLine += i % 100 == 99 ? '\t' : "iW m."[i % 5];
    check(longLine, 53.0);
}

TEST(TextEditorSearchHits, OccurrencesDoNotOverlap) {
    auto editor = make<TextEditor>();
    editor->highlightText = str("aa");
    editor->beginSearchHits(str("aaaa"), 0);
    EXPECT_EQ(std::vector<int32_t>(editor->lineHitCols->begin(), editor->lineHitCols->end()), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(editor->searchHitKindAt(1), 1);
    EXPECT_EQ(editor->searchHitKindAt(3), 1);
    EXPECT_EQ(editor->searchHitKindAt(4), 0);
    // A find result where the scan found no start is drawn as an ordinary occurrence.
    editor->findLine = 0;
    editor->findCol = 1;
    EXPECT_EQ(editor->searchHitKindAt(1), 1);
    editor->findCol = 2;
    EXPECT_EQ(editor->searchHitKindAt(3), 2);
    editor->beginSearchHits(str("a"), 0);
    EXPECT_FALSE(editor->hasSearchHits());

    // A band over a tab is the tab's full width; a band from the line's end is nothing.
    editor->highlightText = str("\tb");
    editor->findLine = -1;
    auto g = make<RecordingGraphics>();
    editor->beginSearchHits(str("a\tb"), 0);
    editor->fillSearchHits(*g, str("a\tb"), 0, 0, 7);
    EXPECT_EQ(fillsWithPen(*g, editor->searchHitPen), (std::vector<std::vector<double>>{{8, 0, 47, 7}}));
    g->clear();
    editor->fillColRange(*g, str("ab"), 2, 4, 5, 0, 0, 7);
    EXPECT_EQ(g->count("fillRect"), 0u);

    editor->highlightText = String::empty();
    editor->repaintRequested = false;
    editor->clearSearchHighlight();
    EXPECT_FALSE(editor->repaintRequested);
}
