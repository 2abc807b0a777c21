// Selection across stacked wrapped-text views inside a scroll view, driven through a window:
// a drag upwards across views, ordering of the parts, the gap rule and auto-scrolling, the
// copy of the text as it is, and a document of which only some parts are shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/TextSelectionDocument.h"
#include "toolkit/text/TextSelectionGroup.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

using namespace Vx;
using namespace Vx::Uix;
using Lang::String;

namespace {

struct Transcript {
    Ref<Window> window = VxTest::Headless::openWindow(300, 120);
    Ref<ScrollView> scroll = make<ScrollView>();
    Ref<VStack> stack;
    Ref<TextSelectionGroup> group = make<TextSelectionGroup>();
    std::vector<Ref<WrappedTextView>> views;
    explicit Transcript(int count, double spacing = 0) : stack(make<VStack>(spacing)) {
        window->font = Font::loadFont(VX_STR("DejaVu Sans"), 13);
        for (int i = 0; i < count; i++) {
            auto view = make<WrappedTextView>();
            view->setText(String::fromUtf8("line " + std::to_string(2 * i) + "\nline " +
                                           std::to_string(2 * i + 1)));
            view->selectionGroup = group.get();
            group->registerView(view);
            stack->addChild(view);
            views.push_back(view);
        }
        scroll->setChild(stack);
        group->scrollView = scroll;
        window->setRootView(scroll);
        window->layout();
    }
    ~Transcript() { window->close(); }
    Ref<Rectangle> rectOf(int i) { return views[i]->computeWindowRect(); }
};

}  // namespace

TEST(TextSelectionGroup, DragUpAcrossViewsOrdersTheParts) {
    Transcript t(2);
    Ref<Rectangle> second = t.rectOf(1), first = t.rectOf(0);
    double lineHeight = t.views[0]->fontHeight();
    // Press on the second view's second line, drag up to the first view's second line.
    t.window->onMouseEvent(MouseEventType::Move, 0, second->x + 30, second->y + lineHeight + 2);
    t.window->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, second->x + 30,
                           second->y + lineHeight + 2);
    EXPECT_TRUE(t.group->dragging);
    // The press is on "line 3", after the first line of "line 2\nline 3".
    int32_t pressCol = t.group->anchorOffset - 7;
    EXPECT_GT(pressCol, 0);
    t.window->onMouseEvent(MouseEventType::Move, 0, first->x + 20, first->y + lineHeight + 2);
    t.window->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, first->x + 20,
                           first->y + lineHeight + 2);
    EXPECT_FALSE(t.group->dragging);
    EXPECT_TRUE(t.group->hasSelection());
    EXPECT_FALSE(t.group->anchorIsStart());
    Ref<TextSelRange> top = t.group->rangeFor(t.views[0].get());
    Ref<TextSelRange> bottom = t.group->rangeFor(t.views[1].get());
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->startLine, 1);
    EXPECT_EQ(top->endLine, 1);
    EXPECT_EQ(top->endCol, 6);  // to the end of "line 1"
    EXPECT_EQ(bottom->startLine, 0);
    EXPECT_EQ(bottom->startCol, 0);
    EXPECT_EQ(bottom->endLine, 1);
    EXPECT_EQ(bottom->endCol, pressCol);
    EXPECT_EQ(t.group->paintedFrom, 0);
    EXPECT_EQ(t.group->paintedTo, 1);
}

TEST(TextSelectionGroup, PointsOutsideAndBetweenViews) {
    Transcript t(2, 10);
    Ref<Rectangle> first = t.rectOf(0), second = t.rectOf(1);
    t.group->beginAt(t.views[1].get(), 0, 2, t.window.get());
    // In the gap between the views the end does not move.
    EXPECT_FALSE(t.group->updateEndFromWindow(10, first->y + first->height + 4));
    // Above the first view: the first view, clamped to its first line.
    EXPECT_TRUE(t.group->updateEndFromWindow(10, first->y - 5));
    EXPECT_EQ(t.group->endPart, 0);
    EXPECT_LT(t.group->endOffset, 7) << "on the first line";
    EXPECT_TRUE(t.group->updateEndFromWindow(10, second->y + second->height + 500));
    EXPECT_EQ(t.group->endPart, 1);
    // A drag released where it started leaves no selection.
    t.group->beginAt(t.views[0].get(), 1, 3, t.window.get());
    t.group->finish();
    EXPECT_FALSE(t.group->hasSelection());
    EXPECT_FALSE(t.group->rangeFor(t.views[0].get()));
    // Registering a view twice lists it twice; its index is the later one.
    t.group->registerView(t.views[0]);
    EXPECT_EQ(t.views[0]->groupIndex, 2);
    EXPECT_EQ(t.group->views->getSize(), 3);
}

TEST(TextSelectionGroup, DraggingNearTheEdgeScrollsTheScrollView) {
    Transcript t(12);
    ASSERT_TRUE(t.scroll->needsScrollbar());
    t.scroll->scrollY = 100;
    t.scroll->clampScrollY();
    Ref<Rectangle> box = t.scroll->computeWindowRect();
    t.group->beginAt(t.views[8].get(), 0, 0, t.window.get());
    t.window->onMouseEvent(MouseEventType::Move, 0, 10, box->y + 25);
    EXPECT_DOUBLE_EQ(t.scroll->scrollY, 74);
    t.window->onMouseEvent(MouseEventType::Move, 0, 10, box->y + 26);
    EXPECT_DOUBLE_EQ(t.scroll->scrollY, 74);
    t.window->onMouseEvent(MouseEventType::Move, 0, 10, box->y + box->height - 20);
    EXPECT_DOUBLE_EQ(t.scroll->scrollY, 100);
    t.window->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 10, 10);
    EXPECT_FALSE(t.group->dragging);
    t.window->onMouseEvent(MouseEventType::Move, 0, 10, box->y + 5);
    EXPECT_DOUBLE_EQ(t.scroll->scrollY, 100);

    t.group->selectAll();
    EXPECT_EQ(t.group->anchorPart, 0);
    EXPECT_EQ(t.group->anchorOffset, 0);
    EXPECT_EQ(t.group->endPart, 11);
    EXPECT_EQ(t.group->endOffset, 15);  // "line 22\nline 23"
    t.group->reset();
    EXPECT_FALSE(t.group->hasSelection());
    EXPECT_EQ(t.group->views->getSize(), 0);
}

// A text its owner cut over several views copies back whole: each view names what lay
// between its text and the next one's.
TEST(TextSelectionGroup, ACopyJoinsTheViewsAsTheirOwnerCutThem) {
    Transcript t(4);
    const char* texts[] = {"one", "two", "three", "four"};
    t.views[0]->joinAfter = WrappedTextView::JOIN_SPACE;
    t.views[1]->joinAfter = WrappedTextView::JOIN_NONE;
    for (int i = 0; i < 4; i++) t.views[i]->setText(String::fromUtf8(texts[i]));
    t.window->layout();
    t.group->selectAll();
    t.group->copySelectionToClipboard(t.window.get());
    EXPECT_EQ(t.window->pasteFromClipboard()->toStdString(), "one twothree\nfour");
}

// The copy is the views' own text between the two ends: the runs of spaces a line shows as
// one and the indentation it leaves out are in it.
TEST(TextSelectionGroup, ACopyIsTheTextAsItIsBetweenTheEnds) {
    Transcript t(2);
    t.views[0]->setText(String::fromUtf8("    first   view  text"));
    t.views[1]->setText(String::fromUtf8("  second\n    view"));
    t.window->layout();
    t.group->beginAt(t.views[0].get(), 0, 0, t.window.get());
    EXPECT_TRUE(t.group->extendTo(t.views[1], 1, 2));
    t.group->finish();
    EXPECT_EQ(t.group->selectedText()->toStdString(), "    first   view  text\n  second\n    vi");
    t.group->copySelectionToClipboard(t.window.get());
    EXPECT_EQ(t.window->pasteFromClipboard()->toStdString(), "    first   view  text\n  second\n    vi");
}

// An owner that shows some parts of a longer text at a time: the selection is the text's, so
// select all copies every part, and a drag keeps its start when the view that showed it goes.
class FourParts : public TextSelectionDocument {
    VX_OBJECT(FourParts, "SelectionGroupTest.FourParts", TextSelectionDocument)
public:
    int32_t partCount() const override { return 4; }
    Ref<Lang::String> partText(int32_t part) const override { return String::fromUtf8(texts[part]); }
    int32_t joinAfter(int32_t part) const override { return joins[part]; }
    const char* texts[4] = {"alpha one", "beta  two", "gamma", "delta four"};
    int32_t joins[4] = {WrappedTextView::JOIN_SPACE, WrappedTextView::JOIN_NEWLINE, WrappedTextView::JOIN_NONE,
                        WrappedTextView::JOIN_NEWLINE};
};

TEST(TextSelectionGroup, ADocumentsSelectionOutlivesTheViewsThatShowedIt) {
    Transcript t(2);
    auto parts = make<FourParts>();
    t.group->document = parts;
    t.group->forgetViews();
    // Only the second and the third part are shown.
    for (int i = 0; i < 2; i++) {
        t.views[i]->setText(String::fromUtf8(parts->texts[i + 1]));
        t.group->registerView(t.views[i], i + 1);
    }
    t.window->layout();
    EXPECT_EQ(t.views[0]->groupIndex, 1);
    t.group->selectAll();
    t.group->copySelectionToClipboard(t.window.get());
    EXPECT_EQ(t.window->pasteFromClipboard()->toStdString(), "alpha one beta  two\ngammadelta four");
    Ref<TextSelRange> whole = t.group->rangeFor(t.views[1].get());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->endCol, 5);

    // From "two" of the second part; its view then shows the last part instead.
    t.group->beginAt(t.views[0].get(), 0, 5, t.window.get());
    t.group->forgetViews();
    t.views[0]->setText(String::fromUtf8(parts->texts[3]));
    t.group->registerView(t.views[0], 3);
    t.window->layout();
    EXPECT_TRUE(t.group->dragging);
    EXPECT_EQ(t.group->anchorPart, 1);
    EXPECT_TRUE(t.group->extendTo(t.views[0], 0, 5));
    EXPECT_EQ(t.group->selectedText()->toStdString(), "two\ngammadelta");
    Ref<TextSelRange> last = t.group->rangeFor(t.views[0].get());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->startCol, 0);
    EXPECT_EQ(last->endCol, 5);
    // A reset forgets the selection with the views.
    t.group->reset();
    EXPECT_FALSE(t.group->hasSelection());
}

TEST(ScrollViewInWindow, WindowListenerFollowsTheDragAndKeysScrollUnderThePointer) {
    Transcript t(12);
    ASSERT_TRUE(t.scroll->windowMouseListener);
    double ty = t.scroll->thumbY();
    double sx = t.scroll->width - 5;
    t.window->onMouseEvent(MouseEventType::Move, 0, sx, ty + 2);
    EXPECT_TRUE(t.scroll->thumbHovered);
    t.window->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, sx, ty + 2);
    EXPECT_TRUE(t.scroll->draggingThumb);
    // Outside the view to the left: the window-level listener keeps following.
    t.window->onMouseEvent(MouseEventType::Move, 0, -50, ty + 2 + 1000);
    EXPECT_DOUBLE_EQ(t.scroll->scrollY, t.scroll->maxScrollY());
    t.window->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, -50, 500);
    EXPECT_FALSE(t.scroll->draggingThumb);
    EXPECT_FALSE(t.scroll->thumbHovered);
    // Up with the pointer over the view and no focus inside: 40 pixels and consumed.
    double before = t.scroll->scrollY;
    t.window->onMouseEvent(MouseEventType::Move, 0, 20, 20);
    t.window->onKeyboardEvent(1, 0x4C, 0);
    EXPECT_DOUBLE_EQ(t.scroll->scrollY, before - 40);
    t.window->onMouseEvent(MouseEventType::Move, 0, 20, 500);
    EXPECT_FALSE(t.scroll->onKeyboardEvent(1, 0x4C, 0));
    // Detaching removes the listener from the window.
    t.window->setRootView(make<VStack>(0));
    EXPECT_FALSE(t.scroll->windowMouseListener);
}
