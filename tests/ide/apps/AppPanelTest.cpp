// The app panel: its size and border per placement, the border strip it paints, the header
// icons, and which panel is active as presses and keyboard focus move around the window.
#include <gtest/gtest.h>

#include "ide/apps/AppPanel.h"
#include "ide/apps/AppPlacement.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "tests/ide/apps/AppsFixture.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace {

using namespace AppsTest;
using RiDir::AppPanel;
using RiDir::AppPen;
using RiDir::AppPlacement;
using RiDir::Pens;

// Content that asks for more room than any panel gives it.
class BigContent : public FocusProbe {
public:
    double minWidth() override { return 700.0; }
    double minHeight() override { return 500.0; }
};

// The content wants 700 by 500, so a panel size of 300 can only come from the panel's own rule.
Ref<AppPanel> panelWith(int32_t placement) {
    auto panel = make<AppPanel>(VX_STR("Tool"), placement);
    panel->setContentView(make<BigContent>());
    return panel;
}

// The border is 2 wide and lies on the side that faces the editor: right for the left sidebar,
// bottom for the top bar. Across its docking edge a docked panel has a fixed minimum of 300; in
// the other direction, and for undocked placements, the minimum is that of the stack.
TEST(AppPanelGeometry, SizeAndBorderFollowThePlacement) {
    struct Case {
        int32_t placement;
        bool fixedWidth, fixedHeight;
        double left, top, right, bottom;
    } cases[] = {
        {AppPlacement::LEFT_SIDEBAR, true, false, 0, 0, 2, 0},
        {AppPlacement::RIGHT_SIDEBAR, true, false, 2, 0, 0, 0},
        {AppPlacement::TOP_BAR, false, true, 0, 0, 0, 2},
        {AppPlacement::BOTTOM_BAR, false, true, 0, 2, 0, 0},
        {AppPlacement::WINDOW, false, false, 0, 0, 0, 0},
        {AppPlacement::LEFT_OVERLAY, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        Ref<AppPanel> panel = panelWith(c.placement);
        EXPECT_EQ(panel->borderWidths->left, c.left);
        EXPECT_EQ(panel->borderWidths->top, c.top);
        EXPECT_EQ(panel->borderWidths->right, c.right);
        EXPECT_EQ(panel->borderWidths->bottom, c.bottom);
        // The stack's own minimums follow the oversized content plus the border.
        if (c.fixedWidth)
            EXPECT_EQ(panel->minWidth(), 300.0);
        else
            EXPECT_EQ(panel->minWidth(), panel->VStack::minWidth());
        // With content 500 high, a bar still answers 300 here, while the sidebars pass on the
        // minimum of the stack.
        if (c.fixedHeight)
            EXPECT_EQ(panel->minHeight(), 300.0);
        else
            EXPECT_EQ(panel->minHeight(), panel->VStack::minHeight());
        // Confirms that the 700 of the content really reaches the stack, without which the
        // comparisons above would show little.
        EXPECT_GE(panel->VStack::minWidth(), 700.0);
    }
}

// The rectangles are the recorded fillRect arguments, two corners that are both included. In a
// panel of 200 by 100 the strip of a left sidebar covers columns 198 and 199 and rows 0 to 99,
// hence {198, 0, 199, 99}.
TEST(AppPanelGeometry, PaintsTheStripOnTheEdgeFacingTheEditor) {
    struct Case {
        int32_t placement;
        std::vector<double> rect;  // empty: nothing filled
    } cases[] = {
        {AppPlacement::LEFT_SIDEBAR, {198, 0, 199, 99}},
        {AppPlacement::RIGHT_SIDEBAR, {0, 0, 1, 99}},
        {AppPlacement::TOP_BAR, {0, 98, 199, 99}},
        {AppPlacement::BOTTOM_BAR, {0, 0, 199, 1}},
        {AppPlacement::RIGHT_OVERLAY, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        Ref<AppPanel> panel = panelWith(c.placement);
        panel->layout(0, 0, 200, 100);
        Vx::Uix::Testing::RecordingGraphics g;
        panel->paint(g);
        auto fills = g.callsOf("fillRect");
        // A placement without a border must fill nothing at all, and the checks below would have
        // no first call to look at.
        if (c.rect.empty()) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        // This has to be an ASSERT, because the next lines index the first fill.
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].args, c.rect);
        EXPECT_EQ(fills[0].foregroundPen, Pens::resolvePen(AppPen::muted));
    }
}

// A percentage above zero replaces the preferred size, and zero leaves the preferred size in
// force; the result is then held to 40 percent of the basis. For example, 30 percent of 1920 is
// 576, under the cap of 768, while a preferred 1000 on the same basis is cut to 768.
TEST(AppPanelGeometry, PercentageAndCapAcrossTheDockingEdge) {
    struct Case {
        double preferred, percent;
        int32_t basis;
        double expected;
    } cases[] = {
        {300.0, 30.0, 1920, 576.0},   // 30 % of a 1920-pixel width
        {1000.0, 0.0, 1920, 768.0},   // capped at 40 %
        {300.0, 0.0, 1080, 300.0},    // a bottom bar under its cap of 432
        {1000.0, 0.0, 1366, 546.0},   // 546.4 truncated
        {300.0, 30.9, 1000, 300.0},   // only the integer part of the percentage counts
        {300.0, 90.0, 1000, 400.0},   // a percentage above the cap is capped too
        {300.0, 1e12, 1000, 400.0},   // a huge percentage saturates instead of wrapping
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The basis is passed in, so the rule can be checked without a window and whatever the
        // size of the test screen.
        EXPECT_EQ(AppPanel::sizeAcrossEdge(c.preferred, c.percent, c.basis), c.expected);
    }
}

// --- Header icons. ---

class AppPanelIcons : public AppsFixture {
protected:
    void SetUp() override {
        // The base set-up goes first because it opens the window that is handed to the icon set
        // below.
        AppsFixture::SetUp();
        // A white strip of eight 4-pixel icons, so that icons 6 and 7 exist.
        RiDir::IconSet::sourceWhite = Vx::Imaging::Image::createARGB(4, 32);
        // A fresh cache keeps icons cut from another source image out of this test.
        RiDir::IconSet::cacheWhite = make<RiDir::IconSet::Cache>();
        RiDir::IconSet::whiteTried = true;
        RiDir::IconSet::window = window.get();
    }
    void TearDown() override {
        // These are statics that outlive the fixture, so the image, the cache and the window are
        // let go before the base tear-down closes the window.
        RiDir::IconSet::sourceWhite = nullptr;
        RiDir::IconSet::cacheWhite = nullptr;
        RiDir::IconSet::window = nullptr;
        AppsFixture::TearDown();
    }
};

// The button text selects the icon: "X" and "_" are swapped for a bitmap and lose their text, and
// other text is shown as it is. The pens 1, 2 and 3 differ so that the 3 found as hover background
// can only be the last pen passed.
TEST_F(AppPanelIcons, CloseAndMinimizeShowTheWhiteIconsOtherTextStays) {
    auto noop = [](const Ref<Vx::Uix::View>&) { return true; };
    Ref<Vx::Uix::Label> close = AppPanel::makeIconButton(VX_STR("X"), 1, 2, 3, noop);
    Ref<Vx::Uix::Label> minimize = AppPanel::makeIconButton(VX_STR("_"), 1, 2, 3, noop);
    Ref<Vx::Uix::Label> other = AppPanel::makeIconButton(VX_STR("?"), 1, 2, 3, noop);
    // Without this check two missing bitmaps would compare equal and the test would pass with no
    // icon at all.
    ASSERT_TRUE(RiDir::IconSet::closeWhite());
    EXPECT_EQ(close->leadingBitmap, RiDir::IconSet::closeWhite());
    EXPECT_TRUE(close->text->isEmpty());
    EXPECT_EQ(minimize->leadingBitmap, RiDir::IconSet::minimizeWhite());
    EXPECT_TRUE(minimize->text->isEmpty());
    EXPECT_FALSE(other->leadingBitmap);
    EXPECT_EQ(other->text->toStdString(), "?");
    EXPECT_TRUE(close->hoverEnabled);
    EXPECT_EQ(close->hoverBackgroundPen, 3);
}

// --- Activation. ---

class AppPanelActivation : public AppsFixture {
protected:
    // Docks two panels, A left and B right, each around a focusable probe.
    void SetUp() override {
        AppsFixture::SetUp();
        a = dock(leftSlot, AppPlacement::LEFT_SIDEBAR, contentA);
        b = dock(rightSlot, AppPlacement::RIGHT_SIDEBAR, contentB);
        // The presses aim at computed window rectangles, which mean nothing until the new panels
        // have been laid out.
        window->layout();
    }
    // Builds a panel 200 wide around a view that is not focusable, and hands that view back
    // through `content` so that the tests can move the focus into it.
    Ref<AppPanel> dock(const Ref<Vx::Uix::VStack>& slot, int32_t placement,
                       Ref<PlainView>& content) {
        content = make<PlainView>();
        auto panel = make<AppPanel>(VX_STR("Tool"), placement);
        panel->preferredSize = 200.0;
        panel->setContentView(content);
        slot->addChild(panel);
        return panel;
    }
    // The move comes first so that the pointer is already over the target when the button goes
    // down. Draining lets the window handle the queued events before the caller checks anything.
    // Coordinates are cut to whole pixels.
    void press(double x, double y) {
        VxTest::Headless::pushMove(*window, int(x), int(y));
        VxTest::Headless::pushButton(*window, true, int(x), int(y));
        VxTest::Headless::pushButton(*window, false, int(x), int(y));
        VxTest::Headless::drain(*window);
    }
    // Aims at the middle of the content and not at the header, so that no header icon is hit.
    void pressInside(const Ref<AppPanel>& p) {
        Ref<Vx::Uix::Rectangle> r = p->contentSlot->computeWindowRect();
        press(r->x + r->width / 2, r->y + r->height / 2);
    }

    Ref<AppPanel> a, b;
    Ref<PlainView> contentA, contentB;
};

// There is one static active panel, so activating B has to give A its inactive header and title
// pens back. Both pens are checked each time because they are set on two different views.
TEST_F(AppPanelActivation, PressesMoveTheActiveHeaderFromPanelToPanel) {
    pressInside(a);
    EXPECT_TRUE(AppPanel::isActivePanel(a.get()));
    EXPECT_TRUE(a->isActive());
    EXPECT_EQ(a->headerPanel->backgroundPen, a->activeHeaderBgPen);
    EXPECT_EQ(a->titleLabel->textPen, a->activeTitlePen);

    pressInside(b);
    EXPECT_TRUE(AppPanel::isActivePanel(b.get()));
    EXPECT_FALSE(a->isActive());
    EXPECT_EQ(a->headerPanel->backgroundPen, a->headerBgPen);
    EXPECT_EQ(a->titleLabel->textPen, a->titlePen);

    // A press on the editor, outside every panel, only deactivates.
    Ref<Vx::Uix::Rectangle> r = editor->computeWindowRect();
    press(r->x + 5, r->y + 5);
    EXPECT_EQ(AppPanel::activePanel, nullptr);
    EXPECT_FALSE(b->isActive());
}

// Covers three outcomes of a press: the panel itself takes the focus, a focus already inside stays
// where it is, and a focus view is preferred when one is set.
TEST_F(AppPanelActivation, PressingGivesFocusToTheFocusViewOrThePanelUnlessFocusIsInside) {
    pressInside(a);
    EXPECT_EQ(window->getKeyboardFocus().get(), a.get());

    // Setting the focus directly works for this view although it is not focusable. The press must
    // then leave it there and not pull it up to the panel.
    window->setKeyboardFocus(contentB.get());
    b->focusView = nullptr;
    pressInside(b);
    EXPECT_EQ(window->getKeyboardFocus().get(), contentB.get());

    // The probe is never added to the window, so only the focusView setting can lead the focus to
    // it.
    auto outsider = make<FocusProbe>();
    a->focusView = outsider;
    pressInside(a);
    EXPECT_EQ(window->getKeyboardFocus().get(), outsider.get());
}

// No mouse is involved here: the panels follow the window's focus changes alone.
TEST_F(AppPanelActivation, FocusChangesActivateAndDeactivate) {
    window->setKeyboardFocus(contentA.get());
    EXPECT_TRUE(a->isActive());
    // Focus moving to nothing leaves the panel active.
    window->setKeyboardFocus(nullptr);
    EXPECT_TRUE(a->isActive());
    // Focus moving elsewhere deactivates the active panel and leaves the inactive one alone.
    window->setKeyboardFocus(editor.get());
    EXPECT_EQ(AppPanel::activePanel, nullptr);
    EXPECT_FALSE(b->isActive());
    // The focus view counts as the panel's own even outside it.
    auto outsider = make<FocusProbe>();
    b->focusView = outsider;
    window->setKeyboardFocus(outsider.get());
    EXPECT_TRUE(b->isActive());
}

// The repaint counter of the header shows whether a call did any work. Clearing an already empty
// active panel costs nothing, the first activation costs one repaint, and repeating it by either
// route adds none.
TEST_F(AppPanelActivation, RedundantActivationRepaintsNothing) {
    AppPanel::setActivePanel(nullptr);
    EXPECT_EQ(a->headerPanel->repaintTreeCount, 0);
    AppPanel::setActivePanel(a.get());
    int32_t repaints = a->headerPanel->repaintTreeCount;
    EXPECT_EQ(repaints, 1);
    AppPanel::setActivePanel(a.get());
    a->applyFocusState(true);
    EXPECT_EQ(a->headerPanel->repaintTreeCount, repaints);
}

// The counts are taken with both panels attached. A listener added on each attachment and never
// removed would leave them three higher after the loop.
TEST_F(AppPanelActivation, ReattachingKeepsOneListenerOfEachKind) {
    int32_t focusListeners = window->focusListeners->getSize();
    int32_t mouseListeners = window->mouseListeners->getSize();
    for (int i = 0; i < 3; ++i) {
        leftSlot->removeChild(a);
        // The mouse listener has to go at once on removal, or presses would still reach a panel
        // that is no longer in the window.
        EXPECT_FALSE(a->windowMouseListener);
        leftSlot->addChild(a);
    }
    EXPECT_EQ(window->focusListeners->getSize(), focusListeners);
    EXPECT_EQ(window->mouseListeners->getSize(), mouseListeners);
    // The listeners still work after the round trips.
    window->setKeyboardFocus(contentA.get());
    EXPECT_TRUE(a->isActive());
}

TEST_F(AppPanelActivation, APanelGoneWhileActiveLeavesNoDanglingListener) {
    window->setKeyboardFocus(contentA.get());
    leftSlot->removeChild(a);
    // The address is kept only for the comparison below and is never dereferenced, since the test
    // gives up its reference on the next line.
    Vx::Uix::View* gone = a.get();
    a = nullptr;
    EXPECT_NE(AppPanel::activePanel, gone);
    // The window still holds the panel's focus callback; it must find the panel gone.
    window->setKeyboardFocus(editor.get());
    // The second change shows that the remaining panel still reacts after the callback of the
    // missing one has run.
    window->setKeyboardFocus(contentB.get());
    EXPECT_TRUE(b->isActive());
}

// The test reaches the icons by their position in the header row, 1 for minimize and 2 for close,
// so a change to that row has to be followed here.
TEST_F(AppPanelActivation, HeaderIconsRunTheCallbacksOrReportTrue) {
    auto icons = a->headerPanel->getChild();
    auto* row = static_cast<Vx::Uix::HStack*>(icons.get());
    Ref<Vx::Uix::View> minimize = row->getChildren()->get(1);
    Ref<Vx::Uix::View> close = row->getChildren()->get(2);
    // No close callback is set, and the click still reports true.
    EXPECT_TRUE(close->onClick(close));
    int minimized = 0;
    // The callback returns false on purpose: the click must pass that on, which tells it apart
    // from the fixed true of an icon without a callback.
    a->onMinimize = [&minimized]() { ++minimized; return false; };
    EXPECT_FALSE(minimize->onClick(minimize));
    EXPECT_EQ(minimized, 1);
}

}  // namespace
