#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/text/TextTestSupport.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace {

using namespace VxTest::Text;
using Vx::make;
using Vx::Uix::KeyboardEventType;
using Vx::Uix::MouseButton;
using Vx::Uix::MouseEventType;
using Vx::Uix::WrappedTextView;
using Vx::Uix::Testing::RecordingGraphics;

constexpr int NL = WrappedTextView::JOIN_NEWLINE;
constexpr int SP = WrappedTextView::JOIN_SPACE;
constexpr int NO = WrappedTextView::JOIN_NONE;

std::vector<std::string> linesOf(const Ref<WrappedTextView::Lines>& lines) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < lines->getSize(); i++) out.push_back(text(lines->get(i)));
    return out;
}

std::vector<int> joinsOf(const Ref<WrappedTextView::Joins>& joins) {
    std::vector<int> out;
    for (int32_t i = 0; i < joins->getSize(); i++) out.push_back(joins->get(i));
    return out;
}

TEST(WrappedTextWrapping, ParagraphRules) {
    // Ten pixels per unit.
    struct Case {
        std::string paragraph;
        double width;
        std::vector<std::string> lines;
        std::vector<int> joins;
    };
    const Case cases[] = {
        {"ab cd", 50, {"ab cd"}, {NL}},                             // exactly as wide fits
        {"  ab   cd  ", 100, {"ab cd"}, {NL}},                      // runs of spaces go
        {"abc def", 50, {"abc", "def"}, {SP, NL}},
        {"abcdefghijkl xy", 50, {"abcde", "fghij", "kl xy"}, {NO, NO, NL}},
        {"ab", 5, {"a", "b"}, {NO, NL}},                            // each unit alone too wide
        {"   ", 50, {}, {}},
        {"a\tb c", 30, {"a\tb", "c"}, {SP, NL}},                    // a tab is no break
        {"ab" + emoji + "cd", 30, {"ab", emoji + "c", "d"}, {NO, NO, NL}},
        {emoji, 15, {emoji}, {NL}},                                 // the pair stays whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paragraph + " @ " + std::to_string(c.width));
        auto lines = make<WrappedTextView::Lines>();
        auto joins = make<WrappedTextView::Joins>();
        WrappedTextView::wrapParagraphWith(tenPerUnit, str(c.paragraph), lines, joins, c.width);
        EXPECT_EQ(linesOf(lines), c.lines);
        EXPECT_EQ(joinsOf(joins), c.joins);
    }
    // A paragraph of spaces leaves the earlier paragraph's last line ending it.
    auto lines = make<WrappedTextView::Lines>();
    auto joins = make<WrappedTextView::Joins>();
    WrappedTextView::wrapParagraphWith(tenPerUnit, str("abc def"), lines, joins, 50);
    WrappedTextView::wrapParagraphWith(tenPerUnit, str("    "), lines, joins, 50);
    EXPECT_EQ(joinsOf(joins), (std::vector<int>{SP, NL}));
}

// A word wider than the view splits into the longest runs that fit, each found in a few
// measures: the same lines as taking one character at a time, on words of characters of
// different widths (emoji among them) at many widths, in far fewer measures on a long word.
TEST(WrappedTextWrapping, LongWordsSplitAsCharacterByCharacter) {
    // Widths by character: letters 3 to 28 pixels, an emoji 40.
    auto widthOf = [](const Ref<String>& s) {
        double w = 0;
        for (int32_t i = 0; i < s->length(); i++) {
            const uint16_t u = s->unitAt(static_cast<uint32_t>(i));
            w += u >= 'a' && u <= 'z' ? 3 + (u - 'a') : Vx::Uix::TextUnits::isHighSurrogate(u) ? 40 : 0;
        }
        return w;
    };
    int64_t measured = 0;
    WrappedTextView::Measure measure = [&](const Ref<String>& s) {
        measured += s->length();
        return widthOf(s);
    };
    // The rule taken one character at a time.
    auto byCharacters = [&](const std::string& word, double maxWidth, std::vector<std::string>& out) {
        Ref<String> units = str(word);
        int32_t start = 0, end = 0;
        while (end < units->length()) {
            const int32_t next = Vx::Uix::TextUnits::nextBoundary(*units, end);
            if (widthOf(Vx::Uix::TextUnits::range(*units, start, next)) > maxWidth) {
                const int32_t cut = end > start ? end : next;
                out.push_back(text(Vx::Uix::TextUnits::range(*units, start, cut)));
                start = cut;
            }
            end = next;
        }
        return text(Vx::Uix::TextUnits::range(*units, start, end));
    };
    std::mt19937 random(7);
    for (int round = 0; round < 300; round++) {
        std::string word;
        const int n = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < n; i++) word += random() % 9 == 0 ? emoji : std::string(1, static_cast<char>('a' + random() % 26));
        const double maxWidth = 2 + static_cast<double>(random() % 120);
        SCOPED_TRACE(word + " @ " + std::to_string(maxWidth));
        std::vector<std::string> expected;
        const std::string rest = byCharacters(word, maxWidth, expected);
        auto lines = make<WrappedTextView::Lines>();
        auto joins = make<WrappedTextView::Joins>();
        EXPECT_EQ(text(WrappedTextView::splitLongWordWith(measure, str(word), lines, joins, maxWidth)), rest);
        EXPECT_EQ(linesOf(lines), expected);
        EXPECT_EQ(joinsOf(joins), std::vector<int>(expected.size(), NO));
    }
    // 100,000 letters a to z, about 190 to a line of 3,000 pixels: the runs measured add up to
    // a few times the word, where growing each line a character at a time measured each line
    // about 95 times over.
    std::string alphabet;
    while (alphabet.size() < 100000) alphabet += "abcdefghijklmnopqrstuvwxyz";
    measured = 0;
    auto lines = make<WrappedTextView::Lines>();
    auto joins = make<WrappedTextView::Joins>();
    WrappedTextView::splitLongWordWith(measure, str(alphabet.substr(0, 100000)), lines, joins, 3000);
    EXPECT_GT(lines->getSize(), 500);
    EXPECT_LT(measured, 16 * 100000);
}

class WrappedTextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window->setRootView(view);
        window->layout();
        cw = widthOf(*window, "a");
        ASSERT_GT(cw, 0);
    }
    // Lays the view out so that `units` monospaced units fit a line.
    void layoutFor(int units) { view->layout(0, 0, units * cw, 200); }
    void show(const std::string& s, int units) {
        view->setText(str(s));
        layoutFor(units);
    }
    bool mouse(int type, double x, double y) {
        return view->onMouseEvent(type, type == MouseEventType::Move ? MouseButton::None : MouseButton::Left,
                                  x, y);
    }

    OpenWindow window{400, 300};
    Ref<WrappedTextView> view = make<WrappedTextView>();
    double cw = 0;
};

TEST_F(WrappedTextViewTest, ParagraphsAndWidthsOfAnAttachedView) {
    struct Case {
        std::string text;
        int units;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\n\nb", 1, {"a", "", "b"}},
        {"a\n", 5, {"a", ""}},
        {"one\n   \ntwo", 10, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        show(c.text, c.units);
        EXPECT_EQ(linesOf(view->cachedLines), c.lines);
        EXPECT_EQ(joinsOf(view->joins), std::vector<int>(c.lines.size(), NL));
    }
    // No content width: the whole text on one line.
    show("a b\nc", 0);
    EXPECT_EQ(linesOf(view->cachedLines), std::vector<std::string>{"a b\nc"});

    // A detached view has one line holding the whole text.
    auto detached = make<WrappedTextView>();
    detached->setText(str("a b\nc"));
    detached->layout(0, 0, 100, 50);
    EXPECT_EQ(linesOf(detached->cachedLines), std::vector<std::string>{"a b\nc"});
    EXPECT_EQ(detached->minWidth(), 16);
    EXPECT_EQ(detached->minHeight(), 8);
}

// What a program printed: its CR LF and lone CR end lines, and no control character reaches
// the font (which would draw its missing-glyph box).
TEST_F(WrappedTextViewTest, ProgramOutputShowsItsLinesAndNoControlCharacter) {
    const std::string c1 = "\xC2\x85", e = "\xC3\xA9";
    struct Case {
        std::string text;
        std::string shown;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb", "a\nb", {"a", "b"}},
        {"c\rd", "c\nd", {"c", "d"}},
        {"port 1: Connection refused\r\r\n", "port 1: Connection refused\n\n", {"port 1:", "Connection", "refused", "", ""}},
        {"x\ty\x1B[0m\x07z\x7F" + c1 + e, "x y[0mz" + e, {"x y[0mz" + e}},
        {"plain " + e, "plain " + e, {"plain " + e}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        show(c.text, 12);
        EXPECT_EQ(text(view->text), c.shown);
        EXPECT_EQ(linesOf(view->cachedLines), c.lines);
        auto g = make<RecordingGraphics>();
        view->paint(*g);
        for (const std::string& drawn : g->drawnTexts())
            for (size_t i = 0; i < drawn.size(); i++) {
                auto byte = static_cast<uint8_t>(drawn[i]);
                EXPECT_FALSE(byte < 0x20 || byte == 0x7F || (byte == 0xC2 && static_cast<uint8_t>(drawn[i + 1]) < 0xA0))
                    << "drawn: " << drawn;
            }
    }
    // A text without one is held as it is, by the same object.
    Ref<Vx::Lang::String> plain = str("no controls here");
    EXPECT_EQ(WrappedTextView::shownText(plain).get(), plain.get());
}

TEST_F(WrappedTextViewTest, SetTextKeepsTheLinesOfAnEqualText) {
    show("some words", 20);
    Ref<WrappedTextView::Lines> lines = view->cachedLines;
    view->repaintRequested = false;
    view->setText(str("some words"));
    EXPECT_EQ(view->cachedLines.get(), lines.get());
    EXPECT_FALSE(view->repaintRequested);
    view->setText(nullptr);
    EXPECT_EQ(text(view->text), "");
    EXPECT_TRUE(view->repaintRequested);
    // Shown already, so the new text is wrapped at once at the width the view has.
    ASSERT_TRUE(view->cachedLines);
    EXPECT_EQ(view->wrapWidth, 20 * cw);
}

TEST_F(WrappedTextViewTest, AStackGivesItTheHeightOfAllItsLinesAlsoAfterATextChange) {
    auto column = make<Vx::Uix::VStack>(0.0);
    auto wrapped = make<WrappedTextView>();
    auto below = make<Vx::Uix::View>();
    column->addChild(wrapped);
    column->addChild(below);
    window->setRootView(column);
    wrapped->setText(str("not available in this build"));
    column->layout(0, 0, 12 * cw, 300);
    ASSERT_GT(wrapped->lineCount(), 1);
    EXPECT_DOUBLE_EQ(wrapped->height, wrapped->minHeight()) << "laid out once, every line counted";
    EXPECT_DOUBLE_EQ(below->y, wrapped->height);
    int32_t lines = wrapped->lineCount();
    window->dirtyTracking = true;
    wrapped->setText(str("not available in this build, nor in any other build yet"));
    EXPECT_GT(wrapped->lineCount(), lines);
    EXPECT_DOUBLE_EQ(wrapped->height, wrapped->minHeight());
    EXPECT_DOUBLE_EQ(below->y, wrapped->height);
}

TEST_F(WrappedTextViewTest, HitTestingGoesToTheNearestBoundary) {
    show("abc", 10);
    EXPECT_EQ(view->xToCol(0, cw * 1.5), 2) << "the exact middle goes right";
    EXPECT_EQ(view->xToCol(0, cw * 1.5 - 1), 1);
    EXPECT_EQ(view->xToCol(0, -4), 0);
    EXPECT_EQ(view->xToCol(0, 1000), 3);
    EXPECT_EQ(view->xToCol(5, 10), 0);
    EXPECT_EQ(view->yToLine(-50), 0);
    EXPECT_EQ(view->yToLine(5000), 0);

    // Columns never fall inside a surrogate pair.
    show("a" + emoji + "b", 10);
    for (double x = 0; x < 6 * cw; x += 0.5) EXPECT_NE(view->xToCol(0, x), 2) << x;
}

TEST_F(WrappedTextViewTest, CopiedTextRebuildsTheJoins) {
    show("one two three\nnext", 8);
    ASSERT_EQ(linesOf(view->cachedLines), (std::vector<std::string>{"one two", "three", "next"}));
    struct Case {
        int line1, col1, line2, col2;
        std::string expected;
    };
    const Case cases[] = {
        {0, 4, 1, 3, "two thr"},       // a soft wrap gives one space
        {1, 2, 2, 2, "ree\nne"},       // a paragraph end gives a line feed
        {1, 3, 0, 4, "two thr"},       // reversed ends
        {0, 1, 0, 3, "ne"},
        {0, 3, 0, 3, ""},
        {0, 0, 9, 9, "one two three\nnext"},  // an end past the lines ends with the text
        {7, 0, 9, 9, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(view->selectedTextForRange(c.line1, c.col1, c.line2, c.col2)), c.expected)
            << c.line1 << ":" << c.col1 << "-" << c.line2 << ":" << c.col2;
    }
    show("abcdefgh", 3);  // split word: nothing between the pieces
    EXPECT_EQ(text(view->selectedTextForRange(0, 1, 2, 1)), "bcdefg");

    // Ctrl+C copies the selection; Ctrl+A selects everything; both are always consumed.
    window->copyToClipboard(str("before"));
    EXPECT_TRUE(view->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 3));
    EXPECT_EQ(text(window->pasteFromClipboard()), "before") << "nothing selected";
    EXPECT_TRUE(view->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 1));
    EXPECT_TRUE(view->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 3));
    EXPECT_EQ(text(window->pasteFromClipboard()), "abcdefgh");
    EXPECT_FALSE(view->onKeyboardEvent(KeyboardEventType::KeyUp, 0, 3));
}

// Every position of the wrapped lines names an offset of the text and the offsets run in the
// lines' order; every offset is shown at the last position at or before it; and the text
// between two positions is the text's own, runs of spaces and indentation included.
TEST_F(WrappedTextViewTest, PositionsInTheLinesAreOffsetsOfTheText) {
    struct Case {
        std::string text;
        int units;
        // Two positions and the text's own stretch between them.
        int line1, col1, line2, col2;
        std::string between;
    };
    const Case cases[] = {
        {"one   two  three", 9, 0, 3, 1, 3, "   two  thr"},
        {"    indented\n  also\nflush", 20, 0, 0, 2, 0, "    indented\n  also\n"},
        {"    indented\n  also", 20, 0, 1, 1, 2, "ndented\n  al"},
        {"a\n   \n\nb   \n", 10, 0, 1, 2, 1, "\n   \n\nb"},
        {"abcdefghij  k", 4, 0, 2, 2, 1, "cdefghi"},
        {"x " + emoji + emoji + " y", 3, 0, 0, 1, 2, "x " + emoji},
        {"  lead and trail  ", 6, 0, 0, 2, 5, "  lead and trail"},
        {"a b\n  c", 0, 0, 1, 0, 7, " b\n  c"},  // no content width: one line, as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        show(c.text, c.units);
        const int32_t length = view->text->length();
        int32_t previous = -1;
        for (int32_t line = 0; line < view->lineCount(); line++) {
            const int32_t units = view->lineTextAt(line)->length();
            for (int32_t col = 0; col <= units; col++) {
                int32_t offset = view->offsetAt(line, col);
                EXPECT_GE(offset, previous) << line << ":" << col;
                EXPECT_LE(offset, length);
                previous = offset;
                int32_t backLine = -1, backCol = -1;
                view->positionOf(offset, backLine, backCol);
                EXPECT_EQ(view->offsetAt(backLine, backCol), offset) << line << ":" << col;
            }
        }
        for (int32_t offset = 0; offset <= length; offset++) {
            int32_t line = -1, col = -1;
            view->positionOf(offset, line, col);
            EXPECT_LE(view->offsetAt(line, col), offset) << offset;
        }
        int32_t from = view->offsetAt(c.line1, c.col1), to = view->offsetAt(c.line2, c.col2);
        EXPECT_EQ(text(view->text->substring(uint32_t(from), uint32_t(to - from))), c.between);
    }
}

TEST_F(WrappedTextViewTest, StaleSelectionsAreClampedWhenPaintedOrCopied) {
    show("first line here\nsecond " + emoji + emoji + " line", 40);
    view->selectAllLocal();
    view->anchorCol = 0;
    view->setText(str("x" + emoji));
    layoutFor(40);
    auto g = make<RecordingGraphics>();
    EXPECT_NO_THROW(view->paint(*g));
    EXPECT_EQ(text(view->getSelectedText()), "x" + emoji);
    // A column inside a pair, left from another text.
    view->anchorLine = 0;
    view->anchorCol = 0;
    view->endLine = 0;
    view->endCol = 2;
    EXPECT_NO_THROW(view->paint(*g));
    EXPECT_EQ(text(view->getSelectedText()), "x");
}

TEST_F(WrappedTextViewTest, PressAndReleaseWithoutMovementIsAClick) {
    show("some text", 20);
    int clicks = 0;
    bool answer = false;
    view->onClick = [&](const Ref<Vx::Uix::View>&) { return ++clicks, answer; };
    EXPECT_TRUE(mouse(MouseEventType::ButtonDown, 2, 2));
    EXPECT_EQ(window->getKeyboardFocus().get(), view.get());
    EXPECT_FALSE(mouse(MouseEventType::ButtonUp, 2, 2)) << "the handler's answer";
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(view->hasSelection());

    mouse(MouseEventType::ButtonDown, 2, 2);
    EXPECT_TRUE(mouse(MouseEventType::Move, 4 * cw + 1, 2));
    EXPECT_TRUE(mouse(MouseEventType::ButtonUp, 4 * cw + 1, 2));
    EXPECT_EQ(clicks, 1) << "a drag is no click";
    EXPECT_EQ(text(view->getSelectedText()), "some");
    // A new press starts a new, empty selection.
    mouse(MouseEventType::ButtonDown, 2, 2);
    EXPECT_FALSE(view->hasSelection());
    EXPECT_FALSE(mouse(MouseEventType::ButtonDown, -1, 2)) << "outside the box";
    view->selectable = false;
    EXPECT_FALSE(mouse(MouseEventType::ButtonUp, 2, 2));
}

TEST_F(WrappedTextViewTest, PaintHighlightsOnlySelectedCharacters) {
    show("abc\n\ndef", 10);
    view->anchorLine = 0;
    view->anchorCol = 1;
    view->endLine = 2;
    view->endCol = 2;
    auto g = make<RecordingGraphics>();
    view->paint(*g);
    auto fills = g->callsOf("fillRect");
    ASSERT_EQ(fills.size(), 3u) << "background, line 0 and line 2; not the empty line";
    EXPECT_EQ(fills[1].foregroundPen, view->selectionBackgroundPen);
    EXPECT_EQ(fills[1].args[0], cw);
    EXPECT_EQ(fills[1].args[2], 3 * cw);
    EXPECT_EQ(fills[2].args[0], 0);
    EXPECT_EQ(fills[2].args[2], 2 * cw);
    auto strings = g->callsOf("drawString");
    std::vector<std::string> texts;
    for (auto& s : strings) texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "bc", "", "de", "f"}));
    EXPECT_EQ(strings[1].foregroundPen, view->selectionTextPen);
    EXPECT_EQ(strings[1].backgroundPen, view->selectionBackgroundPen);
    EXPECT_EQ(strings[4].foregroundPen, view->textPen);

    // A transparent view fills only after its text or width changed since its last paint.
    auto clear = make<WrappedTextView>();
    clear->opaque = false;
    clear->setText(str("abc"));
    clear->layout(0, 0, 100, 20);
    auto h = make<RecordingGraphics>();
    clear->paint(*h);
    clear->paint(*h);
    EXPECT_EQ(h->count("fillRect"), 0u);
    clear->layout(0, 0, 120, 20);
    clear->paint(*h);
    EXPECT_EQ(h->count("fillRect"), 1u);
}

TEST_F(WrappedTextViewTest, PaintDrawsOnlyTheLinesTheClipShows) {
    std::string many;
    for (int i = 0; i < 200; i++) many += "l" + std::to_string(i) + "\n";
    show(many, 10);
    double pitch = view->fontHeight() + view->lineSpacing;
    auto drawn = [](RecordingGraphics& g) {
        std::vector<std::string> texts;
        for (auto& s : g.callsOf("drawString"))
            if (!s.text.empty()) texts.push_back(s.text);
        return texts;
    };
    auto whole = make<RecordingGraphics>();
    view->paint(*whole);
    EXPECT_EQ(drawn(*whole).size(), 200u) << "no clip: every line";
    // The view's top lies fifty lines above a clip ten lines high, as in a scrolled box.
    auto g = make<RecordingGraphics>();
    g->translate(0, -50 * pitch);
    Vx::Uix::ClipRect clip;
    clip.width = 1000;
    clip.height = 10 * pitch;
    clip.viewWidth = 1000;
    clip.viewHeight = 10 * pitch;
    g->pushClipRect(clip);
    view->paint(*g);
    std::vector<std::string> texts = drawn(*g);
    ASSERT_FALSE(texts.empty());
    // Every line the clip shows, and at most a line either side of it.
    for (int i = 50; i < 60; i++)
        EXPECT_NE(std::find(texts.begin(), texts.end(), "l" + std::to_string(i)), texts.end()) << i;
    EXPECT_LE(texts.size(), 12u);
    EXPECT_GE(std::stoi(texts.front().substr(1)), 49);
    EXPECT_LE(std::stoi(texts.back().substr(1)), 61);
}

}  // namespace
