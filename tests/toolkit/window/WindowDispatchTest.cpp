// The window's drain and dispatch, driven through SDL events on an offscreen window.
#include <gtest/gtest.h>

#include "foundation/lang/Exception.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/toolkit/window/Probes.h"
#include "toolkit/host/HostWindow.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEvent.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ScrollConfig.h"

namespace {

using namespace WindowTests;
namespace H = VxTest::Headless;
using Vx::make;
using Vx::Ref;
using Vx::Uix::MouseButton;
using Vx::Uix::MouseEventType;
using Vx::Uix::View;
using Vx::Uix::Window;

// root (0, 0, 200, 100) holds a (10, 10, 50, 50), which holds a1 (5, 5, 20, 20) at window
// (15, 15); and b (100, 10, 50, 50).
class WindowDispatchTest : public ::testing::Test {
protected:
    // Builds the tree, attaches it and lays it out, then drains and clears the log last, so that
    // each test starts with no lines from start-up and can compare the whole log.
    void SetUp() override {
        window = H::openWindow(200, 100);
        ASSERT_TRUE(window->isOpen());
        root = make<ProbeGroup>("root", log);
        a = make<ProbeGroup>("a", log);
        a1 = make<ProbeView>("a1", log);
        b = make<ProbeView>("b", log);
        place(*a, 10, 10, 50, 50);
        place(*a1, 5, 5, 20, 20);
        place(*b, 100, 10, 50, 50);
        a->addChild(a1);
        root->addChild(a);
        root->addChild(b);
        window->setRootView(root);
        window->layout();
        H::drain(*window);  // the window's own start-up events
        log.clear();
    }
    void TearDown() override { window->close(); }

    // Declared before the views because each probe keeps a reference to it: members are destroyed
    // in reverse order, so the log outlives the fixture's own references to them.
    Log log;
    Ref<Window> window;
    Ref<ProbeGroup> root, a;
    Ref<ProbeView> a1, b;
};

TEST_F(WindowDispatchTest, HoverChainFollowsThePointer) {
    // Window (20, 20) is (10, 10) in a and (5, 5) in a1, so all three views are under the pointer
    // and are entered from the outside in.
    H::pushMove(*window, 20, 20);
    H::drain(*window);
    EXPECT_EQ(hover(log), (Log{"root enter", "a enter", "a1 enter"}));

    log.clear();
    // a1 starts at window (15, 15), so (12, 12) is still in a but no longer in a1. The views that
    // stay under the pointer get no second enter.
    H::pushMove(*window, 12, 12);  // from the child into its parent
    H::drain(*window);
    EXPECT_EQ(only(log, "exit"), (Log{"a1 exit"}));
    EXPECT_TRUE(only(log, "enter").empty());

    log.clear();
    // The root holds both siblings and stays hovered, so it logs neither an exit nor an enter.
    H::pushMove(*window, 110, 20);  // from one sibling to the other
    H::drain(*window);
    EXPECT_EQ(hover(log), (Log{"a exit", "b enter"}));
}

TEST_F(WindowDispatchTest, ClicksByButton) {
    Log clicks;
    b->onClick = [&](const Ref<View>&) {
        clicks.push_back("click");
        return true;
    };
    b->onSecondaryClick = [&](const Ref<View>&) {
        clicks.push_back("secondary");
        return true;
    };
    H::click(*window, 110, 20, SDL_BUTTON_LEFT);
    H::click(*window, 110, 20, SDL_BUTTON_RIGHT);
    H::click(*window, 110, 20, SDL_BUTTON_MIDDLE);
    H::click(*window, 110, 20, SDL_BUTTON_X1);  // other buttons do not reach views
    // The middle button runs onClick like the left one; the right button runs onSecondaryClick
    // instead.
    EXPECT_EQ(clicks, (Log{"click", "secondary", "click"}));
    // Type 3 is the press. The right button reaches views as 2 and the middle one as 3, the
    // reverse of SDL's own numbering.
    EXPECT_EQ(only(log, "root mouse 3/"),
              (Log{"root mouse 3/1 110,20", "root mouse 3/2 110,20", "root mouse 3/3 110,20"}));
    // Moves carry no button whatever is held.
    for (const std::string& line : only(log, "mouse 1/")) EXPECT_NE(line.find(" 1/0 "), std::string::npos) << line;
}

TEST_F(WindowDispatchTest, DragStaysWithThePressedViewUntilRelease) {
    H::pushMove(*window, 20, 20);
    H::pushButton(*window, true, 20, 20);
    H::drain(*window);
    // A press marks the view under the pointer and its ancestors up to the root, but not a sibling
    // branch.
    EXPECT_TRUE(window->wasPressed(a1.get()));
    EXPECT_TRUE(window->wasPressed(root.get()));
    EXPECT_FALSE(window->wasPressed(b.get()));

    log.clear();
    H::pushMove(*window, 150, 80);  // outside the pressed view and its parent
    H::drain(*window);
    // a1 sits at window (15, 15), so (150, 80) becomes (135, 65). Comparing the whole log also
    // shows that no hover line appears during the drag.
    EXPECT_EQ(log, (Log{"a1 mouse 1/0 135,65"}));  // in a1's coordinates, nobody else

    log.clear();
    H::pushButton(*window, false, 150, 80);
    H::drain(*window);
    // The release goes to the root view and then the hover chain catches up.
    EXPECT_EQ(log.front(), "root mouse 2/1 150,80");
    // The root still contains (150, 80) and so stays hovered, while a1 and a are left, innermost
    // first.
    EXPECT_EQ(only(log, "exit"), (Log{"a1 exit", "a exit"}));
}

TEST_F(WindowDispatchTest, CaptureTakesMovesInItsOwnCoordinatesUntilAButtonUp) {
    // No button is down here: capture alone sends the move to b, although the pointer is outside
    // it. With b at (100, 10), window (0, 5) becomes (-100, -5).
    window->captureMouse(b.get());
    H::pushMove(*window, 0, 5);
    H::drain(*window);
    EXPECT_EQ(log, (Log{"b mouse 1/0 -100,-5"}));

    log.clear();
    H::pushButton(*window, true, 0, 5);
    H::pushButton(*window, false, 0, 5);
    H::drain(*window);
    // The button up ends the capture without any call to release it.
    EXPECT_FALSE(window->getCapturedView());
    // Capture redirects moves, not buttons: the press and the release both reach the root, in the
    // root's coordinates.
    EXPECT_EQ(only(log, "root mouse"), (Log{"root mouse 3/1 0,5", "root mouse 2/1 0,5"}));
}

TEST_F(WindowDispatchTest, AThrowingViewDoesNotStopTheEventsBehindIt) {
    // The probe throws once, on the first press. All four button events are queued before the
    // single drain, so the click on b counts only if the drain carries on after the exception.
    a1->throwOnMouse = true;
    int clicks = 0;
    b->onClick = [&](const Ref<View>&) {
        clicks++;
        return true;
    };
    H::pushButton(*window, true, 20, 20);
    H::pushButton(*window, false, 20, 20);
    H::pushButton(*window, true, 110, 20);
    H::pushButton(*window, false, 110, 20);
    H::drain(*window);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowDispatchTest, ListenersSeeWindowCoordinatesAndSurviveAFailingNeighbour) {
    // Left inset 5 and top inset 7 make window and content coordinates differ, so the checks below
    // can tell which of them was handed over.
    window->setBorder(5, 7, 0, 0);
    std::vector<std::pair<double, double>> seen;
    auto failing = make<Vx::Uix::MouseEventListener>();
    auto watching = make<Vx::Uix::MouseEventListener>();
    failing->handler = [&](const Ref<Vx::Uix::MouseEvent>&) -> bool {
        // Taking itself out while the event is being handed round must not upset the round.
        window->removeMouseEventListener(failing);
        VX_FAIL("boom");
    };
    watching->handler = [&](const Ref<Vx::Uix::MouseEvent>& e) {
        seen.emplace_back(e->x, e->y);
        return false;
    };
    window->addMouseEventListener(failing);
    window->addMouseEventListener(watching);
    // The exception is reported on standard output, so the output is captured around the drain to
    // check the message.
    testing::internal::CaptureStdout();
    H::pushButton(*window, true, 20, 20);
    H::pushButton(*window, false, 20, 20);
    H::drain(*window);
    std::string out = testing::internal::GetCapturedStdout();
    // One message for two events: the failing listener removed itself during the press and is not
    // called for the release.
    EXPECT_EQ(out, "Window: mouse listener threw: boom\n");
    // The neighbour registered after the failing listener still gets both the press and the
    // release.
    EXPECT_EQ(seen, (std::vector<std::pair<double, double>>{{20, 20}, {20, 20}}));
    // Views get content coordinates, the border's insets taken off.
    EXPECT_EQ(only(log, "root mouse 3"), (Log{"root mouse 3/1 15,13"}));
    // The remembered pointer position is in content coordinates as well: 20 - 5 = 15 and 20 - 7 =
    // 13.
    EXPECT_EQ(window->getLastMouseX(), 15);
    EXPECT_EQ(window->getLastMouseY(), 13);
}

TEST_F(WindowDispatchTest, WheelGoesToTheRootThroughTheWheelSettings) {
    // A static setting, applied while the events are drained, so it is put back to 1 only after
    // the drain and before the checks. Left at 3, it would change the wheel deltas of later tests
    // in this process.
    Vx::Uix::ScrollConfig::wheelSpeed = 3;
    H::pushMove(*window, 30, 40);
    // SDL's wheel down (towards the user) is -1; views scroll later content in for a positive
    // delta, and wheel up brings earlier content back.
    H::pushWheel(*window, -1);
    // The sign is flipped and the speed multiplied in: -1 becomes 3, and 2 becomes -6.
    H::pushWheel(*window, 2);
    H::drain(*window);
    Vx::Uix::ScrollConfig::wheelSpeed = 1;
    EXPECT_EQ(only(log, "wheel"), (Log{"root wheel 3 30,40", "root wheel -6 30,40"}));
}

TEST_F(WindowDispatchTest, DetachedViewLeavesEveryChainWithoutAnExit) {
    H::pushMove(*window, 20, 20);
    H::pushButton(*window, true, 20, 20);
    H::drain(*window);
    window->captureMouse(a1.get());
    // a1 is hovered, pressed and captured at this moment, so removing it has to clear it from all
    // three.
    a->removeChild(a1);
    EXPECT_FALSE(window->wasPressed(a1.get()));
    EXPECT_FALSE(window->getCapturedView());
    log.clear();
    H::pushButton(*window, false, 20, 20);
    H::pushMove(*window, 190, 90);
    H::drain(*window);
    EXPECT_TRUE(only(log, "a1").empty());
    // (190, 90) lies outside a but inside the root, so a alone is left; a1 was dropped from the
    // hover chain when it was detached.
    EXPECT_EQ(only(log, "exit"), (Log{"a exit"}));
}

TEST_F(WindowDispatchTest, ChangingTheRootEndsHoverAndAttachesTheNewRoot) {
    H::pushMove(*window, 20, 20);
    H::drain(*window);
    log.clear();
    auto other = make<ProbeView>("other", log);
    window->setRootView(other);
    // The exits, innermost first, are sent by setRootView itself; no drain is needed.
    EXPECT_EQ(only(log, "exit"), (Log{"a1 exit", "a exit", "root exit"}));
    EXPECT_FALSE(root->getViewContext());
    EXPECT_TRUE(other->getViewContext());
    EXPECT_EQ(other->getWindow(), window.get());
    // A null root is accepted and detaches the current one.
    window->setRootView(nullptr);
    EXPECT_FALSE(other->getViewContext());
}

TEST_F(WindowDispatchTest, ResizeToTheSameSizeLaysOutOnce) {
    int before = root->layouts;
    int paintsBefore = root->paints;
    // Paints are compared as well as layouts, since the drain has to both lay out and paint at the
    // new size.
    SDL_SetWindowSize(window->getHost()->window, 240, 120);
    H::drain(*window);
    EXPECT_GT(root->paints, paintsBefore);  // the new size is painted whole
    SDL_SetWindowSize(window->getHost()->window, 240, 120);
    H::drain(*window);
    // The second request repeats 240 by 120, so the two drains together add a single layout.
    EXPECT_EQ(root->layouts, before + 1);
    EXPECT_EQ(root->width, 240);
    EXPECT_EQ(root->height, 120);
}

TEST(WindowTwoWindowsTest, EventsOfAnotherWindowWaitForItsOwnDrain) {
    Log log;
    auto first = H::openWindow(100, 100);
    auto second = H::openWindow(100, 100);
    auto v1 = make<ProbeView>("v1", log);
    auto v2 = make<ProbeView>("v2", log);
    first->setRootView(v1);
    second->setRootView(v2);
    first->layout();
    second->layout();
    H::drain(*first);
    H::drain(*second);
    log.clear();

    // Both windows share SDL's one event queue. The second window's move is queued first, so
    // draining the first window has to get past it to reach its own.
    H::pushMove(*second, 5, 6);
    H::pushMove(*first, 1, 2);
    H::drain(*first);  // returns although the second window's event goes back on the queue
    EXPECT_EQ(only(log, "mouse"), (Log{"v1 mouse 1/0 1,2"}));
    H::drain(*second);
    EXPECT_EQ(only(log, "mouse"), (Log{"v1 mouse 1/0 1,2", "v2 mouse 1/0 5,6"}));

    // Events of a window that no longer exists are dropped.
    H::pushMove(*second, 7, 7);
    // Closed with its move still queued, so the next drain of the first window meets an event
    // whose window is gone.
    second->close();
    H::drain(*first);
    SDL_Event e;
    int left = 0;
    // Empties the queue by hand: a motion event found here would mean the drain had put it back
    // instead of dropping it.
    while (SDL_PollEvent(&e))
        if (e.type == SDL_MOUSEMOTION) left++;
    EXPECT_EQ(left, 0);
    first->close();
}

}  // namespace
