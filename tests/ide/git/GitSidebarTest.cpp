// The Git side bar: the rows of each state, the section trees (sorting, folders, compaction),
// labels and badges, rows made only where they are seen, the commit message across refreshes,
// and the actions against a real repository (stage, commit, discard, ignore).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "ide/apps/IdeTasks.h"
#include "ide/agent/RepositoryKeeper.h"
#include "ide/git/GitOperation.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/git/GitTreeRows.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/program/Program.h"
#include "tests/ide/git/GitRepoFixture.h"
#include "tests/support/OpenWatch.h"
#include "tests/support/PipeWatchdog.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace GitSidebarTests {
namespace {

using GitTest::str;
using RiDir::GitSidebarApp;
using RiDir::GitStatusEntry;
using RiDir::GitTreeRows;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Rows = std::vector<std::string>;

// The side bar's rows as text: labels by their text, a tree by its rows, other views by kind.
Rows rowsOf(const GitSidebarApp& app) {
    Rows out;
    for (const auto& child : *app.body->getChildren()) {
        if (child->isInstanceOf(GitTreeRows::vxStaticClass())) {
            for (const auto& row : static_cast<GitTreeRows*>(child.get())->getRows()) out.push_back(row.text->toStdString());
        } else if (child->isInstanceOf(Vx::Uix::Label::vxStaticClass())) {
            out.push_back(static_cast<Vx::Uix::Label*>(child.get())->text->toStdString());
        } else if (child->isInstanceOf(Vx::Uix::Separator::vxStaticClass())) {
            out.push_back("--");
        } else if (child->isInstanceOf(Vx::Uix::HStack::vxStaticClass())) {
            out.push_back("[Pull Push More]");
        } else if (child->isInstanceOf(Vx::Uix::TextField::vxStaticClass())) {
            out.push_back("[field]");
        } else if (child->isInstanceOf(Vx::Uix::Button::vxStaticClass())) {
            out.push_back("[Commit]");
        } else if (child->isInstanceOf(Vx::Uix::WrappedTextView::vxStaticClass())) {
            out.push_back(static_cast<Vx::Uix::WrappedTextView*>(child.get())->text->toStdString());
        } else if (child->isInstanceOf(Vx::Uix::DropDown::vxStaticClass())) {
            out.push_back("[" + static_cast<Vx::Uix::DropDown*>(child.get())->getSelectedLabel()->toStdString() + "]");
        }
    }
    return out;
}

Ref<GitSidebarApp::EntryList> entries(std::initializer_list<std::tuple<const char*, const char*, bool, bool>> list) {
    auto out = make<GitSidebarApp::EntryList>();
    for (auto [kind, path, staged, tracked] : list) out->add(make<GitStatusEntry>(str(kind), str(path), staged, tracked));
    return out;
}

// Applies a status as if the worker had read it.
void apply(GitSidebarApp& app, const Ref<GitSidebarApp::EntryList>& list) {
    app.refreshGen++;
    app.applyStatusResult(list, app.refreshGen);
}

TEST(GitSidebarViews, EachStateShowsItsRows) {
    auto app = make<GitSidebarApp>();
    EXPECT_EQ(rowsOf(*app), (Rows{"No repository selected."}));
    app->repoPath = str("/r");
    apply(*app, entries({}));
    EXPECT_EQ(rowsOf(*app), (Rows{"/r", "[Pull Push More]", "(clean)"}));
    apply(*app, entries({{"untracked", "u.txt", false, false}}));
    EXPECT_EQ(rowsOf(*app), (Rows{"/r", "[Pull Push More]", "Untracked", "u.txt"}));
    apply(*app, entries({{"untracked", "u.txt", false, false}, {"modified", "s.c", true, true}}));
    EXPECT_EQ(rowsOf(*app), (Rows{"/r", "[Pull Push More]", "Staged", "s.c", "--", "Untracked", "u.txt", "--",
                                  "Commit message:", "[field]", "[Commit]"}));
    // Two repositories give a drop-down showing the selected one's label.
    auto repos = make<GitSidebarApp::RepoList>();
    repos->add(str("/ws"));
    repos->add(str("/ws/tools/lib"));
    app->setRepos(repos, str("/ws"));
    app->repoPath = str("/ws/tools/lib");
    apply(*app, entries({}));
    EXPECT_EQ(rowsOf(*app).front(), "[tools/lib]");
    // A result of an older refresh is dropped.
    int32_t stale = app->refreshGen;
    app->refreshGen++;
    app->applyStatusResult(entries({{"untracked", "late.txt", false, false}}), stale);
    EXPECT_EQ(rowsOf(*app).back(), "(clean)");
}

// A repository an agent's command made in the user's folders, set aside after it, is told in the
// side bar of that workspace (and of none other).
TEST(GitSidebarViews, ARepositorySetAsideAfterACommandIsTold) {
    RiDir::RepositoryKeeper::noteSetAside("/ws-told", "the command made '/ws-told/src/.git' in the folder '/ws-told/src'");
    auto app = make<GitSidebarApp>();
    app->setRepos(nullptr, str("/ws-told"));
    app->repoPath = str("/ws-told");
    apply(*app, entries({}));
    EXPECT_EQ(rowsOf(*app), (Rows{"Set aside after an agent's command: the command made '/ws-told/src/.git' in the folder "
                                  "'/ws-told/src'.",
                                  "/ws-told", "[Pull Push More]", "(clean)"}));
    app->setRepos(nullptr, str("/ws-told-not"));
    app->repoPath = str("/ws-told-not");
    apply(*app, entries({}));
    EXPECT_EQ(rowsOf(*app), (Rows{"/ws-told-not", "[Pull Push More]", "(clean)"}));
}

TEST(GitSidebarViews, TreesAreSortedFoldedAndCompacted) {
    auto app = make<GitSidebarApp>();
    app->repoPath = str("/r");
    apply(*app, entries({{"untracked", "a/b/c/f2", false, false}, {"untracked", "a/b/c/f1", false, false}}));
    EXPECT_EQ(rowsOf(*app), (Rows{"/r", "[Pull Push More]", "Untracked", "a/b/c/", "  f1", "  f2"}));
    apply(*app, entries({{"untracked", "a/f0", false, false}, {"untracked", "a/b/f1", false, false}}));
    EXPECT_EQ(rowsOf(*app), (Rows{"/r", "[Pull Push More]", "Untracked", "a/", "  b/", "    f1", "  f0"}));
    apply(*app, entries({{"untracked", "a.txt", false, false},
                         {"untracked", "B.txt", false, false},
                         {"untracked", "a-b/x", false, false},
                         {"untracked", "a//b/", false, false},
                         {"untracked", "", false, false}}));
    EXPECT_EQ(rowsOf(*app), (Rows{"/r", "[Pull Push More]", "Untracked", "B.txt", "a-b/", "  x", "a.txt", "a/", "  b"}));
}

TEST(GitSidebarViews, LabelsBadgesAndOrder) {
    std::pair<const char*, const char*> badges[] = {{"deleted", "D"}, {"renamed", "R"}, {"new file", "A"},
                                                    {"modified", "M"}, {"copied", "M"}, {"unmerged", "M"},
                                                    {"Deleted", "M"}, {"T", "M"}};
    for (auto [kind, badge] : badges) EXPECT_EQ(GitSidebarApp::badgeForKind(str(kind))->toStdString(), badge);
    EXPECT_EQ(GitSidebarApp::badgeForKind(nullptr)->toStdString(), "M");
    std::pair<const char*, const char*> bases[] = {{"Work:", "Work:"}, {"a/b/", "a/b/"}, {"", ""}, {"a/b", "b"}};
    for (auto [p, base] : bases) EXPECT_EQ(GitSidebarApp::baseName(str(p))->toStdString(), base);
    auto app = make<GitSidebarApp>();
    struct Display {
        const char* root;
        const char* repo;
        const char* label;
    } displays[] = {{"/ws", "/ws/tools/lib", "tools/lib"}, {"/ws", "/ws", "ws"},         {"/ws", "/elsewhere/app", "app"},
                    {"", "DH0:Projects/app", "app"},        {"", "Work:", "Work:"},       {"/w", "/wx/y", "y"},
                    {"Work:", "Work:src", "src"}};
    for (auto d : displays) {
        app->setRepos(nullptr, str(d.root));
        EXPECT_EQ(app->repoDisplay(str(d.repo))->toStdString(), d.label) << d.repo;
    }
    EXPECT_TRUE(GitSidebarApp::strLess(str("ab"), str("abc")));
    EXPECT_FALSE(GitSidebarApp::strLess(str("abc"), str("ab")));
    EXPECT_FALSE(GitSidebarApp::strLess(str("a"), str("a")));
    EXPECT_TRUE(GitSidebarApp::strLess(str("B"), str("a")));
    // UTF-16 order: a character beyond the Basic Multilingual Plane sorts before U+FFFD.
    EXPECT_TRUE(GitSidebarApp::strLess(str("\xF0\x9F\x98\x80"), str("\xEF\xBF\xBD")));
    app->repoPath = str("Work:");
    EXPECT_EQ(app->fullPath(str("a/b.c"))->toStdString(), "Work:a/b.c");
    app->repoPath = str("/home/u/r/");
    EXPECT_EQ(app->fullPath(str("a/b.c"))->toStdString(), "/home/u/r/a/b.c");
    app->repoPath = str("/home/u/r");
    EXPECT_EQ(app->fullPath(str("a/b.c"))->toStdString(), "/home/u/r/a/b.c");

    std::pair<const char*, const char*> patterns[] = {
        {"a.txt", "/a.txt"}, {"dir/", "/dir/"}, {"#notes", "/\\#notes"}, {"!keep", "/\\!keep"},
        {"a*b?[c].txt", "/a\\*b\\?\\[c].txt"}, {"back\\slash", "/back\\\\slash"}, {"trail ", "/trail\\ "},
        {"sub/x y.c", "/sub/x y.c"}, {"cr\r", "/cr[\r]"}, {"a\rb", "/a\rb"}};
    for (auto [p, pattern] : patterns) EXPECT_EQ(GitSidebarApp::ignorePattern(str(p))->toStdString(), pattern) << p;
    EXPECT_FALSE(GitSidebarApp::ignorePattern(str("two\nlines")));
}

class SidebarInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = VxTest::Headless::openWindow(400, 600);
        ASSERT_TRUE(window->isOpen());
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        app = make<GitSidebarApp>();
        app->rowFont = window->font;
        window->setRootView(app->bodyScroll);
        window->layout();
    }
    void TearDown() override {
        app = nullptr;
        if (window) window->close();
    }
    std::vector<GitTreeRows*> trees() const {
        std::vector<GitTreeRows*> out;
        for (const auto& child : *app->body->getChildren())
            if (child->isInstanceOf(GitTreeRows::vxStaticClass())) out.push_back(static_cast<GitTreeRows*>(child.get()));
        return out;
    }
    Ref<Vx::Uix::Window> window;
    Ref<GitSidebarApp> app;
};

TEST_F(SidebarInWindow, TwentyThousandUntrackedFilesMakeOnlyTheRowsInSight) {
    app->repoPath = str("/r");
    auto list = make<GitSidebarApp::EntryList>();
    for (int32_t i = 0; i < 20000; i++) {
        std::string name = "gen/f" + std::to_string(19999 - i) + ".txt";
        list->add(make<GitStatusEntry>(str("untracked"), str(name), false, false));
    }
    apply(*app, list);
    window->repaint();
    ASSERT_EQ(trees().size(), 1u);
    GitTreeRows* tree = trees()[0];
    ASSERT_EQ(tree->getRows().size(), 20001u);
    EXPECT_EQ(tree->getRows()[1].text->toStdString(), "  f0.txt");
    EXPECT_LT(tree->madeCount(), 80);
    EXPECT_EQ(tree->firstMade(), 0);
    // The second row is painted where it stands: just below the first, inside the tree.
    ASSERT_TRUE(tree->rowView(1));
    EXPECT_TRUE(tree->rowView(1)->paintedText);
    Ref<Vx::Uix::Rectangle> treeRect = tree->computeWindowRect(), rowRect = tree->rowView(1)->computeWindowRect();
    EXPECT_DOUBLE_EQ(rowRect->y, treeRect->y + tree->getRowHeight());
    // Scrolled to the end, the last rows are made and laid out where they belong.
    app->bodyScroll->scrollByPixels(1e9);
    EXPECT_GT(tree->firstMade(), 19000);
    Ref<Vx::Uix::Label> last = tree->rowView(20000);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text->toStdString(), "  f9999.txt");
    EXPECT_DOUBLE_EQ(last->y, tree->innerY() - tree->y + 20000 * tree->getRowHeight());
    EXPECT_LT(tree->madeCount(), 80);
}

TEST(GitSidebarViews, ManyFoldersKeepEveryRow) {
    auto app = make<GitSidebarApp>();
    app->repoPath = str("/r");
    auto list = make<GitSidebarApp::EntryList>();
    for (int32_t d = 0; d < 100; d++)
        for (int32_t f = 0; f < 200; f++)
            list->add(make<GitStatusEntry>(str("untracked"), str("dir" + std::to_string(d) + "/file_" + std::to_string(f) + ".txt"), false, false));
    apply(*app, list);
    EXPECT_EQ(rowsOf(*app).size(), 3u + 20100u);
}

class SidebarActions : public GitTest::GitRepoFixture {
protected:
    void SetUp() override {
        GitRepoFixture::SetUp();
        makeRepo("r");
        app = make<GitSidebarApp>();
        app->onOpenFile = [this](const Ref<String>& p) {
            opened.push_back(p->toStdString());
            return true;
        };
        app->setRepoPath(str(path("r")));  // no window: the status is read at once
    }
    void TearDown() override {
        app = nullptr;
        GitRepoFixture::TearDown();
    }
    Ref<GitSidebarApp> app;
    std::vector<std::string> opened;
};

TEST_F(SidebarActions, StageCommitDiscardAndIgnoreAsTyped) {
    const char* name = "-it's $HOME `x`.txt";
    write(std::string("r/") + name, "new\n");
    write("r/a.txt", "one\nchanged\n");
    app->refresh();
    EXPECT_EQ(rowsOf(*app), (Rows{path("r"), "[Pull Push More]", "Unstaged", "a.txt", "--", "Untracked", name}));
    app->gitAddAndRefresh(str(name));
    app->gitAddAndRefresh(str("a.txt"));
    ASSERT_TRUE(app->commitMessageField);
    app->commitMessageField->setText(str("it's $HOME `x` \"quoted\""));
    app->gitCommitAndRefresh();
    EXPECT_EQ(out("git log -1 --format=%B", "r"), "it's $HOME `x` \"quoted\"\n\n");
    EXPECT_TRUE(sh("git cat-file -e HEAD:" + Vx::Lang::Process::shellQuote(str(name))->toStdString(), "r"));
    EXPECT_EQ(rowsOf(*app).back(), "(clean)");

    // Discard brings back the committed text; a rename gives back the old name and keeps the new file.
    write("r/a.txt", "scribbled\n");
    app->refresh();
    app->gitDiscardAndRefresh(str("a.txt"));
    EXPECT_EQ(read("r/a.txt"), "one\nchanged\n");
    ASSERT_TRUE(sh("git mv a.txt b.txt", "r"));
    app->refresh();
    app->gitDiscardAndRefresh(str("b.txt"));
    EXPECT_EQ(read("r/a.txt"), "one\nchanged\n");
    EXPECT_EQ(read("r/b.txt"), "one\nchanged\n");
    EXPECT_EQ(rowsOf(*app), (Rows{path("r"), "[Pull Push More]", "Untracked", "b.txt"}));

    // Ignoring appends an exact, anchored line (after a line end the file lacked) and opens the file.
    write("r/.gitignore", "*.log\r\nbuild/");
    write("r/#odd [1].txt", "");
    write("r/dir/x.o", "");
    app->gitIgnoreAndOpenAndRefresh(str("#odd [1].txt"));
    app->gitIgnoreAndOpenAndRefresh(str("dir/"));
    EXPECT_EQ(read("r/.gitignore"), "*.log\r\nbuild/\r\n/\\#odd \\[1].txt\r\n/dir/\r\n");
    EXPECT_EQ(opened, (std::vector<std::string>{path("r/.gitignore"), path("r/.gitignore")}));
    Rows rows = rowsOf(*app);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "#odd [1].txt"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "dir/"), 0);

    // An empty message commits nothing.
    app->gitAddAndRefresh(str(".gitignore"));
    ASSERT_TRUE(app->commitMessageField);
    std::string before = out("git rev-parse HEAD", "r");
    app->gitCommitAndRefresh();
    EXPECT_EQ(out("git rev-parse HEAD", "r"), before);
}

// The pathspec settings of the user's environment, which git cannot have beside literal
// pathspecs, do not stop the side bar: a name stays that one name.
TEST_F(SidebarActions, StagingKeepsToTheNameWhateverPathspecSettingsTheEnvironmentHas) {
    write("r/a.txt", "one\nmore\n");
    write("r/A.TXT", "new\n");
    for (const char* setting : {"GIT_GLOB_PATHSPECS", "GIT_ICASE_PATHSPECS"}) {
        Vx::Lang::Environment::set(str(setting), str("1"));
        app->gitAddAndRefresh(str("A.TXT"));
        Vx::Lang::Environment::unset(str(setting));
        EXPECT_EQ(out("git diff --cached --name-only", "r"), "A.TXT\n") << setting;
        ASSERT_TRUE(sh("git reset -q", "r"));
    }
}

// Only the one file is ignored: a name with a line feed is refused with a message (a line
// cannot name it), one that ends in a carriage return is ignored alone.
TEST_F(SidebarActions, IgnoringANameWithALineBreakIgnoresNoOtherFile) {
    auto pane = make<Vx::Uix::LayeredPane>();
    RiDir::Program::setRootLayerPane(pane);
    for (const char* name : {"a", "b", "a\nb", "c", "c\r"}) write(std::string("r/") + name, "x\n");
    app->gitIgnoreAndOpenAndRefresh(str("a\nb"));
    EXPECT_FALSE(Vx::IO::File(str(path("r/.gitignore"))).exists());
    EXPECT_TRUE(opened.empty());
    std::vector<std::string> alerts;
    for (const auto& layer : *pane->getChildren()) alerts.push_back(VxTest::firstWrappedText(layer.get()));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("\"a\\nb\" cannot be added to .gitignore"), std::string::npos) << alerts[0];
    app->gitIgnoreAndOpenAndRefresh(str("c\r"));
    RiDir::Program::setRootLayerPane(nullptr);
    // git's quoted form: a line feed and a carriage return in a name read \n and \r.
    EXPECT_EQ(out("git status --porcelain", "r"), "?? .gitignore\n?? a\n?? \"a\\nb\"\n?? b\n?? c\n");
}

// A .gitignore that is a link leading out of the repository's folder (to another program's
// file) is left alone, and the user is told why; one linked inside the folder is written.
TEST_F(SidebarActions, IgnoringWritesNoFileOutsideTheRepositoryThroughALink) {
    auto pane = make<Vx::Uix::LayeredPane>();
    RiDir::Program::setRootLayerPane(pane);
    write("profile", "export A=1\n");
    write("r/junk.log", "x\n");
    ASSERT_TRUE(sh("ln -s ../profile .gitignore", "r"));
    app->gitIgnoreAndOpenAndRefresh(str("junk.log"));
    EXPECT_EQ(read("profile"), "export A=1\n");
    ASSERT_EQ(pane->getChildren()->getSize(), 1);
    EXPECT_NE(VxTest::firstWrappedText(pane->getChildren()->get(0).get()).find(".gitignore was left as it is"),
              std::string::npos);
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(sh("rm .gitignore && echo '*.tmp' > kept && ln -s kept .gitignore", "r"));
    app->gitIgnoreAndOpenAndRefresh(str("junk.log"));
    EXPECT_EQ(read("r/kept"), "*.tmp\n/junk.log\n");
    RiDir::Program::setRootLayerPane(nullptr);
}

// A file staged and changed again shows in both sections, and a click in either opens its diff.
TEST_F(SidebarActions, AFileStagedAndChangedAgainShowsInBothSections) {
    std::vector<std::string> diffs;
    app->onOpenDiff = [&](const Ref<String>& repo, const Ref<String>& rel) {
        diffs.push_back(repo->toStdString() + " " + rel->toStdString());
        return true;
    };
    write("r/a.txt", "one\nstaged\n");
    ASSERT_TRUE(sh("git add a.txt", "r"));
    write("r/a.txt", "one\nstaged\nand not\n");
    app->refresh();
    EXPECT_EQ(rowsOf(*app), (Rows{path("r"), "[Pull Push More]", "Staged", "a.txt", "--", "Unstaged", "a.txt", "--",
                                  "Commit message:", "[field]", "[Commit]"}));
    std::vector<GitTreeRows*> trees;
    for (const auto& child : *app->body->getChildren())
        if (child->isInstanceOf(GitTreeRows::vxStaticClass())) trees.push_back(static_cast<GitTreeRows*>(child.get()));
    ASSERT_EQ(trees.size(), 2u);
    for (GitTreeRows* tree : trees) {
        Ref<Vx::Uix::Label> row = app->makeTreeRow(tree->getRows()[0]);
        row->onClick(row);
    }
    EXPECT_EQ(diffs, (std::vector<std::string>{path("r") + " a.txt", path("r") + " a.txt"}));
}

// A tree whose status git cannot read is not "(clean)": the side bar says git failed, in its words.
TEST_F(SidebarActions, AStatusGitCannotReadShowsWhatGitSaid) {
    write("r/a.txt", "edited\n");
    write("r/.git/index", "not an index");
    app->refresh();
    Rows rows = rowsOf(*app);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], "git status failed:");
    EXPECT_NE(rows[3].find("fatal: .git/index: index file"), std::string::npos) << rows[3];
}

TEST_F(SidebarActions, StatusReadOnTheWorkerReachesTheWindow) {
    auto window = VxTest::Headless::openWindow(300, 300);
    app->window = window.get();
    write("r/a.txt", "edited\n");
    app->refresh();
    EXPECT_EQ(rowsOf(*app).back(), "(loading...)");
    for (int i = 0; i < 500 && rowsOf(*app).back() == "(loading...)"; i++) {
        window->handleInput();
        window->pumpMainThreadTasks();
        Vx::Threading::Thread::sleep(10);
    }
    EXPECT_EQ(rowsOf(*app).back(), "a.txt");
    app->window = nullptr;
    window->close();
}

// The side bar in a window over a real repository, as the IDE shows it: every refresh reads the
// status on the git worker and shows "(loading...)" until it comes; alerts open over it.
class SidebarOnTheWorker : public GitTest::GitRepoFixture {
protected:
    void SetUp() override {
        GitRepoFixture::SetUp();
        makeRepo("r");
        window = VxTest::Headless::openWindow(400, 600);
        ASSERT_TRUE(window->isOpen());
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        app = make<GitSidebarApp>();
        app->rowFont = window->font;
        app->window = window.get();
        pane = make<Vx::Uix::LayeredPane>();
        pane->addLayer(app->bodyScroll, 0);
        RiDir::Program::setRootLayerPane(pane);
        window->setRootView(pane);
        window->layout();
    }
    void TearDown() override {
        RiDir::RepositoryTurns::waitMillis = 5000;
        RiDir::Program::setRootLayerPane(nullptr);
        if (app) app->window = nullptr;
        app = nullptr;
        if (window) window->close();
        GitRepoFixture::TearDown();
    }
    static constexpr const char* waiting =
        "(waiting for the agent's command to end: until then git could read settings it wrote)";
    bool loading() { return rowsOf(*app).back() == "(loading...)" || rowsOf(*app).back() == waiting; }
    // Runs the main loop's passes until the status read has been shown.
    void waitForStatus() {
        for (int i = 0; i < 1000 && loading(); i++) {
            window->handleInput();
            window->pumpMainThreadTasks();
            Vx::Threading::Thread::sleep(10);
        }
        ASSERT_FALSE(loading());
    }
    void clickOn(const Ref<Vx::Uix::View>& view) {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
    }
    // The "+" of a file's row, pointed at and clicked as the user does.
    void clickPlusOf(const std::string& name) {
        window->layout();
        for (const auto& child : *app->body->getChildren()) {
            if (!child->isInstanceOf(GitTreeRows::vxStaticClass())) continue;
            auto* tree = static_cast<GitTreeRows*>(child.get());
            for (size_t i = 0; i < tree->getRows().size(); i++) {
                if (tree->getRows()[i].text->toStdString() != name) continue;
                Ref<Vx::Uix::Label> row = tree->rowView(static_cast<int32_t>(i));
                ASSERT_TRUE(row) << name;
                Ref<Vx::Uix::Rectangle> r = row->computeWindowRect();
                int y = int(r->y + r->height / 2);
                VxTest::Headless::pushMove(*window, int(r->x + 4), y);
                VxTest::Headless::drain(*window);
                VxTest::Headless::click(*window, int(r->x + row->trailingGlyphXFromWindow() + 3), y);
                return;
            }
        }
        ADD_FAILURE() << "no row " << name;
    }
    Ref<Vx::Uix::Button> commitButton() {
        for (const auto& child : *app->body->getChildren())
            if (child->isInstanceOf(Vx::Uix::Button::vxStaticClass())) return Ref<Vx::Uix::Button>(static_cast<Vx::Uix::Button*>(child.get()));
        return nullptr;
    }
    // A staged change, a message typed into the commit field after a click into it.
    void typeAMessage() {
        write("r/a.txt", "one\ntwo\n");
        ASSERT_TRUE(sh("git add a.txt", "r"));
        app->setRepoPath(str(path("r")));
        waitForStatus();
        ASSERT_TRUE(app->commitMessageField);
        clickOn(app->commitMessageField);
        VxTest::Headless::type(*window, "half a thought");
    }
    void expectTheMessageAndItsKeys(const char* when) {
        ASSERT_TRUE(app->commitMessageField) << when;
        EXPECT_EQ(window->getKeyboardFocus().get(), app->commitMessageField.get()) << when;
        VxTest::Headless::type(*window, "!");
        EXPECT_EQ(app->commitMessageField->getText()->toStdString(), "half a thought!") << when;
    }

    Ref<Vx::Uix::Window> window;
    Ref<Vx::Uix::LayeredPane> pane;
    Ref<GitSidebarApp> app;
};

TEST_F(SidebarOnTheWorker, TheTypedMessageAndItsKeysSurviveStagingAnotherFile) {
    write("r/b.txt", "new\n");
    typeAMessage();
    clickPlusOf("b.txt");
    EXPECT_TRUE(loading());
    waitForStatus();
    EXPECT_EQ(rowsOf(*app), (Rows{path("r"), "[Pull Push More]", "Staged", "a.txt", "b.txt", "--", "Commit message:",
                                  "[field]", "[Commit]"}));
    expectTheMessageAndItsKeys("after staging");
}

// On a fresh machine the first commit fails (no identity); the alert says why, and once it is
// closed the message is there to commit again, with the keys, whether the status came before
// the alert was closed or after.
TEST_F(SidebarOnTheWorker, TheTypedMessageAndItsKeysSurviveAFailedCommit) {
    ASSERT_TRUE(sh("git config --global --unset user.name && git config --global --unset user.email && "
                   "git config --global user.useConfigOnly true"));
    typeAMessage();
    for (bool statusFirst : {true, false}) {
        clickOn(commitButton());
        ASSERT_EQ(pane->getChildren()->getSize(), 2) << "no alert";
        EXPECT_NE(VxTest::firstWrappedText(pane->getChildren()->get(1).get()).find("Author identity unknown"),
                  std::string::npos);
        if (statusFirst) waitForStatus();
        VxTest::Headless::key(*window, SDLK_RETURN);
        EXPECT_EQ(pane->getChildren()->getSize(), 1) << "the alert stayed";
        waitForStatus();
        expectTheMessageAndItsKeys(statusFirst ? "status first" : "alert closed first");
        app->commitMessageField->setText(str("half a thought"));
    }
    EXPECT_EQ(out("git rev-list --count HEAD", "r"), "1\n");
}

// A rebase, cherry-pick or merge in progress shows above the sections, read on the worker with
// the status, with the lines its todo list still holds; refreshing and staging continue nothing.
TEST_F(SidebarOnTheWorker, AnOperationInProgressShowsWithTheLinesItStillQueues) {
    ASSERT_TRUE(sh("git checkout -q -b other && echo mine > a.txt && git commit -qam mine && echo more >> a.txt && "
                   "git commit -qam more && git checkout -q main && echo two > a.txt && git commit -qam two",
                   "r"));
    const std::string advice = "The side bar does not continue it.";
    const std::string queued = advice + " git rebase --continue runs the lines above with your rights (an exec line as "
                                        "a program): read them before you continue it in a command line.";
    struct Case {
        const char* start;
        const char* abort;
        Rows rows;
    } cases[] = {
        {"git -c sequence.editor=\"sed -i '1i break'\" rebase -q -i --exec 'touch ../ran' HEAD~1", "git rebase --abort",
         {"Rebase in progress", "Still queued in rebase-merge/git-rebase-todo:", "exec touch ../ran", queued}},
        {"git cherry-pick other~1 other", "git cherry-pick --abort",
         {"Cherry-pick in progress", "Still queued in sequencer/todo:"}},
        {"git merge -q other", "git merge --abort", {"Merge in progress", advice}},
    };
    // The repository's ".git" a folder, and then a link to its git folder kept beside it.
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? ".git a link" : ".git a folder");
        if (linked) {
            ASSERT_TRUE(sh("mv r/.git r-git && ln -s ../r-git r/.git"));
        }
        for (const Case& c : cases) {
            sh(c.start, "r");
            app->setRepoPath(str(path("r")));
            waitForStatus();
            Rows rows = rowsOf(*app);
            for (const std::string& row : c.rows)
                EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << c.start << ": no row " << row;
            write("r/b.txt", "b\n");
            app->gitAddAndRefresh(str("b.txt"));
            waitForStatus();
            EXPECT_FALSE(Vx::IO::File(str(path("ran"))).exists()) << c.start;
            ASSERT_TRUE(sh(std::string("git reset -q b.txt; rm -f b.txt; ") + c.abort, "r")) << c.abort;
        }
    }
    app->refresh();
    waitForStatus();
    EXPECT_EQ(rowsOf(*app), (Rows{path("r"), "[Pull Push More]", "(clean)"}));
}

// A todo list or a `.git` file that is a named pipe (what a command may leave there): the side bar
// opens none of them, does not wait, and says what the list is. (git's own status waits on a
// pipe for the list of a series of picks until its time limit: that one is read without git.)
TEST_F(SidebarOnTheWorker, ANamedPipeInTheGitFolderIsSaidForWhatItIsAndNeverOpened) {
    ASSERT_TRUE(sh("git checkout -q -b other && echo mine > a.txt && git commit -qam mine && git checkout -q main && "
                   "echo two > a.txt && git commit -qam two",
                   "r"));
    struct Case {
        const char* start;
        const char* list;
        const char* abort;
        Rows rows;
        bool throughGit;
    } cases[] = {
        {"git -c sequence.editor=\"sed -i '1i break'\" rebase -q -i HEAD~1", "rebase-merge/git-rebase-todo",
         "git rebase --abort",
         {"Rebase in progress",
          "Its list rebase-merge/git-rebase-todo is not read: it is a named pipe, not a regular file."},
         true},
        {"git cherry-pick other other", "sequencer/todo", "git cherry-pick --abort", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        sh(c.start, "r");
        const std::string list = path("r/.git/") + c.list;
        ASSERT_EQ(unlink(list.c_str()), 0);
        VxTest::PipeWatchdog pipe(list);
        ASSERT_TRUE(pipe.made());
        VxTest::OpenWatch watch;
        ASSERT_TRUE(watch.add(list));
        RiDir::GitOperation operation;
        pipe.run([&] {
            operation = RiDir::GitOperation::ofRepository(path("r"));
            if (!c.throughGit) return;
            app->setRepoPath(str(path("r")));
            waitForStatus();
        });
        EXPECT_TRUE(operation.inProgress());
        EXPECT_EQ(operation.todoUnread, "it is a named pipe, not a regular file");
        EXPECT_FALSE(pipe.waited);
        EXPECT_EQ(watch.opens(), 0) << "opened to be looked at";
        Rows rows = rowsOf(*app);
        for (const std::string& row : c.rows)
            EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << "no row " << row;
        ASSERT_EQ(unlink(list.c_str()), 0);
        std::ofstream(list) << "";
        ASSERT_TRUE(sh(c.abort, "r")) << c.abort;
    }
    // A `.git` file in a folder of the workspace, where the name of a git folder would be.
    ASSERT_TRUE(sh("mkdir s"));
    VxTest::PipeWatchdog pipe(path("s/.git"));
    ASSERT_TRUE(pipe.made());
    VxTest::OpenWatch watch;
    ASSERT_TRUE(watch.add(path("s/.git")));
    pipe.run([&] {
        EXPECT_FALSE(RiDir::GitOperation::ofRepository(path("s")).inProgress());
        EXPECT_FALSE(RiDir::RepositoryTurns::held(path("s")));
        app->setRepoPath(str(path("s")));
        waitForStatus();
    });
    EXPECT_FALSE(pipe.waited);
    EXPECT_EQ(watch.opens(), 0) << "opened to be looked at";
}

// While an agent's command can write the repository the status waits on the worker, and the side
// bar says what it waits for; once the command has ended the status comes.
// The same for a repository the side bar reaches through a folder link that the command can
// re-point: the link's folder counts, not only where it leads now.
TEST_F(SidebarOnTheWorker, WhileAnAgentsCommandCanWriteTheRepositoryItSaysWhatItWaitsFor) {
    ASSERT_TRUE(sh("mkdir ws && ln -s ../r ws/sub"));
    struct Case {
        const char* writable;
        const char* repository;
    } cases[] = {{"r", "r"}, {"ws", "ws/sub"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repository);
        auto command = std::make_unique<RiDir::RepositoryTurns::Command>(std::vector<std::string>{path(c.writable)}, false);
        EXPECT_TRUE(RiDir::RepositoryTurns::held(path(c.repository)));
        app->setRepoPath(str(path(c.repository)));
        for (int i = 0; i < 20; i++) {
            window->handleInput();
            window->pumpMainThreadTasks();
            Vx::Threading::Thread::sleep(10);
        }
        EXPECT_EQ(rowsOf(*app).back(), waiting);
        command.reset();
        waitForStatus();
        EXPECT_EQ(rowsOf(*app), (Rows{path(c.repository), "[Pull Push More]", "(clean)"}));
    }
}

// Neither side waits without a bound. A command that would wait for the IDE's git (a pull holds
// its turn for minutes) is refused after the bound with what that git is doing, and runs once it
// has ended; the side bar's status waits the bound at most, so the git worker serves other work
// while the command runs, and the side bar goes on saying what it waits for and asks again.
TEST_F(SidebarOnTheWorker, AWaitForTheOtherSideHasABound) {
    RiDir::RepositoryTurns::waitMillis = 100;
    std::string refused = "(not asked)";
    {
        RiDir::RepositoryTurns::Git pulling(path("r"), "pulling");
        std::thread([&] {
            RiDir::RepositoryTurns::Command command({path("r")}, false);
            refused = command.refusal();
        }).join();
    }
    EXPECT_EQ(refused, "commands are not run: the IDE's git is pulling in the repository '" + path("r") +
                           "', which this command could write, and a command must not change the settings and hooks "
                           "git reads while it runs. Try again when it has ended.");
    std::thread([&] { refused = RiDir::RepositoryTurns::Command({path("r")}, false).refusal(); }).join();
    EXPECT_EQ(refused, "");

    auto command = std::make_unique<RiDir::RepositoryTurns::Command>(std::vector<std::string>{path("r")}, false);
    app->setRepoPath(str(path("r")));
    auto otherWork = std::make_shared<std::atomic<bool>>(false);
    Vx::Threading::TaskScheduler::schedule(RiDir::IdeTasks::GIT, [otherWork] { *otherWork = true; });
    for (int i = 0; i < 100 && !*otherWork; i++) {
        window->handleInput();
        window->pumpMainThreadTasks();
        Vx::Threading::Thread::sleep(10);
    }
    EXPECT_TRUE(*otherWork) << "the git worker waited on for the command";
    for (int i = 0; i < 30; i++) {
        window->handleInput();
        window->pumpMainThreadTasks();
        Vx::Threading::Thread::sleep(10);
    }
    EXPECT_EQ(rowsOf(*app).back(), waiting);
    command.reset();
    waitForStatus();
    EXPECT_EQ(rowsOf(*app), (Rows{path("r"), "[Pull Push More]", "(clean)"}));
}

}  // namespace
}  // namespace GitSidebarTests
