// The scroll view: offset clamping, the width decision, thumb geometry and drags with 64-bit
// arithmetic, track paging, the wheel, and the shifted paint of the child.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/controls/FixedView.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/controls/VStack.h"

using namespace Vx;
using namespace Vx::Uix;
using VxTest::FixedView;

namespace {

Ref<ScrollView> scrollOver(double content, double viewHeight, Ref<FixedView>* childOut = nullptr) {
    auto view = make<ScrollView>();
    auto child = make<FixedView>(50, content);
    view->setChild(child);
    view->layout(0, 0, 200, viewHeight);
    if (childOut) *childOut = child;
    return view;
}

// A paragraph of `characters` cells of 8 x 10 pixels wrapped at its width: its height depends
// on the width it was given, as a wrapped text's does. It counts its layouts.
class Paragraph : public View {
    VX_OBJECT(Paragraph, "ScrollViewTest.Paragraph", View)
public:
    explicit Paragraph(int characters) : characters_(characters) {}
    double minHeight() override {
        const double perLine = std::max(1.0, std::floor(width / 8));
        return 10 * std::ceil(characters_ / perLine);
    }
    void layout(double newX, double newY, double newWidth, double newHeight) override {
        View::layout(newX, newY, newWidth, newHeight);
        layouts++;
    }
    int layouts = 0;

private:
    int characters_;
};

// Scroll views nested `depth` deep, each holding a paragraph of its own above the next one,
// which takes the room left; the innermost holds only its paragraph.
struct Nest {
    std::vector<Ref<ScrollView>> scrolls;
    std::vector<Ref<Paragraph>> paragraphs;
};

Nest nest(const std::vector<int>& characters) {
    Nest out;
    Ref<View> inner;
    for (size_t k = characters.size(); k > 0; k--) {
        auto scroll = make<ScrollView>();
        auto paragraph = make<Paragraph>(characters[k - 1]);
        if (inner) {
            auto stack = make<VStack>(4.0);
            stack->addChild(paragraph);
            inner->growY = 1;
            stack->addChild(inner);
            scroll->setChild(stack);
        } else {
            scroll->setChild(paragraph);
        }
        out.scrolls.insert(out.scrolls.begin(), scroll);
        out.paragraphs.insert(out.paragraphs.begin(), paragraph);
        inner = scroll;
    }
    return out;
}

}  // namespace

TEST(ScrollViewGeometry, ThumbLengthAndPosition) {
    struct Case {
        double content, view, scroll;
        double thumb, thumbY, maxScroll;
    };
    const std::vector<Case> cases = {
        {1000, 100, 450, 16, 42, 900},
        {150, 100, 0, 66, 0, 50},
        {150, 100, 50, 66, 34, 50},
        {300, 12, 100, 12, 0, 288},
        // Tall content: scrollY × track needs more than 32 bits.
        {4000000, 800, 3999200, 16, 784, 3999200},
        {4000000, 800, 2000000, 16, 392, 3999200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " in " << c.view << " at " << c.scroll);
        auto view = scrollOver(c.content, c.view);
        view->scrollY = c.scroll;
        view->clampScrollY();
        EXPECT_DOUBLE_EQ(view->maxScrollY(), c.maxScroll);
        EXPECT_DOUBLE_EQ(view->thumbHeight(), c.thumb);
        EXPECT_DOUBLE_EQ(view->thumbY(), c.thumbY);
    }
    auto empty = make<ScrollView>();
    empty->layout(0, 0, 100, 100);
    EXPECT_DOUBLE_EQ(empty->thumbHeight(), 16);
    EXPECT_FALSE(empty->needsScrollbar());
    EXPECT_FALSE(empty->notifyScrollOffset());
    EXPECT_DOUBLE_EQ(empty->lastNotifiedScrollY, -1.0);
}

TEST(ScrollViewGeometry, ChildWidthLeavesRoomForTheBarOnlyWhenNeeded) {
    Ref<FixedView> child;
    auto fits = scrollOver(100, 100, &child);
    EXPECT_FALSE(fits->needsScrollbar());
    EXPECT_DOUBLE_EQ(child->width, 200);
    EXPECT_DOUBLE_EQ(fits->maxScrollY(), 0);

    auto tall = scrollOver(300, 100, &child);
    EXPECT_TRUE(tall->narrowedForScrollbar);
    EXPECT_DOUBLE_EQ(child->width, 190);
    EXPECT_DOUBLE_EQ(child->height, 300);
    // Shrinking the content below the view brings the full width back.
    child->setMin(50, 80);
    tall->layout(0, 0, 200, 100);
    EXPECT_FALSE(tall->narrowedForScrollbar);
    EXPECT_DOUBLE_EQ(child->width, 200);
    EXPECT_DOUBLE_EQ(child->height, 100);  // never shorter than the viewport
}

TEST(ScrollViewScrolling, ClampsStickyBottomAndProgrammaticScrolls) {
    Ref<FixedView> child;
    auto view = scrollOver(100, 100, &child);
    EXPECT_FALSE(view->scrollByPixels(20));
    EXPECT_DOUBLE_EQ(view->scrollY, 0);
    view->scrollY = 30;
    EXPECT_TRUE(view->adjustScrollY(0));  // clamped back to 0: a change
    EXPECT_DOUBLE_EQ(view->scrollY, 0);

    child->setMin(50, 500);
    view->stickToBottom = true;
    view->layout(0, 0, 200, 100);
    EXPECT_DOUBLE_EQ(view->scrollY, 400);
    child->setMin(50, 700);
    view->layout(0, 0, 200, 100);
    EXPECT_DOUBLE_EQ(view->scrollY, 600);
    EXPECT_TRUE(view->scrollByPixels(-50));
    EXPECT_FALSE(view->atBottom);
    child->setMin(50, 800);
    view->layout(0, 0, 200, 100);
    EXPECT_DOUBLE_EQ(view->scrollY, 550);
    view->scrollToBottomNow();
    EXPECT_DOUBLE_EQ(view->scrollY, 700);
    view->scrollY = -5;
    view->clampScrollY();
    EXPECT_DOUBLE_EQ(view->scrollY, 0);
}

TEST(ScrollViewInput, TrackPagingWheelAndTopNotice) {
    auto view = scrollOver(1000, 100);
    int topReached = 0;
    view->onTopReached = [&] { topReached++; };
    view->scrollY = 30;
    // Above the thumb (thumbY at 30 × 84 / 900 = 2): one page up, to 0.
    EXPECT_TRUE(view->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 195, 1));
    EXPECT_DOUBLE_EQ(view->scrollY, 0);
    EXPECT_EQ(topReached, 1);
    // Other buttons and releases on the strip are not consumed.
    EXPECT_FALSE(view->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Right, 195, 90));
    EXPECT_FALSE(view->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 195, 90));
    view->scrollY = 850;
    EXPECT_TRUE(view->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 195, 97));
    EXPECT_DOUBLE_EQ(view->scrollY, 900);
    EXPECT_EQ(topReached, 1);

    view->scrollY = 100;
    EXPECT_TRUE(view->onMouseWheel(2, 50, 50));
    EXPECT_DOUBLE_EQ(view->scrollY, 160);
    EXPECT_TRUE(view->onMouseWheel(0.5, 50, 50));  // a fraction scrolls 0 but is consumed
    EXPECT_DOUBLE_EQ(view->scrollY, 160);
    EXPECT_TRUE(view->onMouseWheel(-100, 50, 50));
    EXPECT_DOUBLE_EQ(view->scrollY, 0);
    EXPECT_EQ(topReached, 2);
    EXPECT_FALSE(view->onMouseWheel(1, 500, 50));

    auto fits = scrollOver(50, 100);
    EXPECT_FALSE(fits->onMouseWheel(1, 10, 10));
}

TEST(ScrollViewInput, ThumbDragFollowsThePointer) {
    struct Case {
        double content, view, start, travel, want;
    };
    const std::vector<Case> cases = {
        {1000, 100, 0, 20, 214},
        {1000, 100, 100.7, 20, 314},
        // 4,000,000-pixel content: range × travel needs more than 32 bits.
        {4000000, 800, 0, 700, 3570714},
        {4000000, 800, 0, 5000, 3999200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " drag " << c.travel);
        auto view = scrollOver(c.content, c.view);
        view->scrollY = c.start;
        double ty = view->thumbY();
        ASSERT_TRUE(view->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 195, ty + 1));
        EXPECT_TRUE(view->draggingThumb);
        // Not attached: the view follows the drag from the moves it receives.
        EXPECT_TRUE(view->onMouseEvent(MouseEventType::Move, 0, 195, ty + 1 + c.travel));
        EXPECT_DOUBLE_EQ(view->scrollY, c.want);
        EXPECT_TRUE(view->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 0, 0));
        EXPECT_FALSE(view->draggingThumb);
    }
}

TEST(ScrollViewPaint, ChildIsShiftedOnlyDuringItsPaint) {
    Ref<FixedView> child;
    auto view = scrollOver(500, 100, &child);
    view->fillBackground = true;
    view->scrollY = 120;
    int scrolled = 0;
    view->onScroll = [&] { scrolled++; };
    Testing::RecordingGraphics g;
    ClipRect all;
    all.width = 1000;
    all.height = 1000;
    all.viewWidth = 1000;
    all.viewHeight = 1000;
    g.pushClipRect(all);
    g.requestRepaintAll();
    view->paintAll(g);
    EXPECT_EQ(scrolled, 1);
    EXPECT_DOUBLE_EQ(view->lastNotifiedScrollY, 120);
    EXPECT_DOUBLE_EQ(child->y, 0);
    EXPECT_FALSE(view->childShifted);
    EXPECT_DOUBLE_EQ(view->childScrollY(), 120);
    // The viewport fill leaves the strip; the strip and thumb are drawn after the content.
    auto fills = g.callsOf("fillRect");
    ASSERT_GE(fills.size(), 3u);
    EXPECT_EQ(fills[0].args, (std::vector<double>{0, 0, 189, 99}));
    EXPECT_EQ(fills[fills.size() - 2].args, (std::vector<double>{190, 0, 199, 99}));
    double ty = view->thumbY();
    EXPECT_EQ(fills.back().args, (std::vector<double>{191, ty, 198, ty + view->thumbHeight() - 1}));
    EXPECT_DOUBLE_EQ(g.getTranslateX(), 0);
    // A second pass without changes notifies nothing.
    view->paintAll(g);
    EXPECT_EQ(scrolled, 1);
}

TEST(ScrollViewChild, ReplacingDetachesTheOldChildAndFrameQueriesStayInTheViewport) {
    auto view = make<ScrollView>();
    auto first = make<FixedView>(10, 10);
    view->setChild(first);
    EXPECT_EQ(first->parentView, view.get());
    view->setChild(nullptr);
    EXPECT_EQ(first->parentView, nullptr);
    EXPECT_FALSE(view->getChild());

    auto tall = scrollOver(500, 100);
    auto inStrip = tall->toChildFrame(make<Rectangle>(192, 10, 5, 5));
    EXPECT_DOUBLE_EQ(inStrip->width, 0);
    EXPECT_DOUBLE_EQ(inStrip->height, 0);
    auto part = tall->toChildFrame(make<Rectangle>(180, -10, 50, 30));
    EXPECT_DOUBLE_EQ(part->x, 180);
    EXPECT_DOUBLE_EQ(part->y, 0);
    EXPECT_DOUBLE_EQ(part->width, 10);
    EXPECT_DOUBLE_EQ(part->height, 20);
}

// Nested scroll views get the sizes they always got, and the content of each is laid out a
// few times whatever the depth, where each level used to lay out the next two or three times.
TEST(ScrollViewGeometry, NestedScrollViewsKeepTheirSizesAndCostLayoutsLinearInTheDepth) {
    struct Box {
        bool narrowed;
        double width, height, childWidth, childHeight, paragraphHeight;
    };
    // Paragraphs that make one level scroll, with a level inside it left no room.
    Nest n = nest({300, 10, 200, 40, 5, 60, 3000, 1});
    struct Pass {
        double width, height;
        std::vector<Box> boxes;
    };
    const Pass passes[] = {
        {200, 800, {{false, 200, 800, 200, 800, 120}, {false, 200, 676, 200, 676, 10}, {false, 200, 662, 200, 662, 80},
                    {false, 200, 578, 200, 578, 20}, {false, 200, 554, 200, 554, 10}, {false, 200, 540, 200, 540, 30},
                    {true, 200, 506, 190, 1314, 1310}, {true, 190, 0, 180, 10, 10}}},
        // Laid out again narrower, starting from the decisions of the first layout.
        {160, 700, {{false, 160, 700, 160, 700, 150}, {false, 160, 546, 160, 546, 10}, {false, 160, 532, 160, 532, 100},
                    {false, 160, 428, 160, 428, 20}, {false, 160, 404, 160, 404, 10}, {false, 160, 390, 160, 390, 30},
                    {true, 160, 356, 150, 1674, 1670}, {true, 150, 0, 140, 10, 10}}},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(testing::Message() << pass.width << " x " << pass.height);
        n.scrolls[0]->layout(0, 0, pass.width, pass.height);
        for (size_t k = 0; k < n.scrolls.size(); k++) {
            SCOPED_TRACE(testing::Message() << "level " << k);
            const Ref<ScrollView>& s = n.scrolls[k];
            const Box& b = pass.boxes[k];
            EXPECT_EQ(s->narrowedForScrollbar, b.narrowed);
            EXPECT_DOUBLE_EQ(s->width, b.width);
            EXPECT_DOUBLE_EQ(s->height, b.height);
            EXPECT_DOUBLE_EQ(s->child->width, b.childWidth);
            EXPECT_DOUBLE_EQ(s->child->height, b.childHeight);
            EXPECT_DOUBLE_EQ(n.paragraphs[k]->height, b.paragraphHeight);
        }
    }

    // Eighteen levels: each paragraph is laid out to measure its scroll view's content (twice
    // where that scroll view decides on its bar), and once more where it is placed.
    std::vector<int> characters(18, 30);
    characters[12] = 5000;
    Nest deep = nest(characters);
    deep.scrolls[0]->layout(0, 0, 600, 400);
    for (size_t k = 0; k < deep.paragraphs.size(); k++) {
        SCOPED_TRACE(testing::Message() << "level " << k);
        EXPECT_LE(deep.paragraphs[k]->layouts, 4);
    }
    // The long paragraph takes every pixel from level 12 on: each level below it has no height
    // and leaves room for its bar.
    EXPECT_TRUE(deep.scrolls[12]->narrowedForScrollbar);
    EXPECT_DOUBLE_EQ(deep.scrolls[17]->child->width, 600 - 6 * 10);
}
