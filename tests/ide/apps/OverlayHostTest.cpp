// The overlay host: where it places its panel and splitter, how far a drag can resize a side
// overlay, which events and hits it takes, and the one-overlay layer of the program.
#include <gtest/gtest.h>

#include "ide/apps/AppPanel.h"
#include "ide/apps/AppPlacement.h"
#include "ide/apps/OverlayHost.h"
#include "ide/program/Program.h"
#include "tests/ide/apps/AppsFixture.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace {

using namespace AppsTest;
using RiDir::AppPanel;
using RiDir::AppPlacement;
using RiDir::OverlayHost;
using Vx::Uix::MouseButton;
using Vx::Uix::MouseEventType;

// A host with its panel and no window around it. The panel and its preferred size are set before
// the layout call, because that call is what places the panel and the splitter.
struct Hosted {
    Ref<OverlayHost> host = make<OverlayHost>();
    Ref<AppPanel> panel;
    Hosted(int32_t placement, double preferred, double w, double h) {
        panel = make<AppPanel>(VX_STR("Overlay"), placement);
        panel->preferredSize = preferred;
        panel->setContentView(make<PlainView>());
        host->setPanel(panel);
        host->layout(0, 0, w, h);
    }
};

// Lists position before size, in the order in which the expected rectangles are written.
std::vector<double> rectOf(const Ref<Vx::Uix::View>& v) { return {v->x, v->y, v->width, v->height}; }

// The splitter is 2 wide and lies over the inner edge of the panel, at 300 - 2 = 298 on the left
// and at 1000 - 300 = 700 on the right. With bounds, the area runs from the lower edge of the top
// view, 0 + 30, to the y of the bottom view, 500: a side panel gets 470 of height and a bottom bar
// of 200 starts at 300.
TEST(OverlayHostLayout, PlacesThePanelAgainstItsEdgeBetweenTheBounds) {
    struct Case {
        int32_t placement;
        double preferred, top, topHeight, bottom;  // bounds: top < 0 means none
        std::vector<double> panel, splitter;     // splitter empty: none
    } cases[] = {
        {AppPlacement::LEFT_SIDEBAR, 300, -1, 0, -1, {0, 0, 300, 700}, {298, 0, 2, 700}},
        {AppPlacement::RIGHT_SIDEBAR, 300, -1, 0, -1, {700, 0, 300, 700}, {700, 0, 2, 700}},
        {AppPlacement::LEFT_SIDEBAR, 300, 0, 30, 500, {0, 30, 300, 470}, {298, 30, 2, 470}},
        {AppPlacement::BOTTOM_BAR, 200, 0, 30, 500, {0, 300, 1000, 200}, {}},
        {AppPlacement::TOP_BAR, 200, 0, 30, 500, {0, 30, 1000, 200}, {}},
        // A bottom bound above the top bound leaves side panels no height.
        {AppPlacement::LEFT_SIDEBAR, 300, 0, 400, 100, {0, 400, 300, 0}, {298, 400, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        Hosted h(c.placement, c.preferred, 1000, 700);
        // The bound views need no parent, as their positions are set by hand. They arrive after
        // the layout done by Hosted, so the children have to be placed again.
        if (c.top >= 0) {
            auto top = make<PlainView>();
            top->y = c.top;
            top->height = c.topHeight;
            auto bottom = make<PlainView>();
            bottom->y = c.bottom;
            h.host->topBoundView = top;
            h.host->bottomBoundView = bottom;
            h.host->layoutChildren();
        }
        EXPECT_EQ(rectOf(h.panel), c.panel);
        if (c.splitter.empty())
            EXPECT_FALSE(h.host->splitter);
        else
            EXPECT_EQ(rectOf(h.host->splitter), c.splitter);
    }
}

// The preferred 300 has no effect here: without an edge to dock to, the panel gets its own minimum
// size.
TEST(OverlayHostLayout, OtherPlacementsSitTopLeftAtTheirOwnSize) {
    Hosted h(AppPlacement::WINDOW, 300, 1000, 700);
    EXPECT_EQ(h.panel->x, 0);
    EXPECT_EQ(h.panel->width, h.panel->minWidth());
    EXPECT_EQ(h.panel->height, h.panel->minHeight());
}

// Each case starts from a width of 300. A drag by -250 would give 50 and is raised to 120, and one
// by 5000 stops at 900 or at the host width less 60, whichever is smaller: 740 in a host of 800.
// In a host of 150 that limit is 90 and overrides the minimum of 120.
TEST(OverlayHostDrag, ResizesASideOverlayWithinItsLimits) {
    struct Case {
        int32_t placement;
        double hostWidth, dx, expected;
    } cases[] = {
        {AppPlacement::LEFT_SIDEBAR, 1000, 50, 350},
        {AppPlacement::LEFT_SIDEBAR, 1000, -250, 120},
        {AppPlacement::LEFT_SIDEBAR, 1000, 5000, 900},
        {AppPlacement::LEFT_SIDEBAR, 800, 5000, 740},
        {AppPlacement::LEFT_SIDEBAR, 150, 0.5, 90},   // the window side wins over the minimum
        {AppPlacement::LEFT_SIDEBAR, 50, 5000, 900},  // 50 - 60 is no limit
        {AppPlacement::RIGHT_SIDEBAR, 1000, 50, 250},  // dragging right narrows a right panel
        {AppPlacement::RIGHT_SIDEBAR, 1000, -50, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Hosted h(c.placement, 300, c.hostWidth, 700);
        EXPECT_TRUE(h.host->onSplitterDrag(c.dx));
        // The drag writes the preferred size, which the next layout turns into the actual width.
        EXPECT_EQ(h.panel->preferredSize, c.expected);
    }
    // A bar has no splitter, so the drag is refused and its size stays.
    Hosted bar(AppPlacement::BOTTOM_BAR, 300, 1000, 700);
    EXPECT_FALSE(bar.host->onSplitterDrag(50));
    EXPECT_EQ(bar.panel->preferredSize, 300);
}

// The host is laid out over the whole area but claims only columns 0 to 300, so that a press at
// 500 can go to what lies beneath. Column 299 is on the splitter, which covers 298 to 300.
TEST(OverlayHostInput, TakesOnlyWhatFallsOnPanelOrSplitter) {
    Hosted h(AppPlacement::LEFT_SIDEBAR, 300, 1000, 700);
    EXPECT_TRUE(h.host->hitTest(100, 100));
    EXPECT_TRUE(h.host->hitTest(299, 100));
    EXPECT_FALSE(h.host->hitTest(500, 100));
    EXPECT_FALSE(h.host->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 500, 100));
    EXPECT_EQ(h.host->getPaintedBounds()->width, 300);

    // A press on the splitter starts a drag; the painted area is the whole host until the
    // release comes through.
    EXPECT_TRUE(h.host->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 299, 100));
    // The press is passed on to the splitter, so host and splitter both have to know of the drag.
    EXPECT_TRUE(h.host->dragging);
    EXPECT_TRUE(h.host->splitter->dragging);
    EXPECT_EQ(h.host->getPaintedBounds()->width, 1000);
    h.host->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 299, 100);
    EXPECT_FALSE(h.host->dragging);
    EXPECT_EQ(h.host->getPaintedBounds()->width, 300);

    // The point tested next was a hit while the host was visible.
    h.host->visible = false;
    EXPECT_FALSE(h.host->hitTest(100, 100));
}

// A host may be laid out before it has a panel. It then refuses every event, and its painted width
// is 0 although the host itself is 100 wide.
TEST(OverlayHostInput, WithoutAPanelEverythingIsHarmless) {
    auto host = make<OverlayHost>();
    host->layout(0, 0, 100, 100);
    EXPECT_FALSE(host->hitTest(10, 10));
    EXPECT_FALSE(host->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 10, 10));
    EXPECT_FALSE(host->onSplitterDrag(10));
    EXPECT_EQ(host->getPaintedBounds()->width, 0);
}

using OverlayLayer = AppsFixture;

// Dragging the splitter with the mouse in a real window resizes the overlay at once.
TEST_F(OverlayLayer, DraggingTheOverlaySplitterResizesThePanel) {
    Hosted h(AppPlacement::LEFT_SIDEBAR, 300, 1000, 700);
    RiDir::Program::setActiveOverlay(h.host);
    // The splitter rectangle read below is right only after the host has been laid out as a layer
    // of this window.
    window->layout();
    window->repaint();
    // One pixel in is the middle of the splitter, which is only 2 wide.
    double splitterX = h.host->splitter->computeWindowRect()->x + 1;
    double y = h.host->splitter->computeWindowRect()->y + 100;
    VxTest::Headless::pushMove(*window, int(splitterX), int(y));
    VxTest::Headless::pushButton(*window, true, int(splitterX), int(y));
    // The drag comes in two moves, by 40 and then by 60 more. The final 300 + 100 = 400 shows that
    // the steps are added up without counting the first one twice.
    VxTest::Headless::pushMove(*window, int(splitterX + 40), int(y));
    VxTest::Headless::pushMove(*window, int(splitterX + 100), int(y));
    VxTest::Headless::pushButton(*window, false, int(splitterX + 100), int(y));
    VxTest::Headless::drain(*window);
    EXPECT_EQ(h.panel->preferredSize, 400);
    // The new width is already in place, although the test asked for no further layout.
    EXPECT_EQ(h.panel->width, 400);
    EXPECT_FALSE(h.host->dragging);
}

// The layer count is compared with the one taken at the start: clearing an empty overlay changes
// nothing, setting the same host twice adds one layer, and switching hosts keeps the total at one
// more.
TEST_F(OverlayLayer, OneOverlayAtATimeOnTheLayer) {
    Hosted a(AppPlacement::LEFT_SIDEBAR, 300, 1000, 700);
    Hosted b(AppPlacement::RIGHT_SIDEBAR, 300, 1000, 700);
    int32_t layers = pane->getChildren()->getSize();
    RiDir::Program::setActiveOverlay(nullptr);
    EXPECT_EQ(pane->getChildren()->getSize(), layers);
    RiDir::Program::setActiveOverlay(a.host);
    RiDir::Program::setActiveOverlay(a.host);
    EXPECT_EQ(pane->getChildren()->getSize(), layers + 1);
    EXPECT_EQ(pane->findLayerZ(a.host.get()), RiDir::Program::overlayLayerDepth);
    RiDir::Program::setActiveOverlay(b.host);
    EXPECT_EQ(pane->getChildren()->getSize(), layers + 1);
    EXPECT_FALSE(pane->containsLayer(a.host.get()));
    EXPECT_EQ(RiDir::Program::getActiveOverlay(), b.host);
    RiDir::Program::setActiveOverlay(nullptr);
    EXPECT_EQ(pane->getChildren()->getSize(), layers);

    // Closing needs a recorded panel with a close callback.
    EXPECT_FALSE(RiDir::Program::closeActiveOverlay());
    // No overlay is on the layer at this point, so the answers depend on the recorded panel alone:
    // without a close callback the call reports false, and with one it reports what the callback
    // returns.
    RiDir::Program::activeOverlayPanel = a.panel;
    EXPECT_FALSE(RiDir::Program::closeActiveOverlay());
    a.panel->onClose = []() { return true; };
    EXPECT_TRUE(RiDir::Program::closeActiveOverlay());
}

}  // namespace
