// The whole start-up in this process, from a scratch start-up folder: the main window exists
// with its menu strip, side bar and status bar, "Quit" ends the loop, and main returns after
// its shut-down steps.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/program/Program.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;
using RiDir::Program;

// Every label text under the view, depth first.
void collectLabels(const Ref<View>& view, std::vector<std::string>& out) {
    if (!view) return;
    if (auto label = Vx::refCast<Vx::Uix::Label>(view))
        if (label->text) out.push_back(label->text->toStdString());
    if (auto panel = Vx::refCast<Vx::Uix::Panel>(view)) collectLabels(panel->getChild(), out);
    if (auto group = Vx::refCast<Vx::Uix::ViewGroup>(view))
        for (auto& child : group->getChildren()) collectLabels(child, out);
}

struct FirstPass {
    bool ran = false;
    std::vector<std::string> menus;
    std::vector<std::string> labels;
    bool sidebarRowEmpty = false;
    bool quitFound = false;
};

TEST(Startup, TheMainWindowComesUpAndQuitEndsTheRun) {
    VxTest::Headless::prepareEnvironment();
    // A scratch start-up folder: the committed configuration, no images.
    VxTest::ScratchFolder scratch;
    ASSERT_TRUE(scratch.ready());
    Vx::IO::File::createDirectory(String::fromUtf8("config"));
    Vx::IO::File(String::fromUtf8(VX_SOURCE_DIR "/ide/data/config/fonts.json")).copy(String::fromUtf8("config/fonts.json"));

    FirstPass seen;
    // Queued before main: the loop's first pass runs it, after start-up has built everything.
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [&seen]() {
        seen.ran = true;
        Ref<Vx::Uix::Window> window = Program::mainWindow;
        ASSERT_TRUE(window && window->isOpen());
        Ref<Vx::Uix::MenuStrip> strip = window->getMenuStrip();
        ASSERT_TRUE(strip);
        Ref<Vx::Uix::MenuItem> quit;
        for (auto& menu : strip->menus) {
            seen.menus.push_back(menu->title->toStdString());
            for (auto& item : menu->items)
                if (item->title && item->title->toStdString() == "Quit") quit = item;
        }
        seen.sidebarRowEmpty = Program::sidebarTabRow && Program::sidebarTabRow->getChildren()->isEmpty();
        collectLabels(window->getRootView(), seen.labels);
        seen.quitFound = static_cast<bool>(quit);
        if (quit)
            quit->invokeClick();
        else
            window->close();
    });

    testing::internal::CaptureStdout();
    Program::main();
    std::string out = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.menus, (std::vector<std::string>{"Ostrel Dovra", "File", "Edit", "Workspace", "Extensions",
                                                    "AI Agent", "Tools"}));
    EXPECT_TRUE(seen.quitFound);
    EXPECT_TRUE(seen.sidebarRowEmpty);
    // The cursor position starts at "Ln 1, Col 1"; opening the Welcome tab leaves it as it is.
    std::string texts;
    for (const std::string& t : seen.labels) texts += "[" + t + "]";
    EXPECT_NE(std::find(seen.labels.begin(), seen.labels.end(), "Ln 1, Col 1"), seen.labels.end()) << texts;
    EXPECT_FALSE(Program::mainWindow->isOpen());
    EXPECT_EQ(Program::getRootLayerPane()->findLayerZ(Program::getRootLayerPane()->getChildren()->get(0).get()), 0);
    EXPECT_NE(out.find("Splash: images/ostrel-dovra.png not found\n"), std::string::npos) << out;
    EXPECT_NE(out.find(", window sizes from built-in defaults (no template matched this screen)\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("[startup] screen "), out.find("[startup] "));
}

TEST(Startup, ATerminateSignalDuringTheSplashEndsTheProgramThere) {
    // In a process of its own. Had the splash swallowed the signal, start-up would build the
    // whole IDE and the first pass of its loop would run the task queued here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VxTest::Headless::prepareEnvironment();
            int code = 3;
            {
                VxTest::ScratchFolder scratch;
                if (scratch.ready() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                                           [] { std::exit(2); });
                    std::raise(SIGTERM);
                    Program::main();
                    code = Program::mainWindow ? 1 : 0;
                }
            }
            std::exit(code);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
