// The main window as start-up builds it, with the in-window menu bar installed: the content
// stacks, the menu strip, the side bar with the find bar and the search page, the editor row,
// the tool apps and the root column over one start-up context, in an offscreen window and a
// scratch start-up folder. Keys and clicks go through the window's own event drain.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/search/SearchApp.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/RecentFolders.h"
#include "tests/ide/editing/EditorTabsContext.h"
#include "tests/ide/mainwindow/MainWindowFixture.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/window/Window.h"

namespace SearchTest {

// Gives each test a freshly assembled main window and the helpers to drive it. SetUp resets the
// program's static state, builds the views over ctx and puts the root column into a layered pane
// as the window's root view. A test then fills the workspace with write, opens it with
// openWorkspace and acts through click, key and type, which each end in settle so that the effects
// can be checked straight away. TearDown releases the window before the scratch folder.
class IdeWindowFixture : public ::testing::Test {
protected:
    using Program = RiDir::Program;
    static constexpr uint16_t Ctrl = KMOD_LCTRL;

    void SetUp() override {
        folder.emplace();
        ASSERT_TRUE(folder->ready());
        // These statics outlive a single test, so pointers and counts left by an earlier one are
        // cleared before anything is built.
        MenusTest::resetProgramState();
        Program::searchSidebar = nullptr;
        Program::gitSidebar = nullptr;
        Program::sidebarTabRow = nullptr;
        Program::openDialogCount = 0;
        // Runs tasks still queued from before, so they cannot land in the middle of the new
        // window's construction.
        Vx::Threading::TaskScheduler::handleMainTasks();

        window = VxTest::Headless::openWindow(1000, 700);
        ASSERT_TRUE(window->isOpen());
        bar = Vx::Uix::MenuBar::install(window);
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        ctx = EditingTest::makeEditorTabsContext(window);
        // This second reference keeps the context alive after the fixture itself is gone.
        MainWindowTest::keptContexts().push_back(ctx);
        ctx->sidebarFont = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 10);
        ctx->extensionCatalog = Vx::make<RiDir::Modules::Extensions::ExtensionCatalog>();
        ctx->recentFolders = Vx::make<RiDir::RecentFolders>(VX_STR("config/workspaces.json"));
        // Takes the recent folders set just above, so that assignment has to come first.
        ctx->welcomeView = Program::buildWelcomeView(ctx->recentFolders);
        settings = Vx::make<RiDir::Settings>(Vx::Lang::String::empty());
        RiDir::Settings::current = settings;
        ctx->workspaceMenus = Vx::make<RiDir::WorkspaceMenus>(Vx::Lang::String::empty());
        Program::folderTree = Program::buildFolderTree();

        // The steps share ctx and fill it in turn; the root column comes last and is what the pane
        // receives below.
        Program::buildContentStacks(ctx);
        Program::buildMenuStripFirstPart(ctx);
        Program::buildSideBar(ctx);
        Program::buildEditorRow(ctx);
        Program::buildToolApps(ctx);
        Program::buildMenuStripSecondPart(ctx);
        Program::buildRootColumn(ctx);
        pane = Vx::make<Vx::Uix::LayeredPane>();
        pane->addLayer(ctx->rootColumn, Program::contentLayerDepth);
        Program::setRootLayerPane(pane);
        window->setRootView(pane);
        window->layout();
        settle();
    }

    void TearDown() override {
        // Queued tasks run while the window, settings and folder still exist.
        Vx::Threading::TaskScheduler::handleMainTasks();
        // TearDown also runs when an assertion ended SetUp early, so the window may still be null.
        if (window) window->close();
        MenusTest::resetProgramState();
        Program::searchSidebar = nullptr;
        Program::gitSidebar = nullptr;
        Program::sidebarTabRow = nullptr;
        window = nullptr;
        pane = nullptr;
        settings = nullptr;
        folder.reset();
    }

    // The main-thread queue and one drain of the window's events.
    void settle() {
        // Tasks go first, so the events drained next meet their effects. This is a single pass and
        // does not wait for work on other threads.
        Vx::Threading::TaskScheduler::handleMainTasks();
        VxTest::Headless::drain(*window);
    }

    std::string workspace() const { return folder->path() + "/ws"; }
    std::string write(const std::string& relative, const std::string& text) {
        // The full path always holds a slash, so rfind finds one even for a bare name: "sub/a.c"
        // creates ws/sub, "a.c" creates ws.
        std::string full = workspace() + "/" + relative;
        Vx::IO::File::createDirectories(Vx::Lang::String::fromUtf8(full.substr(0, full.rfind('/'))));
        Vx::IO::writeToFile(Vx::Lang::String::fromUtf8(text), Vx::Lang::String::fromUtf8(full));
        return full;
    }
    void openWorkspace() {
        Vx::IO::File::createDirectories(Vx::Lang::String::fromUtf8(workspace()));
        // The setting has to be in place before the tabs are refreshed. Nothing is settled here,
        // so queued tasks wait for the next settle.
        settings->workspaceFolder = Vx::Lang::String::fromUtf8(workspace());
        Program::refreshSidebarTabs();
        window->layout();
    }

    // A click at the middle of the view, through the window.
    void click(const Vx::Ref<Vx::Uix::View>& view) {
        // Brings positions up to date before the rectangle is read.
        window->layout();
        Vx::Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        // The content offset is added to the view's rectangle: with a content top of 20, y 40 and
        // height 30, the click lands at 75.
        VxTest::Headless::click(*window, int(window->contentLeft() + r->x + r->width / 2),
                                int(window->contentTop() + r->y + r->height / 2));
        settle();
    }
    void key(SDL_Keycode symbol, uint16_t mods = KMOD_NONE) {
        VxTest::Headless::key(*window, symbol, mods);
        settle();
    }
    void type(const char* text) {
        VxTest::Headless::type(*window, text);
        settle();
    }

    // Optional, so that SetUp can create the folder and TearDown can remove it last.
    std::optional<VxTest::ScratchFolder> folder;
    Vx::Ref<Vx::Uix::Window> window;
    Vx::Ref<Vx::Uix::MenuBar> bar;
    Vx::Ref<Vx::Uix::LayeredPane> pane;
    Vx::Ref<RiDir::StartupContext> ctx;
    Vx::Ref<RiDir::Settings> settings;
};

}  // namespace SearchTest
