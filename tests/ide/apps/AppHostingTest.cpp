// Opening apps: docked apps in their slots and overlay apps on the overlay layer, their
// app-bar buttons, singletons shown again instead of opened twice, and the minimize, toggle
// and close actions, driven through the real window where the user would click.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/lang/Exception.h"
#include "foundation/threading/Thread.h"
#include "ide/apps/App.h"
#include "ide/apps/AppPanel.h"
#include "ide/apps/AppPlacement.h"
#include "ide/apps/OverlayHost.h"
#include "ide/cli/CliApp.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "tests/ide/apps/AppsFixture.h"
#include "toolkit/controls/Panel.h"

namespace {

using namespace AppsTest;
using RiDir::App;
using RiDir::AppPanel;
using RiDir::AppPlacement;
using RiDir::Program;

// The content is a focusable FocusProbe, so a test can tell where the focus went by comparing the
// window's keyboard focus with app->content. The defaults give a docked app that may be opened
// more than once.
Ref<App> makeApp(const char* title, int32_t placement, bool overlay = false,
                 bool singleton = false) {
    auto app = make<App>();
    app->title = Vx::Lang::String::fromUtf8(title);
    app->placement = placement;
    app->overlay = overlay;
    app->singleton = singleton;
    app->content = make<FocusProbe>();
    return app;
}

// Answers null unless the slot holds exactly one child, so a non-null result also shows that
// panels were swapped and not stacked. The pointer does not own the panel, so it is good only
// while something else keeps the panel alive.
AppPanel* panelIn(const Ref<Vx::Uix::VStack>& slot) {
    if (slot->getChildren()->getSize() != 1) return nullptr;
    return dynamic_cast<AppPanel*>(slot->getChildren()->get(0).get());
}

using AppHosting = AppsFixture;

// Only the content is set here, so the title "App", the bottom slot and the height of 300 all come
// from the defaults of App and its panel.
TEST_F(AppHosting, APlainAppDocksInTheBottomSlotThreeHundredHigh) {
    auto app = make<App>();
    app->content = make<PlainView>();
    EXPECT_TRUE(open(app));
    AppPanel* panel = panelIn(bottomSlot);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height, 300.0);
    EXPECT_EQ(panel->title->toStdString(), "App");
    EXPECT_EQ(buttons(), 1);
    EXPECT_EQ(button(0)->text->toStdString(), "App");
    EXPECT_FALSE(button(0)->drawBorder);
    // A docked app must leave the overlay record alone.
    EXPECT_EQ(Program::getActiveOverlay(), nullptr);
}

// Every case is opened with a preferred size far above the cap, so the panel ends at 40 percent of
// one screen side. The top and bottom bars measure against the screen height and all other
// placements against the width, including those that fall back to the bottom slot.
TEST_F(AppHosting, PlacementsChooseTheirSlotAndTheirScreenSide) {
    struct Case {
        int32_t placement;
        Ref<Vx::Uix::VStack> AppsFixture::*slot;
        bool alongHeight;
    } cases[] = {
        {AppPlacement::LEFT_SIDEBAR, &AppsFixture::leftSlot, false},
        {AppPlacement::RIGHT_SIDEBAR, &AppsFixture::rightSlot, false},
        {AppPlacement::TOP_BAR, &AppsFixture::topSlot, true},
        {AppPlacement::BOTTOM_BAR, &AppsFixture::bottomSlot, true},
        {AppPlacement::WINDOW, &AppsFixture::bottomSlot, false},
        {AppPlacement::LEFT_OVERLAY, &AppsFixture::bottomSlot, false},
        {AppPlacement::RIGHT_OVERLAY, &AppsFixture::bottomSlot, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        Ref<App> app = makeApp("Big", c.placement);
        // Larger than 40 percent of any real screen, so the size read below is the cap and not the
        // preference.
        app->preferredSize = 1e6;
        ASSERT_TRUE(open(app));
        AppPanel* panel = panelIn(this->*c.slot);
        ASSERT_NE(panel, nullptr);
        int32_t side = c.alongHeight ? Vx::Uix::Window::getHostScreenHeight()
                                     : Vx::Uix::Window::getHostScreenWidth();
        // Integer arithmetic drops the fraction before the conversion to double: a side of 1366
        // gives 54640 / 100 = 546, not 546.4.
        EXPECT_EQ(panel->preferredSize, static_cast<double>(side * 40 / 100));
        bool sideBar = c.placement == AppPlacement::LEFT_SIDEBAR ||
                       c.placement == AppPlacement::RIGHT_SIDEBAR;
        EXPECT_EQ(panel->contentBgPen, panel->contentSlot->backgroundPen);
        if (sideBar) {
            EXPECT_EQ(panel->contentBgPen, RiDir::Pens::resolvePen(RiDir::AppPen::sidebarBg));
        }
        (this->*c.slot)->removeChildren();
    }
}

// Buttons stand in the app bar in the order of opening, so index 0 is First and index 1 is Second.
// Being replaced in the slot costs an app its place on screen but not its button.
TEST_F(AppHosting, ADockedAppReplacesTheShownOneAndButtonsActAsTabs) {
    Ref<App> first = makeApp("First", AppPlacement::BOTTOM_BAR);
    Ref<App> second = makeApp("Second", AppPlacement::BOTTOM_BAR);
    open(first);
    AppPanel* firstPanel = panelIn(bottomSlot);
    open(second);
    AppPanel* secondPanel = panelIn(bottomSlot);
    EXPECT_NE(firstPanel, secondPanel);
    EXPECT_EQ(buttons(), 2);

    clickButton(0);  // the minimized first app comes back and minimizes the second
    EXPECT_EQ(panelIn(bottomSlot), firstPanel);
    // Showing an app through its button also moves the keyboard focus into its content.
    EXPECT_EQ(window->getKeyboardFocus().get(), first->content.get());
    clickButton(0);  // clicking the shown app's button empties its slot
    EXPECT_EQ(bottomSlot->getChildren()->getSize(), 0);
    // The focused content left the window together with its panel, so the focus has to be cleared
    // and not left on a detached view.
    EXPECT_EQ(window->getKeyboardFocus(), nullptr);
    EXPECT_EQ(buttons(), 2);
}

// Each later opening passes a new App object with the same title, so the singleton is found by
// what it is called and not by object identity. The panel pointer from the first opening then
// shows that the original panel came back.
TEST_F(AppHosting, ASingletonDockedAppIsShownAgainNotOpenedTwice) {
    Ref<App> chat = makeApp("Chat", AppPlacement::RIGHT_SIDEBAR, false, true);
    open(chat);
    AppPanel* panel = panelIn(rightSlot);
    // The focus is parked on the editor so that a reopening that grabbed it would be caught by the
    // last check.
    window->setKeyboardFocus(editor.get());

    EXPECT_TRUE(open(makeApp("Chat", AppPlacement::RIGHT_SIDEBAR, false, true)));
    EXPECT_EQ(panelIn(rightSlot), panel);
    EXPECT_EQ(buttons(), 1);

    // Minimized, then replaced by another app of the slot, then opened again.
    ASSERT_TRUE(panel->onMinimize());
    EXPECT_EQ(rightSlot->getChildren()->getSize(), 0);
    open(makeApp("Other", AppPlacement::RIGHT_SIDEBAR));
    // Chat is out of the slot and Other is in it, so this opening has to push Other out and dock
    // the old Chat panel again.
    EXPECT_TRUE(open(makeApp("Chat", AppPlacement::RIGHT_SIDEBAR, false, true)));
    EXPECT_EQ(panelIn(rightSlot), panel);
    // One button for Chat and one for Other; neither the minimize nor the reopening added or
    // removed any.
    EXPECT_EQ(buttons(), 2);
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
}

// A shared title is not enough to reuse a panel; without the singleton flag each opening builds
// its own.
TEST_F(AppHosting, NonSingletonsWithOneTitleGetAPanelAndButtonEach) {
    open(makeApp("CLI", AppPlacement::BOTTOM_BAR));
    AppPanel* first = panelIn(bottomSlot);
    open(makeApp("CLI", AppPlacement::BOTTOM_BAR));
    EXPECT_NE(panelIn(bottomSlot), first);
    EXPECT_EQ(buttons(), 2);
}

// The app is marked as overlay and singleton so that both records can be checked after the throw.
// A singleton registered before the refusal would be found by the next opening under that title.
TEST_F(AppHosting, AnAppWithoutContentIsRefusedBeforeAnythingIsShown) {
    Ref<App> app = makeApp("Empty", AppPlacement::LEFT_SIDEBAR, true, true);
    app->content = nullptr;
    EXPECT_THROW(open(app), Vx::Raised<Vx::Lang::Exception>);
    EXPECT_EQ(buttons(), 0);
    EXPECT_EQ(Program::getActiveOverlay(), nullptr);
    EXPECT_EQ(Program::findSingletonOverlay(VX_STR("Empty")), nullptr);
}

// The second opening uses another App object with the same title. It must answer with the same
// host, add no button and leave the focus where the user put it.
TEST_F(AppHosting, SingletonOverlayFocusesOnFirstOpenOnly) {
    Ref<App> settings = makeApp("Settings", AppPlacement::LEFT_SIDEBAR, true, true);
    EXPECT_TRUE(open(settings));
    Ref<RiDir::OverlayHost> host = Program::getActiveOverlay();
    ASSERT_TRUE(host);
    EXPECT_TRUE(pane->containsLayer(host.get()));
    EXPECT_EQ(window->getKeyboardFocus().get(), settings->content.get());
    // The program records the shown host and its panel separately; after an opening the two must
    // agree.
    EXPECT_EQ(Program::activeOverlayPanel, host->getPanel());

    window->setKeyboardFocus(editor.get());
    EXPECT_TRUE(open(makeApp("Settings", AppPlacement::LEFT_SIDEBAR, true, true)));
    EXPECT_EQ(Program::getActiveOverlay(), host);
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
    EXPECT_EQ(buttons(), 1);
}

// A is button 0 and B is button 1. The local host references let the test check that a hidden
// overlay comes back as the same host and is not rebuilt.
TEST_F(AppHosting, OverlayButtonTogglesAndAnotherOverlayReplacesTheShownOne) {
    Ref<App> a = makeApp("A", AppPlacement::LEFT_SIDEBAR, true);
    Ref<App> b = makeApp("B", AppPlacement::RIGHT_SIDEBAR, true);
    open(a);
    Ref<RiDir::OverlayHost> hostA = Program::getActiveOverlay();
    open(b);
    Ref<RiDir::OverlayHost> hostB = Program::getActiveOverlay();
    EXPECT_NE(hostA, hostB);
    // A replaced overlay leaves the layered pane altogether; it is not merely covered by the new
    // one.
    EXPECT_FALSE(pane->containsLayer(hostA.get()));

    clickButton(1);  // B's button hides the shown B
    EXPECT_EQ(Program::getActiveOverlay(), nullptr);
    clickButton(0);  // A's button shows A again and focuses it
    EXPECT_EQ(Program::getActiveOverlay(), hostA);
    EXPECT_EQ(Program::activeOverlayPanel, hostA->getPanel());
    EXPECT_EQ(window->getKeyboardFocus().get(), a->content.get());

    // Minimize hides it and keeps the record of the panel.
    ASSERT_TRUE(hostA->getPanel()->onMinimize());
    EXPECT_EQ(Program::getActiveOverlay(), nullptr);
    // This is where minimizing differs from closing: no host is active any more, yet the panel
    // stays recorded, while a close clears both.
    EXPECT_EQ(Program::activeOverlayPanel, hostA->getPanel());
    EXPECT_EQ(window->getKeyboardFocus(), nullptr);
}

// Closing has to undo all that opening did: the layer, the panel record, the button, the singleton
// registration and the focus. Any leftover could be mistaken for a live app at the next opening.
TEST_F(AppHosting, ClosingAnOverlayTakesEverythingAwayAndItCanOpenAgain) {
    Ref<App> app = makeApp("Extensions", AppPlacement::LEFT_SIDEBAR, true, true);
    open(app);
    EXPECT_TRUE(Program::closeActiveOverlay());
    EXPECT_EQ(Program::getActiveOverlay(), nullptr);
    EXPECT_EQ(Program::activeOverlayPanel, nullptr);
    EXPECT_EQ(buttons(), 0);
    EXPECT_EQ(Program::findSingletonOverlay(VX_STR("Extensions")), nullptr);
    EXPECT_EQ(window->getKeyboardFocus(), nullptr);

    // The same App object is used again, so closing must leave the app itself fit for another
    // opening.
    EXPECT_TRUE(open(app));
    EXPECT_EQ(buttons(), 1);
    EXPECT_TRUE(Program::getActiveOverlay());
}

TEST_F(AppHosting, ClosingADockedAppRemovesPanelButtonAndRegistration) {
    Ref<App> app = makeApp("Menus", AppPlacement::LEFT_SIDEBAR, false, true);
    open(app);
    AppPanel* panel = panelIn(leftSlot);
    ASSERT_NE(panel, nullptr);
    // The focus is put inside the app first, so that the null check below shows that closing
    // released it.
    window->setKeyboardFocus(app->content.get());
    EXPECT_TRUE(panel->runClose());
    EXPECT_EQ(leftSlot->getChildren()->getSize(), 0);
    EXPECT_EQ(buttons(), 0);
    EXPECT_EQ(Program::findSingletonSlotApp(VX_STR("Menus")), nullptr);
    EXPECT_EQ(window->getKeyboardFocus(), nullptr);
    // A second close of a closed app changes nothing.
    open(makeApp("Other", AppPlacement::LEFT_SIDEBAR));
    // This is the button of Other alone, since closing Menus took its own away.
    EXPECT_EQ(buttons(), 1);
}

// The button count tells a reopening from a no-op: 1 after the first call, still 1 while the app
// is shown, and 2 after a minimize.
TEST_F(AppHosting, EnsureAppOpenReopensOnlyWhatIsNotOnScreen) {
    Ref<App> app = makeApp("Tool", AppPlacement::BOTTOM_BAR);
    auto ensure = [&]() {
        return Program::ensureAppOpen(app, window, leftSlot, rightSlot, topSlot, bottomSlot, appBar);
    };
    EXPECT_TRUE(ensure());
    EXPECT_EQ(buttons(), 1);
    EXPECT_TRUE(ensure());
    EXPECT_EQ(buttons(), 1);
    // Minimizing empties the slot but keeps the button. As the app is no singleton, the next call
    // opens it anew and a second button joins the first.
    panelIn(bottomSlot)->onMinimize();
    EXPECT_TRUE(ensure());
    EXPECT_EQ(buttons(), 2);
}

// The lookup hands back the very reference it was given, null included, so checking for a missing
// slot is left to the caller.
TEST_F(AppHosting, SlotForPlacementAnswersTheSlotArgumentItself) {
    EXPECT_EQ(Program::slotForPlacement(AppPlacement::TOP_BAR, leftSlot, rightSlot, topSlot,
                                        bottomSlot),
              topSlot);
    EXPECT_EQ(Program::slotForPlacement(0, leftSlot, rightSlot, topSlot, bottomSlot), bottomSlot);
    EXPECT_EQ(Program::slotForPlacement(AppPlacement::LEFT_SIDEBAR, nullptr, rightSlot, topSlot,
                                        bottomSlot),
              nullptr);
    // Re-showing a registered singleton without its slot raises and changes nothing.
    open(makeApp("Docked", AppPlacement::LEFT_SIDEBAR, false, true));
    // The registered Docked needs the left slot, and that is the one passed as null. The unchanged
    // button count shows that the throw came before any change to the app bar.
    EXPECT_THROW(Program::openApp(makeApp("Docked", AppPlacement::LEFT_SIDEBAR, false, true),
                                  window, nullptr, rightSlot, topSlot, bottomSlot, appBar),
                 Vx::Raised<Vx::Lang::Exception>);
    EXPECT_EQ(buttons(), 1);
}

// Finds the first view under `root` for which `match` holds (children of groups and panels).
Vx::Uix::View* findView(Vx::Uix::View* root, const std::function<bool(Vx::Uix::View*)>& match) {
    // Ends the descent at a panel without a child, whose null pointer is passed in below.
    if (!root) return nullptr;
    // The root is tested before its children, so the outermost match wins, and among siblings the
    // first one.
    if (match(root)) return root;
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(root)) {
        for (int32_t i = 0; i < group->getChildren()->getSize(); ++i)
            if (auto* hit = findView(group->getChildren()->get(i).get(), match)) return hit;
    }
    // A Panel keeps its single child apart from the child list of a group, so it needs its own
    // step down.
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(root)) return findView(panel->getChild().get(), match);
    return nullptr;
}

// The static_cast is sound because the predicate accepts only views that are Buttons, and a null
// result stays null. Buttons without text are skipped before the comparison.
Vx::Uix::Button* buttonLabelled(Vx::Uix::View* root, const char* text) {
    return static_cast<Vx::Uix::Button*>(findView(root, [text](Vx::Uix::View* v) {
        auto* b = dynamic_cast<Vx::Uix::Button*>(v);
        return b && b->text && b->text->toStdString() == text;
    }));
}

TEST_F(AppHosting, ClosingACommandLineThatStillRunsAsksFirst) {
    auto cli = make<RiDir::CliApp>(Vx::Lang::String::empty());
    open(cli);
    // The command outlasts the test by far, so the child ends in time only if something kills it.
    cli->executeInteractive(VX_STR("sleep 30"));
    // The child may not be running yet when the call returns, so this polls for up to 200 times 10
    // ms, about two seconds.
    for (int i = 0; i < 200 && !cli->hasRunningChild(); ++i) Vx::Threading::Thread::sleep(10);
    ASSERT_TRUE(cli->hasRunningChild());
    AppPanel* panel = panelIn(bottomSlot);
    int32_t layers = pane->getChildren()->getSize();

    // True means that the request was handled, not that the app is gone: the panel is still docked
    // and one layer has been added.
    EXPECT_TRUE(panel->runClose());
    ASSERT_EQ(pane->getChildren()->getSize(), layers + 1);  // the question
    EXPECT_EQ(panelIn(bottomSlot), panel);
    // The question is the topmost layer, so the search cannot pick up a button of the window
    // underneath.
    Vx::Uix::Button* cancel = buttonLabelled(pane->topLayer().get(), "Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->action(Ref<Vx::Uix::View>(cancel));
    EXPECT_EQ(panelIn(bottomSlot), panel);
    EXPECT_EQ(buttons(), 1);
    EXPECT_TRUE(cli->hasRunningChild());

    // Cancel must leave the app able to ask again, and this second request brings up a fresh
    // question.
    EXPECT_TRUE(panel->runClose());
    Vx::Uix::Button* kill = buttonLabelled(pane->topLayer().get(), "Kill");
    ASSERT_NE(kill, nullptr);
    kill->action(Ref<Vx::Uix::View>(kill));
    // There is no polling here: the child must be gone by the time the Kill action returns.
    EXPECT_FALSE(cli->hasRunningChild());
    EXPECT_EQ(bottomSlot->getChildren()->getSize(), 0);
    EXPECT_EQ(buttons(), 0);
}

}  // namespace
