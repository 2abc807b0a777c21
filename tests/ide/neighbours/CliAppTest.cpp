// The command line's interactive child: it runs in the panel's folder, is reported while it
// runs, and Kill ends it together with what it started.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "ide/apps/AppPlacement.h"
#include "ide/cli/CliApp.h"
#include "toolkit/text/TextField.h"
#include "tests/ide/neighbours/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace NeighboursTest {
namespace {

using Vx::make;

class CliAppTest : public ScratchFolder {};

bool processExists(pid_t pid) { return kill(pid, 0) == 0; }

TEST_F(CliAppTest, KillEndsTheChildAndItsProcessGroup) {
    auto app = make<RiDir::CliApp>(str(root));
    EXPECT_EQ(app->title->toStdString(), "CLI");
    EXPECT_EQ(app->placement, RiDir::AppPlacement::BOTTOM_BAR);
    EXPECT_EQ(app->focusView.get(), static_cast<Vx::Uix::View*>(app->view->getInput().get()));
    EXPECT_FALSE(app->hasRunningChild());
    EXPECT_EQ(app->runningCommand()->toStdString(), "");

    // The child starts a grandchild of its own and records both process ids in its folder.
    app->executeInteractive(VX_STR("sleep 60 & echo $! > grandchild; echo $$ > child; wait"));
    ASSERT_TRUE(VxTest::waitUntil([&] { return Vx::IO::File(str(path("child"))).exists() &&
                                               Vx::IO::File(str(path("grandchild"))).exists(); }));
    pid_t child = std::stoi(read("child"));
    pid_t grandchild = std::stoi(read("grandchild"));
    EXPECT_TRUE(app->hasRunningChild());
    EXPECT_EQ(app->runningCommand()->toStdString(), "sleep 60 & echo $! > grandchild; echo $$ > child; wait");

    app->killRunningChild();
    EXPECT_FALSE(app->hasRunningChild());
    EXPECT_TRUE(VxTest::waitUntil([&] { return !processExists(child) && !processExists(grandchild); }));
}

TEST_F(CliAppTest, AFinishedChildIsNoLongerRunning) {
    auto app = make<RiDir::CliApp>(str(root));
    app->executeInteractive(VX_STR("pwd > where"));
    ASSERT_TRUE(VxTest::waitUntil([&] { return !app->hasRunningChild(); }));
    EXPECT_EQ(read("where"), root + "\n");
    app->killRunningChild();  // nothing runs: nothing happens
    EXPECT_EQ(app->runningCommand()->toStdString(), "");
}

}  // namespace
}  // namespace NeighboursTest
