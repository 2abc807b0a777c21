// Layout of the containers: stack shares in whole pixels, panel and list-view insets and
// routing, flow wrapping.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/toolkit/Headless.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/controls/FixedView.h"
#include "toolkit/controls/FlowView.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ListView.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/RecyclingListView.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

using namespace Vx;
using namespace Vx::Uix;
using VxTest::FixedView;
using VxTest::RecordingView;

namespace {

// Checks where container views place their children, how large they say they must be, and which
// input they pass on. Most tests add fixed-size or recording children, call layout with chosen
// bounds and read the resulting coordinates, which are relative to the container. The last two
// tests turn to lifetime instead: children that outlive their container, and scrolling views that
// are replaced in a live window. StackCase is one row of the stack table; its vectors run in
// parallel, with one entry per child in the order they are added.
struct StackCase {
    const char* name;
    // Height available to the children, without the top inset; the test adds the inset to get the
    // outer height.
    double innerHeight;
    double topInset;
    double spacing;
    std::vector<double> minHeights;
    // Weight for sharing out the free height; 0 keeps the child at its minimum.
    std::vector<uint8_t> grows;
    std::vector<bool> visible;
    std::vector<double> wantY;
    std::vector<double> wantH;
};

}  // namespace

// Free height is what remains after the visible minimums and the gaps. Each child gets its grow
// weight's part of it, cut down to whole pixels: 40 free pixels at weights 1, 0, 3 give 10, 0 and
// 30. With 10 pixels for three equal weights each gets 3, and the odd pixel stays empty below the
// last child.
TEST(StackLayout, SharesAreWholePixelsAndLeftoversStayBelow) {
    // In the fractional row the free 10.7 is cut to 10 and the minimum 12.6 to 12, so the heights
    // are 12 and 40. With a top inset of 2.5 the first child keeps y = 2.5, while the next one, at
    // 2.5 + 10 + 4 = 16.5, is cut to 16. A hidden child gets height 0, adds no gap, and its weight
    // of 7 takes no share. If the minimums do not fit, children keep them and run past the bottom
    // edge.
    const std::vector<StackCase> cases = {
        {"grow 1,0,3 over 40 free", 100, 0, 0, {10, 20, 30}, {1, 0, 3}, {true, true, true},
         {0, 20, 40}, {20, 20, 60}},
        {"three equal shares of 10", 40, 0, 0, {10, 10, 10}, {1, 1, 1}, {true, true, true},
         {0, 13, 26}, {13, 13, 13}},
        {"fractional free space and minimum", 10.7 + 12.6 + 30, 0, 0, {12.6, 30}, {0, 1}, {true, true},
         {0, 12}, {12, 40}},
        {"fractional top inset", 100, 2.5, 4, {10, 10}, {0, 0}, {true, true}, {2.5, 16}, {10, 10}},
        {"hidden child takes no room", 100, 0, 5, {10, 99, 20}, {0, 7, 0}, {true, false, true},
         {0, 15, 15}, {10, 0, 20}},
        {"smaller than the minimum", 20, 0, 0, {15, 15}, {1, 1}, {true, true}, {0, 15}, {15, 15}},
        {"no grow keeps minimums", 100, 0, 0, {10, 20}, {0, 0}, {true, true}, {0, 10}, {10, 20}},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto stack = make<VStack>(c.spacing);
        stack->padding->top = c.topInset;
        std::vector<Ref<FixedView>> kids;
        for (size_t i = 0; i < c.minHeights.size(); i++) {
            // The fourth argument is the vertical grow weight; the third, 0 here, is the
            // horizontal one that HStack uses.
            auto v = make<FixedView>(5, c.minHeights[i], 0, c.grows[i]);
            v->visible = c.visible[i];
            kids.push_back(v);
            stack->addChild(v);
        }
        stack->layout(0, 0, 50, c.innerHeight + c.topInset);
        for (size_t i = 0; i < kids.size(); i++) {
            EXPECT_DOUBLE_EQ(kids[i]->y, c.wantY[i]) << "child " << i;
            EXPECT_DOUBLE_EQ(kids[i]->height, c.wantH[i]) << "child " << i;
            // Across the stacking direction a visible child is stretched to the full 50 pixels,
            // whatever its minimum of 5.
            EXPECT_DOUBLE_EQ(kids[i]->width, c.visible[i] ? 50 : 0) << "child " << i;
        }
    }
}

TEST(StackLayout, MinimumSizesCountVisibleChildrenWithSpacing) {
    auto v = make<VStack>(5);
    v->addChild(make<FixedView>(30, 10));
    auto hidden = make<FixedView>(500, 500);
    hidden->visible = false;
    v->addChild(hidden);
    v->addChild(make<FixedView>(40, 20));
    v->addChild(make<FixedView>(10, 30));
    v->setPadding(1, 2);
    // Three visible children make 10 + 20 + 30 plus two gaps of 5, so 70. The hidden one counts
    // neither for its height nor for a gap, and its width of 500 is ignored as well.
    EXPECT_DOUBLE_EQ(v->innerMinHeight(), 70);
    // setPadding(1, 2) puts 1 on the left and right and 2 on the top and bottom: 70 + 4 = 74 high,
    // and the widest visible child's 40 + 2 = 42 wide.
    EXPECT_DOUBLE_EQ(v->minHeight(), 74);
    EXPECT_DOUBLE_EQ(v->minWidth(), 42);

    auto h = make<HStack>(3);
    h->addChild(make<FixedView>(10, 8));
    h->addChild(make<FixedView>(20, 12, 2));
    h->layout(0, 0, 100, 30);
    EXPECT_DOUBLE_EQ(h->minWidth(), 33);
    EXPECT_DOUBLE_EQ(h->children->get(1)->x, 13);
    // The minimums and the gap use 33 of the 100 pixels. The remaining 67 go to the only child
    // with a weight: 20 + 67 = 87.
    EXPECT_DOUBLE_EQ(h->children->get(1)->width, 87);
    EXPECT_DOUBLE_EQ(h->children->get(1)->height, 30);
    EXPECT_FALSE(h->isOpaque());

    // Without children only the borders count, 2 on each side. The spacing of 4 must not show up,
    // neither added nor subtracted for a gap that does not exist.
    auto empty = make<VStack>(4);
    empty->setBorderWidths(2);
    EXPECT_DOUBLE_EQ(empty->minWidth(), 4);
    EXPECT_DOUBLE_EQ(empty->minHeight(), 4);
}

// Both minimum heights are 0, so the whole 2e9 is free space to share at weights 255 and 1. The
// total itself still fits a signed 32-bit integer; only the product with the weight does not.
TEST(StackLayout, HugeFreeSpaceWithLargeGrowDoesNotOverflow) {
    auto stack = make<VStack>(0);
    auto a = make<FixedView>(1, 0, 0, 255);
    auto b = make<FixedView>(1, 0, 0, 1);
    stack->addChild(a);
    stack->addChild(b);
    stack->layout(0, 0, 10, 2.0e9);
    // 2e9 × 255 / 256 does not fit 32 bits on the way.
    EXPECT_DOUBLE_EQ(a->height, 1992187500);
    // 2e9 / 256 divides evenly, so the two heights add up to the full 2e9 with nothing left over.
    EXPECT_DOUBLE_EQ(b->height, 7812500);
}

TEST(Panel, MeasuresPlacesAndPaintsInsideTheMargin) {
    auto panel = make<Panel>();
    auto child = make<FixedView>(100, 30);
    panel->setChild(child);
    panel->setMargin(1);
    panel->setBorderWidths(2);
    panel->setPadding(4);
    // Margin 1, border 2 and padding 4 make 7 on each side: 100 + 14 wide and 30 + 14 high.
    EXPECT_DOUBLE_EQ(panel->minWidth(), 114);
    EXPECT_DOUBLE_EQ(panel->minHeight(), 44);
    // A preferred width replaces the child's own, and 0 is a real value here, not "unset": only
    // the insets of 14 remain.
    panel->preferredWidth = 0;
    EXPECT_DOUBLE_EQ(panel->minWidth(), 14);
    panel->layout(50, 60, 200, 100);
    EXPECT_DOUBLE_EQ(child->x, 7);
    EXPECT_DOUBLE_EQ(child->y, 7);
    // The child fills what is left inside the insets, 200 - 14 by 100 - 14, even beyond its
    // minimum.
    EXPECT_DOUBLE_EQ(child->width, 186);
    EXPECT_DOUBLE_EQ(child->height, 86);

    Testing::RecordingGraphics g;
    panel->backgroundPen = 9;
    panel->paint(g);
    auto fills = g.callsOf("fillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].foregroundPen, 9);
    // The background leaves out the margin but covers the border and padding: 200 - 2 = 198 pixels
    // wide, so the last inclusive column is 197.
    EXPECT_EQ(fills[0].args, (std::vector<double>{0, 0, 197, 97}));
    // The border must add drawing calls beyond the background fill. It may not use fillRect,
    // because exactly one was asserted above.
    EXPECT_GT(g.count("drawLine") + g.count("fillRect"), 1u);
    g.clear();
    panel->drawBorder = false;
    panel->paint(g);
    EXPECT_EQ(g.calls.size(), 2u);  // the pen and the one fill
}

TEST(Panel, RoutesMouseKeysAndWheelToTheChild) {
    auto panel = make<Panel>();
    auto child = make<RecordingView>(true);
    panel->setChild(child);
    panel->layout(0, 0, 100, 100);
    // Placed by hand after the panel's own layout, which would otherwise overwrite these bounds.
    // The child then covers only part of the panel, leaving room for a miss.
    child->layout(10, 10, 20, 20);
    // A move that misses the child is the panel's own.
    EXPECT_TRUE(panel->onMouseEvent(MouseEventType::Move, 0, 80, 80));
    EXPECT_TRUE(child->events.empty());
    // A button-up outside the panel still reaches the child, in its coordinates.
    EXPECT_TRUE(panel->onMouseEvent(MouseEventType::ButtonUp, 1, 150, 5));
    ASSERT_EQ(child->events.size(), 1u);
    // The child's origin is subtracted: 150 - 10 = 140 and 5 - 10 = -5. Coordinates outside the
    // child are passed on unclipped, so it can tell that the release missed it.
    EXPECT_DOUBLE_EQ(child->events[0].x, 140);
    EXPECT_DOUBLE_EQ(child->events[0].y, -5);
    // A hidden panel takes no mouse but still hands on the wheel.
    panel->visible = false;
    EXPECT_FALSE(panel->onMouseEvent(MouseEventType::ButtonDown, 1, 15, 15));
    EXPECT_TRUE(panel->onMouseWheel(1, 15, 15));
    EXPECT_EQ(child->wheel.size(), 1u);
    // Without a child keys and wheel are not consumed.
    auto bare = make<Panel>();
    bare->layout(0, 0, 10, 10);
    // A panel with a child passes on that child's answer; with none, false lets the event go on to
    // someone else.
    EXPECT_FALSE(bare->onKeyboardEvent(1, 0, 32));
    EXPECT_FALSE(bare->onMouseWheel(1, 5, 5));
}

TEST(ListView, PassesEveryReleaseButNoMoveOutside) {
    auto list = make<ListView>();
    list->setDefaultPadding();
    list->setDefaultBorder();
    // The default padding and border take 6 pixels on each side and 3 at the top and bottom, which
    // is also where the child's origin lands after layout.
    EXPECT_DOUBLE_EQ(list->minWidth(), 12);
    EXPECT_DOUBLE_EQ(list->minHeight(), 6);
    // With no child yet there is nobody to take a press, so it is not consumed.
    EXPECT_FALSE(list->onMouseEvent(MouseEventType::ButtonDown, 1, 1, 1));
    auto child = make<RecordingView>(false);
    child->layout(0, 0, 100, 10);
    list->child = child;
    EXPECT_DOUBLE_EQ(list->minWidth(), 12);  // a recording view measures 0
    list->layout(0, 0, 50, 20);
    EXPECT_DOUBLE_EQ(child->x, 6);
    EXPECT_DOUBLE_EQ(child->y, 3);
    // x = 80 lies outside the 50-pixel list. The move is dropped there, although the child was
    // given a width of 100 earlier.
    EXPECT_FALSE(list->onMouseEvent(MouseEventType::Move, 0, 80, 5));
    EXPECT_TRUE(child->events.empty());
    // A release is passed on from the same point, so that a child pressed earlier can end its
    // press; 80 - 6 = 74 in its coordinates.
    list->onMouseEvent(MouseEventType::ButtonUp, 1, 80, 5);
    ASSERT_EQ(child->events.size(), 1u);
    EXPECT_DOUBLE_EQ(child->events[0].x, 74);

    list->setMargin(3);
    list->layout(0, 0, 50, 20);
    Testing::RecordingGraphics g;
    list->paint(g);
    // A margin of 3 on each side leaves 44 by 14 pixels, so the last inclusive column and row are
    // 43 and 13.
    EXPECT_EQ(g.callsOf("fillRect")[0].args, (std::vector<double>{0, 0, 43, 13}));
}

TEST(FlowView, WrapsLikeWords) {
    // One container width with the position wanted for each of the three children and the total
    // height after wrapping.
    struct Case {
        const char* name;
        double innerWidth;
        std::vector<std::pair<double, double>> want;
        double height;
    };
    // Children are 40 by 20 with gaps of 8. Two need 88 pixels, three need 40 + 8 + 40 + 8 + 40 =
    // 136, which fits a width of exactly 136 but not 100. A wrapped row starts at 20 + 8 = 28.
    // With no width at all, each child still gets a row of its own.
    const std::vector<Case> cases = {
        {"third wraps", 100, {{0, 0}, {48, 0}, {0, 28}}, 48},
        {"exact fit stays", 136, {{0, 0}, {48, 0}, {96, 0}}, 20},
        {"no room counts as 1", 0, {{0, 0}, {0, 28}, {0, 56}}, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto flow = make<FlowView>(8, 8);
        std::vector<Ref<FixedView>> kids;
        for (int i = 0; i < 3; i++) {
            kids.push_back(make<FixedView>(40, 20));
            flow->addChild(kids.back());
        }
        // The height depends on the width, which is unknown before the first layout. Until then
        // every child is assumed to be on its own row: 3 × 20 + 2 × 8 = 76. After layout minHeight
        // returns the measured height instead.
        EXPECT_DOUBLE_EQ(flow->minHeight(), 76);  // the one-column estimate
        // The height of 10 is too small on purpose; the measured height comes from the wrapping
        // and not from the space given.
        flow->layout(0, 0, c.innerWidth, 10);
        for (size_t i = 0; i < kids.size(); i++) {
            EXPECT_DOUBLE_EQ(kids[i]->x, c.want[i].first) << i;
            EXPECT_DOUBLE_EQ(kids[i]->y, c.want[i].second) << i;
        }
        EXPECT_DOUBLE_EQ(flow->measuredHeight, c.height);
        EXPECT_DOUBLE_EQ(flow->minHeight(), c.height);
    }
}

TEST(FlowView, WideChildrenAndHiddenChildren) {
    auto flow = make<FlowView>(4, 2);
    flow->setPadding(1);
    auto wideFirst = make<FixedView>(300, 10);
    auto hidden = make<FixedView>(500, 50);
    hidden->visible = false;
    auto small = make<FixedView>(10, 10);
    auto wideLater = make<FixedView>(300, 10);
    auto after = make<FixedView>(10, 10);
    for (auto& v : {Ref<FixedView>(wideFirst), hidden, small, wideLater, after}) flow->addChild(v);
    EXPECT_DOUBLE_EQ(flow->minWidth(), 502);  // hidden children count in minWidth
    flow->layout(0, 0, 100, 100);
    // A child wider than the row stays on the first row when it is the first one there; wrapping
    // before it would only leave an empty row.
    EXPECT_DOUBLE_EQ(wideFirst->y, 1);
    // The hidden child sits at the left padding with width 0 and uses neither a row nor a gap.
    EXPECT_DOUBLE_EQ(hidden->x, 1);
    EXPECT_DOUBLE_EQ(hidden->width, 0);
    // Each row is 10 high plus a gap of 2, so the rows start at 1, 13, 25 and 37. The small view
    // after the wide one must wrap, and so must the view after the second wide one.
    EXPECT_DOUBLE_EQ(small->y, 13);
    EXPECT_DOUBLE_EQ(wideLater->y, 25);
    EXPECT_DOUBLE_EQ(after->y, 37);
    // The first row is 10, the three that follow add 12 each, and the padding adds 1 at the top
    // and bottom.
    EXPECT_DOUBLE_EQ(flow->measuredHeight, 10 + 36 + 2);
}

// The children are held out here and the containers only in the inner block, so the containers are
// destroyed first. Both links are checked while they exist, so the null afterwards shows that the
// destruction cleared them.
TEST(Containers, ContentThatOutlivesItsPanelOrScrollViewLosesTheLinkToIt) {
    auto inPanel = make<View>();
    auto inScroll = make<View>();
    {
        auto panel = make<Panel>();
        panel->setChild(inPanel);
        auto scroll = make<ScrollView>();
        scroll->setChild(inScroll);
        EXPECT_EQ(inPanel->parentView, panel.get());
        EXPECT_EQ(inScroll->parentView, scroll.get());
    }
    EXPECT_EQ(inPanel->parentView, nullptr);
    EXPECT_EQ(inScroll->parentView, nullptr);
}

TEST(Containers, ScrollingViewsReleasedWithoutADetachLeaveNoListenerInTheWindow) {
    // A panel keeps a replaced child attached, so a scroll view or list that is replaced and
    // released never detaches; its window-wide mouse listener must still go with it, or the
    // next mouse event calls into freed memory.
    struct Case {
        const char* name;
        std::function<Ref<View>()> make;
    };
    // Each entry builds its view on demand, so the table itself keeps no reference that would hold
    // the view alive. The nested case has two scroll views, and the listeners of both have to go.
    const std::vector<Case> cases = {
        {"scroll view", [] {
             auto scroll = make<ScrollView>();
             scroll->setChild(make<FixedView>(50, 500));
             return Ref<View>(scroll);
         }},
        {"recycling list", [] { return Ref<View>(make<RecyclingListView>()); }},
        {"tree", [] { return Ref<View>(make<TreeView>()); }},
        {"scroll view in a scroll view", [] {
             auto outer = make<ScrollView>();
             auto inner = make<ScrollView>();
             inner->setChild(make<FixedView>(50, 500));
             outer->setChild(inner);
             return Ref<View>(outer);
         }},
    };
    auto window = VxTest::Headless::openWindow(300, 200);
    auto panel = make<Panel>();
    window->setRootView(panel);
    // The listener list may not exist yet, which counts as zero. This baseline is taken with the
    // empty panel in place and is used for every case, so one leaked listener also fails the cases
    // after it.
    int32_t before = window->mouseListeners ? window->mouseListeners->getSize() : 0;
    // Queues a move, a press and a release at the same point and then drains the queue, so the
    // events have been handled when it returns.
    auto pointAndClick = [&](int x) {
        VxTest::Headless::pushMove(*window, x, 40);
        VxTest::Headless::pushButton(*window, true, x, 40);
        VxTest::Headless::pushButton(*window, false, x, 40);
        VxTest::Headless::drain(*window);
    };
    for (const Case& c : cases) {
        {
            // The local reference ends with this block. Otherwise it would keep the view alive
            // through the later events, and the test would show nothing.
            Ref<View> view = c.make();
            panel->setChild(view);
            window->layout();
            // Makes sure the view did register a listener; without this, the final comparison
            // would pass for a view that never had one.
            ASSERT_GT(window->mouseListeners->getSize(), before) << c.name;
            pointAndClick(40);  // the window's hover chain holds the view now
            // Replaces the view with a plain one, which takes away the panel's reference to it.
            panel->setChild(make<View>());
            window->layout();
        }
        // The first events let the hover chain drop the view; the next ones must not reach it.
        pointAndClick(41);
        pointAndClick(42);
        EXPECT_EQ(window->mouseListeners->getSize(), before) << c.name;
    }
    window->close();
}
