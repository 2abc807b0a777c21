// The root layered pane's bookkeeping: dialog depths, popups and the permission wait, and the
// start-up folder's path rule.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/threading/Thread.h"
#include "ide/program/Program.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/ViewGroup.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::LayeredPane;
using Vx::Uix::View;
using RiDir::Program;

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// Program holds the pane, the dialog depth and count, the start-up folder and the sleep function
// as statics, so what one test leaves would reach the next. The reset therefore runs before and
// after each test.
class RootPane : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        Program::rootLayerPane = nullptr;
        Program::nextDialogDepth = 151;
        Program::openDialogCount = 0;
        Program::startupDir = String::empty();
        // Some tests replace this with a lambda that captures their locals by reference. Those are
        // gone once the test returns, so the real sleep must be back by then.
        Program::permissionSleep = [](int64_t ms) { Vx::Threading::Thread::sleep(ms); };
    }
    // A pane with `count` dialog layers at the given depths, stored as the root pane.
    static Ref<LayeredPane> paneWithDialogs(std::initializer_list<int32_t> depths) {
        auto pane = Vx::make<LayeredPane>();
        for (int32_t z : depths) pane->addLayer(Vx::make<View>(), z);
        Program::setRootLayerPane(pane);
        return pane;
    }
};

TEST_F(RootPane, DialogDepthsCountUpAndStartAgainOnceAllAreClosed) {
    EXPECT_EQ(Program::nextDialogZ(), 151);
    EXPECT_EQ(Program::nextDialogZ(), 152);
    EXPECT_EQ(Program::openDialogCount, 2);

    // Three closings for two open dialogs: the count stops at 0 instead of reaching -1, and the
    // next depth is 151 although the counter stood at 170.
    Program::nextDialogDepth = 170;
    Program::countDialogClosed();
    Program::countDialogClosed();
    Program::countDialogClosed();
    EXPECT_EQ(Program::openDialogCount, 0);
    EXPECT_EQ(Program::nextDialogZ(), 151);
}

TEST_F(RootPane, DialogsPastTheRangeArePackedDownInTheirOrder) {
    // With the counter at 199, the dialogs at 196, 197 and 198 move to 151, 152 and 153, the new
    // one gets 154 and the counter goes on at 155. The layers at 0 and 200 lie outside the dialog
    // range and keep their depths.
    auto pane = paneWithDialogs({0, 196, 197, 198, 200});
    Ref<View> first = pane->getChildren()->get(1);
    Program::openDialogCount = 3;
    Program::nextDialogDepth = 199;
    EXPECT_EQ(Program::nextDialogZ(), 154);
    EXPECT_EQ(Program::nextDialogDepth, 155);
    EXPECT_EQ(Program::openDialogCount, 4);
    EXPECT_EQ(pane->findLayerZ(first.get()), 151);
    EXPECT_EQ(pane->layerZ->get(3), 153);
    EXPECT_EQ(pane->layerZ->get(4), 200);
}

TEST_F(RootPane, BeyondFortyEightOpenDialogsEveryNewOneShares199) {
    auto pane = Vx::make<LayeredPane>();
    Program::setRootLayerPane(pane);
    // Depths 151 to 198 are 48 places, all taken here, so packing frees none and the next two
    // dialogs both get 199, still below the popups' 200. Both are counted: 48 + 2 = 50.
    for (int i = 0; i < 48; ++i) pane->addLayer(Vx::make<View>(), Program::nextDialogZ());
    EXPECT_EQ(Program::nextDialogZ(), 199);
    EXPECT_EQ(Program::nextDialogZ(), 199);
    EXPECT_EQ(Program::openDialogCount, 50);

    // No pane means no layers to pack, so numbering restarts at 151 even with 50 dialogs counted
    // as open.
    Program::rootLayerPane = nullptr;
    Program::nextDialogDepth = 199;
    EXPECT_EQ(Program::nextDialogZ(), 151);
}

TEST_F(RootPane, APopupCoversThePaneAtThePopupDepthAndClosingRepaintsTheWindow) {
    auto window = VxTest::Headless::openWindow(800, 600);
    auto pane = Vx::make<LayeredPane>();
    pane->addLayer(Vx::make<View>(), 0);
    window->setRootView(pane);
    window->layout();
    Program::setRootLayerPane(pane);

    auto popup = Vx::make<Vx::Uix::PopupMenu>();
    Program::openPopup(popup);
    EXPECT_EQ(pane->findLayerZ(popup.get()), 200);
    EXPECT_EQ(popup->host, pane.get());
    EXPECT_EQ(popup->layerDepth, 200);
    EXPECT_EQ(popup->x, 0.0);
    EXPECT_EQ(popup->width, pane->innerWidth());
    EXPECT_EQ(popup->height, pane->innerHeight());

    Program::closePopup(popup);
    EXPECT_FALSE(pane->containsLayer(popup.get()));
    // With the flag cleared by hand, a true value below can come only from closePopup. The popup
    // passed there was never opened, so the repaint does not depend on a layer being removed.
    window->handleInput();
    window->repaintAll = false;
    Program::closePopup(Vx::make<Vx::Uix::PopupMenu>());
    EXPECT_TRUE(window->repaintAll.load());
    window->close();
}

TEST_F(RootPane, WithoutAPaneOrAWindowThePermissionIsRefusedAtOnce) {
    int sleeps = 0;
    // The first call finds no root pane, the second a pane that no window holds; both must return
    // false without one sleep, despite the 1000 ms allowed.
    Program::permissionSleep = [&](int64_t) { ++sleeps; };
    EXPECT_FALSE(Program::askPermissionBlocking(s("Allow command?"), s("make"), 1000));
    Program::setRootLayerPane(Vx::make<LayeredPane>());
    EXPECT_FALSE(Program::askPermissionBlocking(s("Allow command?"), s("make"), 1000));
    EXPECT_EQ(sleeps, 0);
}

// The button labelled `text` somewhere under `view`, or null.
Ref<Vx::Uix::Button> findButton(const Ref<View>& view, const std::string& text) {
    if (auto button = Vx::refCast<Vx::Uix::Button>(view))
        if (button->text && button->text->toStdString() == text) return button;
    if (auto panel = Vx::refCast<Vx::Uix::Panel>(view)) return panel->getChild() ? findButton(panel->getChild(), text) : nullptr;
    if (auto group = Vx::refCast<Vx::Uix::ViewGroup>(view))
        for (auto& child : group->getChildren())
            if (auto found = findButton(child, text)) return found;
    return nullptr;
}

class PermissionWait : public RootPane {
protected:
    void SetUp() override {
        // The base set-up goes first: its reset nulls the root pane and would undo the
        // setRootLayerPane call below.
        RootPane::SetUp();
        window = VxTest::Headless::openWindow(640, 480);
        pane = Vx::make<LayeredPane>();
        pane->addLayer(Vx::make<View>(), 0);
        window->setRootView(pane);
        window->layout();
        Program::setRootLayerPane(pane);
    }
    void TearDown() override {
        window->close();
        RootPane::TearDown();
    }
    // Runs the window's posted runnables until `done` is set.
    void pumpUntil(const std::atomic<bool>& done) {
        // There is no time limit here, so call this only when the worker is bound to finish, as it
        // is once its question has been answered.
        while (!done.load()) {
            window->pumpMainThreadTasks();
            Vx::Threading::Thread::sleep(5);
        }
    }
    Ref<Vx::Uix::Window> window;
    Ref<LayeredPane> pane;
};

TEST_F(PermissionWait, NoAnswerTimesOutAfterWholeStepsAndTheQuestionStays) {
    struct Case {
        int64_t timeoutMs;
        int sleeps;
    } cases[] = {{250, 3}, {200, 2}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        std::atomic<int> sleeps{0};
        Program::permissionSleep = [&](int64_t ms) {
            EXPECT_EQ(ms, 100);
            ++sleeps;
        };
        std::atomic<bool> done{false};
        bool answer = true;
        std::thread worker([&] {
            answer = Program::askPermissionBlocking(s("Allow command?"), s("make all"), c.timeoutMs);
            done = true;
        });
        // Joining before the window is pumped keeps the prompt from showing, and so from being
        // answered, during the wait.
        worker.join();
        EXPECT_FALSE(answer) << c.timeoutMs;
        EXPECT_EQ(sleeps.load(), c.sleeps) << c.timeoutMs;
        // The prompt was posted all the same, and shows once the main thread runs it.
        window->pumpMainThreadTasks();
        EXPECT_TRUE(findButton(pane, "Allow")) << c.timeoutMs;
    }
}

TEST_F(PermissionWait, TheUsersAnswerOnTheMainThreadEndsTheWaitOnTheWorker) {
    Program::permissionPollMs = 10;
    for (const char* choice : {"Allow", "Deny"}) {
        std::atomic<bool> done{false};
        bool answer = false;
        std::thread worker([&] {
            answer = Program::askPermissionBlocking(s("Remove command?"), s("make"), 10000);
            done = true;
        });
        Ref<Vx::Uix::Button> button;
        // At most 2000 rounds of 5 ms, about the 10000 ms the worker itself waits for an answer.
        for (int round = 0; round < 2000 && !(button = findButton(pane, choice)); ++round) {
            window->pumpMainThreadTasks();
            Vx::Threading::Thread::sleep(5);
        }
        if (!button) {
            // The worker must be joined before FAIL returns, as destroying a joinable std::thread
            // terminates the program. It ends through its own time-out.
            worker.join();
            FAIL() << "the prompt never showed " << choice;
        }
        EXPECT_FALSE(done.load());
        // The action runs on this thread, which plays the main thread; the worker sees the answer
        // from its polling and then sets done.
        button->action(button);
        pumpUntil(done);
        worker.join();
        EXPECT_EQ(answer, std::string(choice) == "Allow");
    }
    // The fixture's reset does not cover this interval, and the time-out test counts on steps of
    // 100 ms.
    Program::permissionPollMs = 100;
}

TEST(StartupFolder, PathsJoinWithOneSlashUnlessTheFolderEndsInASeparator) {
    struct Case {
        const char *folder, *path, *joined;
    } cases[] = {
        {"", "config/workspaces.json", "config/workspaces.json"},
        {"/opt/od", "config/a.json", "/opt/od/config/a.json"},
        {"/opt/od/", "config/a.json", "/opt/od/config/a.json"},
        {"Work:", "config/a.json", "Work:config/a.json"},
        {"/opt/od", "", "/opt/od"},
        {"/opt/od", "/etc/x", "/opt/od//etc/x"},
        {"/opt/od/", "/x", "/opt/od//x"},
    };
    // Both '/' and ':' count as a separator at the folder's end. An empty folder or path leaves
    // the other part unchanged, and a path with a leading slash is joined like any other, which
    // gives the double slash.
    for (const Case& c : cases) {
        Program::startupDir = s(c.folder);
        EXPECT_EQ(Program::fromStartupDir(s(c.path))->toStdString(), c.joined) << c.folder << " + " << c.path;
    }
    Program::startupDir = String::empty();
    // The canonical form of the empty path is empty here, so nothing is recorded.
    Program::captureStartupDir();
    EXPECT_EQ(Program::startupDir->toStdString(), "");
    Program::startupDir = s("/kept");
    Program::captureStartupDir();
    EXPECT_EQ(Program::startupDir->toStdString(), "/kept");
    // This test does not use the RootPane fixture, so it has to clear the folder itself.
    Program::startupDir = String::empty();
}

}  // namespace
