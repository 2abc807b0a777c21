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
#include "ide/ai/AddAiServiceView.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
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

// The first view of that class in the tree, depth first, panels' children included.
template <class T>
T* firstIn(View* view) {
    if (!view) return nullptr;
    if (auto* hit = dynamic_cast<T*>(view)) return hit;
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) return firstIn<T>(panel->getChild().get());
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (auto& child : group->getChildren())
            if (T* found = firstIn<T>(child.get())) return found;
    return nullptr;
}

// The brightest channel of any pixel inside the view's box, read back from the window.
int brightestIn(Vx::Uix::Window& window, Vx::Uix::View* view) {
    Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
    const int w = int(r->width) - 8, h = int(r->height) - 8;
    std::vector<uint32_t> pixels(size_t(std::max(w, 1)) * std::max(h, 1));
    if (w <= 0 || h <= 0 ||
        !window.readOffscreenPixels(int(window.contentLeft() + r->x) + 4, int(window.contentTop() + r->y) + 4, w, h,
                                    pixels.data()))
        return -1;
    int brightest = 0;
    for (uint32_t p : pixels) brightest = std::max({brightest, int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)});
    return brightest;
}

// Started as the user starts it, the IDE draws a placeholder dim wherever a field shows one: in
// Add AI Service the empty workspace field's hint is no brighter than the "muted" pen, so that
// it never reads as filled in. In a process of its own, as main runs once.
TEST(Startup, AnEmptyFieldsPlaceholderIsDrawnDim) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VxTest::Headless::prepareEnvironment();
            int code = 3;
            {
                VxTest::ScratchFolder scratch;
                Vx::IO::File::createDirectory(String::fromUtf8("config"));
                Vx::IO::File(String::fromUtf8(VX_SOURCE_DIR "/ide/data/config/fonts.json"))
                    .copy(String::fromUtf8("config/fonts.json"));
                Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [&code]() {
                    Ref<Vx::Uix::Window> window = Program::mainWindow;
                    Ref<Vx::Uix::MenuItem> add;
                    for (auto& menu : window->getMenuStrip()->menus)
                        for (auto& item : menu->items)
                            if (item->title && item->title->toStdString() == "Add AI Service...") add = item;
                    if (add && add->invokeClick()) {
                        auto* view = firstIn<RiDir::AddAiServiceView>(Program::getRootLayerPane().get());
                        if (view && view->workspaceField->getText()->isEmpty()) {
                            window->layout();
                            window->repaint();
                            const int muted = int(RiDir::AppPen::rgbOf(RiDir::AppPen::muted) & 0xFF);
                            const int brightest = brightestIn(*window, view->workspaceField.get());
                            code = brightest > 0 && brightest <= muted + 8 ? 0 : 1;
                            if (code) std::fprintf(stderr, "brightest %d, muted %d\n", brightest, muted);
                        }
                    }
                    window->close();
                });
                Program::main();
            }
            std::exit(code);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
