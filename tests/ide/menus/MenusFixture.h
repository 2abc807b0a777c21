// The menu strip over a small start-up context: a real offscreen main window, the editor tab
// bar and its maps, an empty extension catalog, settings with no workspace open, the four app
// slots and the app bar, built in a scratch start-up folder that each test gets afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

#include "foundation/io/File.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/apps/App.h"
#include "ide/apps/AppPanel.h"
#include "ide/apps/OverlayHost.h"
#include "ide/apps/AppType.h"
#include "ide/cli/CliApp.h"
#include "ide/cli/ExtensionsMenuRebuildHook.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/program/MainLoop.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/search/SearchApp.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/RecentFolders.h"
#include "tests/ide/editing/EditorTabsContext.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/text/Label.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace MenusTest {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

// Puts together enough of the IDE in an offscreen window to drive its menus, by invoking an item
// directly or by clicking through an in-window menu bar. SetUp clears the program-wide pointers,
// fills a start-up context, builds the strip in two parts and lays the slots out in the window.
// The lookups read ctx->menuStrip, so they need a finished SetUp: pick goes through find, and find
// through menu, while pickThroughBar turns item positions into clicks. Much of the state sits in
// statics of Program, Settings and AppPanel, which is why they are cleared both before and after a
// test.
inline Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

// The first button captioned so in the view's tree, depth first (a dialog's answers, an
// editor's Save).
inline Ref<Vx::Uix::Button> buttonIn(Vx::Uix::View* view, const char* caption) {
    // A button with no text object is passed over before its caption is compared. A null view
    // fails each of the casts and gives null, so the recursion needs no check of its own.
    if (auto* button = dynamic_cast<Vx::Uix::Button*>(view))
        if (button->text && button->text->view() == caption) return Ref<Vx::Uix::Button>(button);
    // A view that is both a group and a panel is walked through its children only. The first hit
    // ends the search, so with two equal captions the earlier child wins.
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
        for (const auto& child : *group->getChildren())
            if (Ref<Vx::Uix::Button> found = buttonIn(child.get(), caption)) return found;
    } else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) {
        return buttonIn(panel->getChild().get(), caption);
    }
    return nullptr;
}

// These statics outlive a test, so whatever one leaves behind would be met by the next. It has to
// run before SetUp assigns Settings::current and folderTree, which it would set back to null.
inline void resetProgramState() {
    using RiDir::Program;
    Program::aiChatMenuItem = nullptr;
    Program::menuStrip = nullptr;
    Program::mainWindow = nullptr;
    Program::folderTree = nullptr;
    Program::gitSidebar = nullptr;
    Program::searchSidebar = nullptr;
    Program::workspaceTerminal = nullptr;
    Program::rootLayerPane = nullptr;
    Program::activeOverlayHost = nullptr;
    Program::activeOverlayPanel = nullptr;
    Program::singletonOverlays = nullptr;
    Program::singletonSlotApps = nullptr;
    // Callbacks are dropped along with the views, so that none set during one test is called in
    // the next.
    Program::openWorkspaceAction = nullptr;
    Program::reloadWorkspaceMenusAction = nullptr;
    Program::fileWrittenAction = nullptr;
    RiDir::MainLoop::periodicLook = nullptr;
    RiDir::AppPanel::activePanel = nullptr;
    RiDir::Settings::current = nullptr;
    RiDir::ExtensionsMenuRebuildHook::install(nullptr);
}

// gtest makes a new instance for each test, so the counters start at zero and bar starts out null
// without any work in SetUp.
class MenusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder comes before anything that uses a relative path, such as
        // config/workspaces.json below. If the check fails, SetUp returns here and gtest still
        // calls TearDown, which then meets a null window.
        folder.emplace();
        ASSERT_TRUE(folder->ready());
        scratch = folder->path();
        resetProgramState();
        // Tasks still queued are handled now, while the statics are cleared and before this test
        // has a window or context for them to touch.
        Vx::Threading::TaskScheduler::handleMainTasks();

        window = VxTest::Headless::openWindow(1000, 700);
        ASSERT_TRUE(window->isOpen());
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        ctx = EditingTest::makeEditorTabsContext(window);
        ctx->extensionCatalog = make<RiDir::Modules::Extensions::ExtensionCatalog>();
        ctx->recentFolders = make<RiDir::RecentFolders>(VX_STR("config/workspaces.json"));
        ctx->welcomeView = RiDir::Program::buildWelcomeView(ctx->recentFolders);
        settings = make<RiDir::Settings>(String::empty());
        // Program code reaches the settings through this static; the fixture keeps its own
        // reference to the same object, so a test can change a setting and have the menus see it.
        RiDir::Settings::current = settings;
        ctx->workspaceMenus = make<RiDir::WorkspaceMenus>(String::empty());
        ctx->leftSlot = make<Vx::Uix::VStack>(0.0);
        ctx->rightSlot = make<Vx::Uix::VStack>(0.0);
        ctx->topSlot = make<Vx::Uix::VStack>(0.0);
        ctx->bottomSlot = make<Vx::Uix::VStack>(0.0);
        ctx->appBar = make<Vx::Uix::HStack>(2.0);
        ctx->editorArea = make<Vx::Uix::VStack>(0.0);
        ctx->editorArea->growX = 1;
        ctx->editorArea->growY = 1;
        // The labels and the status row are only put in the context; SetUp does not add them to
        // the view tree.
        ctx->lnColLabel = make<Vx::Uix::Label>(String::empty());
        ctx->fileLabel = make<Vx::Uix::Label>(String::empty());
        ctx->statusRow = make<Vx::Uix::HStack>(0.0);
        RiDir::Program::folderTree = make<RiDir::FolderTreeView>();

        // App types and the chat factory are filled in between the two calls, so the first part
        // runs without those made here and the second finds them in the context.
        RiDir::Program::buildMenuStripFirstPart(ctx);
        ctx->appTypes = make<Vx::Collections::List<Ref<RiDir::AppType>>>();
        // Both factories capture the fixture and must not be called once it is gone. Their
        // counters let a test tell a newly made app from one that was reused.
        ctx->appTypes->add(make<RiDir::AppType>(VX_STR("New CLI"), [this]() -> Ref<RiDir::App> {
            cliFactoryCalls++;
            return make<RiDir::CliApp>(String::empty());
        }));
        ctx->chatAppFactory = [this]() -> Ref<RiDir::App> {
            auto app = make<RiDir::App>();
            app->title = VX_STR("AI Agent");
            app->content = make<Vx::Uix::Label>(VX_STR("chat"));
            chatFactoryCalls++;
            return app;
        };
        RiDir::Program::buildMenuStripSecondPart(ctx);

        auto column = make<Vx::Uix::VStack>(0.0);
        auto row = make<Vx::Uix::HStack>(0.0);
        // The row is the only child of the column given growth here, so it takes the height that
        // the slots, tab bar and app bar leave over.
        row->growY = 1;
        row->addChild(ctx->leftSlot);
        row->addChild(ctx->editorArea);
        row->addChild(ctx->rightSlot);
        column->addChild(ctx->topSlot);
        column->addChild(ctx->tabBar);
        column->addChild(row);
        column->addChild(ctx->bottomSlot);
        column->addChild(ctx->appBar);
        pane = make<Vx::Uix::LayeredPane>();
        pane->addLayer(column, 0);
        RiDir::Program::setRootLayerPane(pane);
        window->setRootView(pane);
        // Views need their places before a test can click on them; tasks queued while building are
        // then handled, so that the test starts from a settled window.
        window->layout();
        Vx::Threading::TaskScheduler::handleMainTasks();
    }

    void TearDown() override {
        // Queued tasks run first, while the window, the context and the statics they may refer to
        // still exist.
        Vx::Threading::TaskScheduler::handleMainTasks();
        // The terminal's child process is ended before resetProgramState drops the pointer through
        // which it is reached here.
        if (RiDir::Program::workspaceTerminal) RiDir::Program::workspaceTerminal->killRunningChild();
        if (window) window->close();
        bar = nullptr;
        resetProgramState();
        ctx = nullptr;
        window = nullptr;
        pane = nullptr;
        settings = nullptr;
        // The scratch folder goes last, after the objects that were given paths in it have been
        // let go.
        folder.reset();
    }

    // Taken from the strip, so a test sees what the menu bar shows.
    Ref<Vx::Uix::Menu> menu(const char* title) const {
        // The titles are compared by their characters, and the first match is returned.
        for (int32_t i = 0; i < ctx->menuStrip->menus->getSize(); i++)
            if (ctx->menuStrip->menus->get(i)->title->view() == title) return ctx->menuStrip->menus->get(i);
        return nullptr;
    }
    Ref<Vx::Uix::MenuItem> find(const char* menuTitle, const char* itemTitle) const {
        Ref<Vx::Uix::Menu> m = menu(menuTitle);
        // An unknown menu leaves m null, which ends the loop at once and gives null. Only the
        // menu's direct items are searched, not their sub-items.
        for (int32_t i = 0; m && i < m->items->getSize(); i++)
            if (m->items->get(i)->title->view() == itemTitle) return m->items->get(i);
        return nullptr;
    }
    // Runs the item's click with no window event involved. A missing item is recorded as a
    // failure, but EXPECT does not stop the test, so the null check is needed again in the return.
    bool pick(const char* menuTitle, const char* itemTitle) const {
        Ref<Vx::Uix::MenuItem> entry = find(menuTitle, itemTitle);
        EXPECT_TRUE(entry) << menuTitle << " / " << itemTitle;
        return entry && entry->invokeClick();
    }
    // Clicks through the in-window menu bar as the user does: the menu's title, then in each
    // popup the row titled by the next entry of `rows` (a row with sub-items opens the next
    // popup). The bar is installed on first use; false (with a failure) when a row is missing.
    bool pickThroughBar(const char* menuTitle, std::initializer_list<const char*> rows) {
        if (!bar) {
            // The layout after installing gives the bar its place before title positions are read
            // from it.
            bar = Vx::Uix::MenuBar::install(window);
            window->layout();
        }
        Vx::Threading::TaskScheduler::handleMainTasks();
        VxTest::Headless::drain(*window);
        int32_t at = -1;
        // There is no break, so the last menu with this title is taken, whereas menu() takes the
        // first.
        for (int32_t m = 0; m < ctx->menuStrip->menus->getSize(); m++)
            if (ctx->menuStrip->menus->get(m)->title->view() == menuTitle) at = m;
        EXPECT_GE(at, 0) << menuTitle;
        if (at < 0) return false;
        // Aims at the middle of the title: one that starts at x 40 and is 60 wide is clicked at x
        // 70.
        VxTest::Headless::click(*window, int(bar->titleX(at) + bar->titleWidth(at) / 2), int(bar->getReservedHeight() / 2));
        Ref<Vx::Collections::List<Ref<Vx::Uix::MenuItem>>> items = ctx->menuStrip->menus->get(at)->items;
        // Counts the popups already passed: the first row is clicked in popup 0, and its sub-items
        // are expected in popup 1.
        size_t level = 0;
        for (const char* title : rows) {
            int32_t row = -1;
            for (int32_t i = 0; items && i < items->getSize(); i++)
                if (items->get(i)->title && items->get(i)->title->view() == title) row = i;
            EXPECT_GE(row, 0) << title;
            EXPECT_GT(bar->getOpenPopups().size(), level) << title;
            if (row < 0 || bar->getOpenPopups().size() <= level) return false;
            // Held by a reference of its own, since the click may close popups and so change the
            // bar's list.
            const Ref<Vx::Uix::MenuPopup> popup = bar->getOpenPopups().at(level);
            // Popup positions are counted from the top of the content, so contentTop is added.
            // With contentTop 20, popup y 0, rowTop 30 and a row height of 20, the click lands at
            // y 60.
            VxTest::Headless::click(*window, int(popup->x + popup->width / 2),
                                    int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
            Vx::Threading::TaskScheduler::handleMainTasks();
            VxTest::Headless::drain(*window);
            // The next level is read from the menu model, not from the popup, which may have
            // closed. If there are no sub-items, a further title is reported as a missing row.
            items = items->get(row)->subItems;
            level++;
        }
        return true;
    }

    // A text file opened in an editor tab through the file tree's open action.
    void openFile(const std::string& name, const std::string& text) {
        // The name must lie in a folder that exists, as none is made here; a file already there is
        // replaced.
        std::string path = scratch + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), f);
        // Closing writes out the buffered text, so it has to come before the open action reads the
        // file.
        std::fclose(f);
        ctx->openPathAction(str(path));
    }
    std::string pathOf(const std::string& name) const { return scratch + "/" + name; }

    std::optional<VxTest::ScratchFolder> folder;
    std::string scratch;
    Ref<Vx::Uix::Window> window;
    Ref<Vx::Uix::LayeredPane> pane;
    Ref<RiDir::StartupContext> ctx;
    Ref<RiDir::Settings> settings;
    // The in-window menu bar, once pickThroughBar installed it.
    Ref<Vx::Uix::MenuBar> bar;
    int cliFactoryCalls = 0;
    int chatFactoryCalls = 0;
};

}  // namespace MenusTest
