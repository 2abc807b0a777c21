// The side bar: its tab buttons while a workspace is open, the three contents of its pane,
// the Git tab's first-use path, and the splitter that resizes it, in the window start-up
// builds.
#include <gtest/gtest.h>

#include <atomic>

#include "foundation/io/File.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "ide/apps/IdeTasks.h"
#include "tests/support/ScratchFolder.h"
#include "foundation/process/Process.h"
#include "ide/git/RepoRegistry.h"
#include "ide/mainwindow/SidebarActions.h"
#include "tests/ide/mainwindow/MainWindowFixture.h"
#include "toolkit/text/WrappedTextView.h"

namespace {

using namespace MainWindowTest;
using Vx::Lang::String;

using Sidebar = MainWindowFixture;

// Checks the window as the fixture leaves it, before a test opens a workspace: an empty tab row,
// and the file tree inside its scroll view as the pane's child.
TEST_F(Sidebar, StartsWithoutTabsAndWithTheFileTree) {
    EXPECT_EQ(Program::sidebarTabRow->getChildren()->getSize(), 0);
    EXPECT_EQ(context->filesPane->getChild(), context->fileTreeScroll);
    EXPECT_EQ(context->fileTreeScroll->getChild(), Program::folderTree);
    // The preferred width is the content's; the panel's padding of 6 comes on both sides.
    EXPECT_EQ(context->sidebarPanel->width, 312.0);
    // Content layer: rule, top slot, main row, bottom slot, status bar.
    auto column = context->rootColumn->getChildren();
    // The size is asserted rather than expected so that a shorter column ends the test here,
    // before get(4) asks for a child that is not there. The row below is guarded the same way.
    ASSERT_EQ(column->getSize(), 5);
    EXPECT_EQ(column->get(2), context->mainRow);
    EXPECT_EQ(column->get(4), context->statusBar);
    auto row = context->mainRow->getChildren();
    ASSERT_EQ(row->getSize(), 5);
    EXPECT_EQ(row->get(0), context->leftSlot);
    EXPECT_EQ(row->get(2), context->splitter);
    EXPECT_EQ(row->get(3), context->editorColumn);
}

TEST_F(Sidebar, TabsAppearOnceInOrderWhileAWorkspaceIsOpen) {
    openWorkspace("/w");
    auto tabs = Program::sidebarTabRow->getChildren();
    ASSERT_EQ(tabs->getSize(), 3);
    EXPECT_EQ(tabs->get(0), Program::filesTabButton);
    EXPECT_EQ(tabs->get(1), Program::searchTabButton);
    EXPECT_EQ(tabs->get(2), Program::gitTabButton);
    // A further refresh with the same workspace open must leave the row alone; adding the buttons
    // blindly would give 6 children instead of 3.
    Program::refreshSidebarTabs();
    EXPECT_EQ(tabs->getSize(), 3);
    openWorkspace("");
    EXPECT_EQ(Program::sidebarTabRow->getChildren()->getSize(), 0);
}

TEST_F(Sidebar, WithoutIconsATabShowsItsTitle) {
    // The two null arguments leave the tab without icons, so the title has to appear as the
    // label's text. The handler only satisfies the signature, since nothing here clicks the tab.
    Ref<Vx::Uix::Label> tab = Program::makeSidebarTab(nullptr, nullptr, VX_STR("Files"),
                                                      [](const Ref<Vx::Uix::View>&) { return true; });
    EXPECT_EQ(tab->text->toStdString(), "Files");
    EXPECT_TRUE(tab->hoverEnabled);
    EXPECT_EQ(tab->padding->left, 6.0);
    EXPECT_EQ(tab->padding->top, 4.0);
}

TEST_F(Sidebar, SearchSetsTheRootEachTimeAndFilesBringsTheSameTreeBack) {
    openWorkspace("/w");
    clickView(Program::searchTabButton);
    EXPECT_EQ(context->filesPane->getChild(), Program::searchSidebar->content);
    EXPECT_EQ(Program::searchSidebar->getRoot()->toStdString(), "/w");
    // A view has a view context only while it is attached to the window, so this pair of checks
    // shows that the search page went in and the tree came out.
    EXPECT_TRUE(Program::searchSidebar->content->getViewContext());
    EXPECT_FALSE(context->fileTreeScroll->getViewContext());

    // The setting is changed directly, without openWorkspace, so only the second click can carry
    // the new root to the search page.
    RiDir::Settings::current->workspaceFolder = VX_STR("/other");
    clickView(Program::searchTabButton);
    EXPECT_EQ(Program::searchSidebar->getRoot()->toStdString(), "/other");

    clickView(Program::filesTabButton);
    EXPECT_EQ(context->filesPane->getChild(), context->fileTreeScroll);
    EXPECT_EQ(context->fileTreeScroll->getChild(), Program::folderTree);
    EXPECT_TRUE(Program::folderTree->getViewContext());
    EXPECT_FALSE(Program::searchSidebar->content->getViewContext());
}

TEST_F(Sidebar, TheSearchPageStartsWithItsHintAndNeedsAPhrase) {
    openWorkspace("/w");
    clickView(Program::searchTabButton);
    Ref<RiDir::SearchApp> search = Program::searchSidebar;
    ASSERT_EQ(search->rowTexts->getSize(), 1);
    EXPECT_EQ(search->rowTexts->get(0)->toStdString(), "Type a phrase and press Search.");
    EXPECT_EQ(search->queryField->placeholder->toStdString(), "Find in workspace...");
    // Nothing has been entered in the query field, so the run must end early: the hint stays the
    // single row and the status panel stays hidden.
    search->runSearch();
    ASSERT_EQ(search->rowTexts->getSize(), 1);
    EXPECT_EQ(search->rowTexts->get(0)->toStdString(), "Type a phrase and press Search.");
    EXPECT_FALSE(search->statusPanel->visible);
}

TEST_F(Sidebar, GitWithoutAProgramAsksForOneAndSavesWhatIsEntered) {
    openWorkspace("/w");
    RiDir::Settings::current->gitPath = String::empty();
    // Prompts and alerts are added as children of the window's pane. Counting from the present
    // number keeps the checks below independent of how many layers start-up made.
    int32_t layers = pane->getChildren()->getSize();
    clickView(Program::gitTabButton);
    EXPECT_EQ(context->filesPane->getChild(), context->fileTreeScroll);
    EXPECT_EQ(pane->getChildren()->getSize(), layers + 1);  // the set-up prompt

    // An empty entry is refused without an alert: the setting stays empty and the count stays at
    // layers + 1, the prompt opened by the click.
    make<RiDir::SidebarActions>(context)->saveGitPath(String::empty());
    EXPECT_TRUE(RiDir::Settings::current->gitPath->isEmpty());
    EXPECT_EQ(pane->getChildren()->getSize(), layers + 1);

    make<RiDir::SidebarActions>(context)->saveGitPath(VX_STR(" git "));
    EXPECT_EQ(RiDir::Settings::current->gitPath->toStdString(), " git ");  // as entered
    EXPECT_EQ(pane->getChildren()->getSize(), layers + 2);          // the alert

    clickView(Program::gitTabButton);
    EXPECT_EQ(context->filesPane->getChild(), Program::gitSidebar->content);
}

TEST_F(Sidebar, GitKeepsTheSelectedRepositoryWhileItIsListed) {
    // Repositories are folders that hold a ".git" folder, below a workspace of this test's own.
    VxTest::ScratchFolder scratch;
    ASSERT_TRUE(scratch.ready());
    // The temporary folder may be reached through a symbolic link. The canonical form lets the
    // listed repositories be compared with these paths as plain strings.
    Ref<String> ws = Vx::Lang::Process::canonicalPath(String::fromUtf8(scratch.path()));
    std::string w = ws->toStdString() + "/w";
    openWorkspace(w.c_str());
    RiDir::Settings::current->gitPath = VX_STR("git");
    clickView(Program::gitTabButton);
    // The test has made no repository yet, so there is nothing to select.
    EXPECT_EQ(Program::gitSidebar->getRepoPath()->toStdString(), "");

    for (const char* repo : {"/w/a/.git", "/w/b/.git"})
        ASSERT_TRUE(Vx::IO::File::createDirectories(String::fromUtf8(ws->toStdString() + repo)));
    clickView(Program::gitTabButton);
    // Both are listed, in the folder's listing order; the first is selected.
    Ref<RiDir::RepoRegistry::RepoList> listed = RiDir::RepoRegistry::getRepos(String::fromUtf8(w));
    ASSERT_EQ(listed->getSize(), 2);
    std::string first = listed->get(0)->toStdString(), second = listed->get(1)->toStdString();
    EXPECT_TRUE((first == w + "/a" && second == w + "/b") || (first == w + "/b" && second == w + "/a"));
    EXPECT_EQ(Program::gitSidebar->getRepoPath()->toStdString(), first);
    // The second repository is chosen because it is not the default. A click that simply selected
    // the first entry again would go unnoticed if the first were used here.
    Program::gitSidebar->setRepoPath(String::fromUtf8(second));
    clickView(Program::gitTabButton);
    EXPECT_EQ(Program::gitSidebar->getRepoPath()->toStdString(), second);
    // A selection that is no longer listed falls back to the first entry.
    Program::gitSidebar->setRepoPath(VX_STR("/gone"));
    clickView(Program::gitTabButton);
    EXPECT_EQ(Program::gitSidebar->getRepoPath()->toStdString(), first);
    EXPECT_EQ(Program::gitSidebar->popupLayer, Program::popupLayerDepth);
    // The status reads queued on the git worker end before the folder goes.
    std::atomic<bool> done{false};
    // The marker task goes to the same worker as the status reads, behind them. The flag is atomic
    // because the worker sets it while this thread polls, for at most 1000 sleeps of 10. The
    // scratch folder is removed when the test's scope ends, after this wait.
    Vx::Threading::TaskScheduler::schedule(RiDir::IdeTasks::GIT, [&done]() { done = true; });
    for (int i = 0; i < 1000 && !done; i++) Vx::Threading::Thread::sleep(10);
    EXPECT_TRUE(done);
}

// Drags the side bar's splitter with the mouse from its middle by each offset in turn.
class SplitterDrag : public MainWindowFixture {
protected:
    // Offsets are relative to the previous position, so {-60, -30} ends 90 to the left of the
    // start. The layout comes first to make the splitter's rectangle current, and the queue is
    // drained after each move so that the steps are handled one by one.
    void drag(const std::vector<int>& offsets) {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = context->splitter->computeWindowRect();
        int x = int(r->x) + 1, y = int(r->y + r->height / 2);
        VxTest::Headless::pushMove(*window, x, y);
        VxTest::Headless::pushButton(*window, true, x, y);
        VxTest::Headless::drain(*window);
        for (int dx : offsets) {
            x += dx;
            VxTest::Headless::pushMove(*window, x, y);
            VxTest::Headless::drain(*window);
        }
        VxTest::Headless::pushButton(*window, false, x, y);
        VxTest::Headless::drain(*window);
    }
};

// Each case starts at 300: 300 + 40 gives 340 and 300 - 60 - 30 gives 210, while 300 - 400 stops
// at the lower limit of 80 and 300 + 900 at the upper limit of 600.
TEST_F(SplitterDrag, ResizesTheSideBarBetweenItsLimits) {
    struct Case {
        std::vector<int> offsets;
        double width;
    } cases[] = {
        {{40}, 340.0},
        {{-60, -30}, 210.0},
        {{-400}, 80.0},
        {{900}, 600.0},
    };
    for (const Case& c : cases) {
        // Resetting the width keeps a case from starting where the previous one ended; the layout
        // at the start of drag applies it.
        context->sidebarPanel->preferredWidth = 300.0;
        drag(c.offsets);
        EXPECT_EQ(context->sidebarPanel->preferredWidth, c.width);
        EXPECT_EQ(context->sidebarPanel->width, c.width + 12.0);
        // The splitter follows the side bar's edge.
        EXPECT_EQ(context->splitter->x, context->sidebarPanel->x + context->sidebarPanel->width);
    }
}

TEST_F(SplitterDrag, ADragThatKeepsTheWidthLaysNothingOut) {
    auto actions = make<RiDir::SidebarActions>(context);
    context->sidebarPanel->preferredWidth = 80.0;
    context->sidebarPanel->width = 1.0;  // a layout would put it back to 80
    // The width already is at the lower limit, so -25 changes nothing and the marker width of 1
    // survives. The call still reports true.
    EXPECT_TRUE(actions->sidebarResize(-25.0));
    EXPECT_EQ(context->sidebarPanel->width, 1.0);
    EXPECT_TRUE(actions->sidebarResize(5.0));
    // 80 + 5 is 85, and the padding of 6 on both sides makes 97, which shows that this call did
    // lay out.
    EXPECT_EQ(context->sidebarPanel->width, 97.0);
}

}  // namespace
