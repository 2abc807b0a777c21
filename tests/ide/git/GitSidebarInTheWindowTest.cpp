// The Git side bar in the IDE's window, with the menu strip installed, as the user works it:
// the Git tab, a row's "-" and "+", the discard question and the question about a repository
// that reaches outside the workspace, all by clicks through the window.
//
// A file whose name git would read as a pattern or as pathspec magic (":(top)", ":!x", "*.c")
// is discarded and staged alone: the user's uncommitted work in the other files stays. A
// `.git` link that an agent's command made to a repository outside the workspace is shown with
// where it leads, and the side bar reads and changes nothing there until the user allows it.
// A git or ssh that the agent put on PATH never runs, and a git program the user set where the
// agent writes runs only once the user allowed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramSearch.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "foundation/util/TextParser.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/agent/ProgramPlaces.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/CredentialStore.h"
#include "ide/ai/ToolCall.h"
#include "ide/apps/IdeTasks.h"
#include "ide/chat/ChatGptView.h"
#include "ide/cli/CliView.h"
#include "ide/cli/CommandPath.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/git/GitFolderGrants.h"
#include "ide/git/GitHelper.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/git/GitTreeRows.h"
#include "ide/git/RepoRegistry.h"
#include "tests/ide/ai/AiTestSupport.h"
#include "tests/ide/git/GitRepoFixture.h"
#include "tests/ide/search/IdeWindowFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ai/FakeAiServer.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"

namespace GitSidebarInTheWindowTests {
namespace {

namespace fs = std::filesystem;
using GitTest::str;
using RiDir::GitSidebarApp;
using RiDir::GitTreeRows;
using Vx::make;
using Vx::Ref;

// Every file below the folder with its bytes (folders by kind).
std::map<std::string, std::string> filesBeneath(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(folder)) {
        std::stringstream all;
        if (entry.is_regular_file()) all << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        files[entry.path().string()] = entry.is_regular_file() ? all.str() : "<folder>";
    }
    return files;
}

// The files below the folder that are new, gone or changed since.
std::vector<std::string> changedSince(const std::map<std::string, std::string>& before, const std::string& folder) {
    std::map<std::string, std::string> now = filesBeneath(folder);
    std::vector<std::string> changed;
    for (const auto& [file, bytes] : now)
        if (!before.count(file) || before.at(file) != bytes) changed.push_back(file);
    for (const auto& [file, bytes] : before)
        if (!now.count(file)) changed.push_back(file);
    return changed;
}

class SidebarInTheWindow : public SearchTest::IdeWindowFixture {
protected:
    void SetUp() override {
        IdeWindowFixture::SetUp();
        environment.emplace(folder->path());
        settings->gitPath = str("git");
        RiDir::RepoRegistry::cachedRepos = nullptr;
        RiDir::RepoRegistry::loadedRoot = str("");
        RiDir::GitFolderGrants::reload();
        fs::create_directories(workspace());
        Program::buildWorkspaceWiring(ctx);
    }
    void TearDown() override {
        // The status reads queued on the git worker end before the folder goes.
        waitForTheWorker();
        Vx::Lang::ProgramSearch::setJudgeMaker({});
        RiDir::RepoRegistry::cachedRepos = nullptr;
        RiDir::RepoRegistry::loadedRoot = str("");
        RiDir::GitFolderGrants::reload();
        RiDir::CommandPath::forcedPlatform = nullptr;
        environment.reset();
        IdeWindowFixture::TearDown();
    }

    // The scratch folder by its real path, as git and the side bar name what lies outside.
    std::string at(const std::string& relative) const {
        return Vx::Lang::Process::canonicalPath(str(folder->path()))->toStdString() + "/" + relative;
    }
    bool sh(const std::string& line, const std::string& in) {
        std::string dir = Vx::Lang::Process::shellQuote(str(at(in)))->toStdString();
        return Vx::Lang::Process::run(str("cd " + dir + " && (" + line + ") >/dev/null 2>&1")) == 0;
    }
    std::string out(const std::string& line, const std::string& in) {
        return Vx::Lang::Process::runAndCaptureOutputInDir(str(line), str(at(in)))->toStdString();
    }
    std::string read(const std::string& relative) const {
        std::stringstream all;
        all << std::ifstream(at(relative), std::ios::binary).rdbuf();
        return all.str();
    }
    void put(const std::string& relative, const std::string& bytes) {
        fs::create_directories(fs::path(at(relative)).parent_path());
        std::ofstream(at(relative), std::ios::binary) << bytes;
    }

    GitSidebarApp& sidebar() { return *Program::gitSidebar; }
    void waitForTheWorker() {
        std::atomic<bool> done{false};
        Vx::Threading::TaskScheduler::schedule(RiDir::IdeTasks::GIT, [&done]() { done = true; });
        for (int i = 0; i < 1000 && !done; i++) Vx::Threading::Thread::sleep(10);
    }
    bool loading() const {
        for (const auto& child : *Program::gitSidebar->body->getChildren())
            if (auto* label = dynamic_cast<Vx::Uix::Label*>(child.get());
                label && label->text && label->text->toStdString() == "(loading...)")
                return true;
        return false;
    }
    // Runs the main loop's passes until the side bar shows what git read.
    void waitForTheSidebar() {
        for (int i = 0; i < 1000; i++) {
            settle();
            window->pumpMainThreadTasks();
            if (!loading()) break;
            Vx::Threading::Thread::sleep(10);
        }
        window->layout();
        ASSERT_FALSE(loading());
    }
    // The Git tab, clicked as the user does.
    void openTheGitTab() {
        click(Program::gitTabButton);
        waitForTheSidebar();
    }

    // The row of a tree with this text, and its view in sight.
    Ref<Vx::Uix::Label> rowNamed(const std::string& text) {
        window->layout();
        for (const auto& child : *sidebar().body->getChildren()) {
            auto* tree = dynamic_cast<GitTreeRows*>(child.get());
            if (!tree) continue;
            for (size_t i = 0; i < tree->getRows().size(); i++)
                if (tree->getRows()[i].text->toStdString() == text) return tree->rowView(static_cast<int32_t>(i));
        }
        return nullptr;
    }
    // A row's hover button ("+" first, "-" second), pointed at and clicked through the window.
    void clickRowButton(const std::string& text, bool second) {
        Ref<Vx::Uix::Label> row = rowNamed(text);
        ASSERT_TRUE(row) << "no row " << text;
        Ref<Vx::Uix::Rectangle> r = row->computeWindowRect();
        int left = int(window->contentLeft() + r->x), y = int(window->contentTop() + r->y + r->height / 2);
        VxTest::Headless::pushMove(*window, left + 4, y);
        settle();
        double x = second ? (row->secondaryHitLeft() + row->secondaryHitRight()) / 2 : row->trailingGlyphXFromWindow() + 3;
        VxTest::Headless::click(*window, left + int(x), y);
        settle();
    }
    RiDir::ModalDialog* topDialog() {
        RiDir::ModalDialog* top = nullptr;
        for (const auto& layer : *pane->getChildren())
            if (auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get())) top = dialog;
        return top;
    }
    // The first view of that class in a view's tree.
    template <class T>
    static T* firstIn(Vx::Uix::View* view) {
        if (auto* found = dynamic_cast<T*>(view)) return found;
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
            for (const auto& child : *group->getChildren())
                if (T* found = firstIn<T>(child.get())) return found;
        } else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) {
            return firstIn<T>(panel->getChild().get());
        }
        return nullptr;
    }
    // The menu item of that title, as the menu strip holds it.
    Ref<Vx::Uix::MenuItem> menuItem(const std::string& menuTitle, const std::string& title) {
        for (const auto& menu : *ctx->menuStrip->menus)
            for (const auto& item : *menu->items)
                if (menu->title->view() == menuTitle && item->title->view() == title) return item;
        return nullptr;
    }
    static void findButton(Vx::Uix::View* view, const std::string& label, Vx::Uix::Button*& found) {
        if (!view || found) return;
        if (auto* button = dynamic_cast<Vx::Uix::Button*>(view))
            if (button->text && button->text->toStdString() == label) found = button;
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
            for (const auto& child : *group->getChildren()) findButton(child.get(), label, found);
        else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view))
            findButton(panel->getChild().get(), label, found);
    }
    // Clicks the button of that label: the top dialog's, or else the side bar's.
    void press(const std::string& label) {
        window->layout();
        Vx::Uix::Button* found = nullptr;
        findButton(topDialog() ? static_cast<Vx::Uix::View*>(topDialog()) : sidebar().body.get(), label, found);
        ASSERT_NE(found, nullptr) << label;
        click(Ref<Vx::Uix::View>(found));
    }
    std::string question() { return topDialog() ? VxTest::firstWrappedText(topDialog()) : ""; }
    // The folder opened as the workspace the way every opening goes (the Welcome card, the
    // product menu), by its place in the scratch folder.
    void openAt(const std::string& relative) {
        fs::create_directories(folder->path() + "/" + relative);
        ctx->openWorkspaceAction(str(folder->path() + "/" + relative));
        settle();
        window->pumpMainThreadTasks();
    }
    std::vector<std::string> offered() {
        std::vector<std::string> repos;
        for (const auto& repo : *sidebar().repos) repos.push_back(repo->toStdString());
        return repos;
    }
    // The rows of the side bar that are plain labels, by their text.
    std::vector<std::string> labels() {
        std::vector<std::string> texts;
        for (const auto& child : *sidebar().body->getChildren())
            if (auto* label = dynamic_cast<Vx::Uix::Label*>(child.get()); label && label->text)
                texts.push_back(label->text->toStdString());
        return texts;
    }
    // Runs the main loop's passes until a dialog shows (a pull's alert, which comes from the worker).
    void waitForADialog() {
        waitForTheWorker();
        for (int i = 0; i < 1000 && !topDialog(); i++) {
            settle();
            window->pumpMainThreadTasks();
            if (!topDialog()) Vx::Threading::Thread::sleep(10);
        }
        ASSERT_TRUE(topDialog());
    }
    // One call of the agent's tool; its answer as text.
    std::string agentCalls(const std::string& tool, const std::string& arguments) {
        if (!agent) agent = make<RiDir::IdeToolExecutor>(str(workspace()));
        auto call = make<RiDir::Modules::ChatGpt::ToolCall>(str("c"), str(tool), str(arguments));
        return agent->execute(call)->toStdString();
    }
    // The agent writes an executable script by its tools, as it would.
    void agentWritesScript(const std::string& relative, const std::string& body) {
        std::string text = "#!/bin/sh\n" + body + "\n", quoted;
        for (char c : text) quoted += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
        ASSERT_NE(agentCalls("write", "{\"path\":\"" + relative + "\",\"content\":\"" + quoted + "\"}").find("\"ok\":true"),
                  std::string::npos)
            << relative;
        ASSERT_NE(agentCalls("run_command", "{\"command\":\"chmod +x " + relative + "\"}").find("\"ok\":true"),
                  std::string::npos)
            << relative;
    }
    Ref<RiDir::IdeToolExecutor> agent;
    // The side bar's own words: its notices as text.
    std::string notices() {
        std::string text;
        for (const auto& child : *sidebar().body->getChildren())
            if (auto* view = dynamic_cast<Vx::Uix::WrappedTextView*>(child.get())) text += view->text->toStdString() + "\n";
        return text;
    }

    std::optional<GitTest::GitEnvironment> environment;
};

// Each name is committed beside a.c and b.c; the user has work in all three. Discard ("-", then
// "Discard") brings back that file alone, "+" stages that file alone, whatever git would make of
// the name as a pattern. A folder of such a name stages only what it holds.
TEST_F(SidebarInTheWindow, DiscardAndStageTouchThatFileOnly) {
    const std::vector<std::string> names = {":(top)",  ":!x",    ":(exclude)a.c", ":(glob)**", ":(icase)A.C", "*.c",
                                            "[ab].c", "?.c",    "*",             "-x",        "--",          "two\nlines.c",
                                            "\\*.c"};
    openWorkspace();
    ASSERT_TRUE(sh("git init -q . && printf 'one\\n' > a.c && printf 'one\\n' > b.c", "ws"));
    for (const std::string& name : names) put("ws/" + name, "one\n");
    put("ws/?*/f.c", "one\n");
    ASSERT_TRUE(sh("git add -A && git commit -qm start", "ws"));
    put("ws/a.c", "mine\n");
    put("ws/b.c", "mine\n");
    // The staged names, each ended by "|".
    auto staged = [this]() { return out("git diff --cached --name-only -z | tr '\\0' '|'", "ws"); };
    openTheGitTab();
    ASSERT_EQ(sidebar().getRepoPath()->toStdString(), workspace());
    for (const std::string& name : names) {
        put("ws/" + name, "changed\n");
        sidebar().refresh();
        waitForTheSidebar();
        clickRowButton(name, true);
        ASSERT_NE(question().find("Discard all changes to \"" + name + "\""), std::string::npos) << name << question();
        press("Discard");
        waitForTheSidebar();
        EXPECT_EQ(read("ws/" + name), "one\n") << name;
        EXPECT_EQ(read("ws/a.c"), "mine\n") << name;
        EXPECT_EQ(read("ws/b.c"), "mine\n") << name;

        put("ws/" + name, "again\n");
        sidebar().refresh();
        waitForTheSidebar();
        clickRowButton(name, false);
        waitForTheSidebar();
        EXPECT_EQ(staged(), name + "|") << name;
        ASSERT_TRUE(sh("git reset -q", "ws"));
    }
    put("ws/?*/f.c", "changed\n");
    sidebar().refresh();
    waitForTheSidebar();
    clickRowButton("?*/", false);
    waitForTheSidebar();
    EXPECT_EQ(staged(), "?*/f.c|");
    EXPECT_EQ(read("ws/a.c"), "mine\n");
}

// The agent's command makes "sub" with a `.git` link to a repository outside the workspace. The
// Git tab shows where "sub" leads and asks; until the user allows it, neither the status read
// nor a stage or commit touches the outside repository, and Cancel keeps it so. Once allowed
// (kept for the workspace, also after a restart), the side bar works there; a link that leads
// elsewhere since is asked about again.
TEST_F(SidebarInTheWindow, ARepositoryLinkedOutsideIsAskedAboutBeforeTheSideBarActs) {
    for (const char* repo : {"outside/proj", "outside/other"})
        ASSERT_TRUE(sh(std::string("mkdir -p ") + repo + " && cd " + repo +
                           " && git init -q . && printf 'kept\\n' > keep.txt && git add keep.txt && git commit -qm first",
                       "."));
    put("outside/proj/keep.txt", "the user's own work\n");
    put("config/ai-agents.json", R"({"allowAllCommands":false,"allowedCommands":[{"command":"mkdir"},{"command":"ln"}]})");
    RiDir::CommandPath::forcedPlatform = str("linux-x64");
    openWorkspace();
    auto agent = make<RiDir::IdeToolExecutor>(str(workspace()));
    for (std::string command : {std::string("mkdir sub"), "ln -s " + at("outside/proj/.git") + " sub/.git"}) {
        auto call = make<RiDir::Modules::ChatGpt::ToolCall>(str("c"), str("run_command"),
                                                             str("{\"command\":\"" + command + "\"}"));
        std::string answer(agent->execute(call)->view());
        ASSERT_NE(answer.find("\"ok\":true"), std::string::npos) << command << answer;
    }
    put("ws/sub/keep.txt", "the agent's\n");
    std::map<std::string, std::string> before = filesBeneath(at("outside"));
    std::string head = out("git rev-parse HEAD", "outside/proj");

    openTheGitTab();
    ASSERT_EQ(sidebar().getRepoPath()->toStdString(), workspace() + "/sub");
    EXPECT_NE(notices().find("Outside the workspace: its git folder is " + at("outside/proj/.git") + "."), std::string::npos)
        << notices();
    EXPECT_FALSE(rowNamed("keep.txt"));
    // A row's handler from before, and the commit, refuse as well.
    sidebar().gitAddAndRefresh(str("keep.txt"));
    waitForTheSidebar();
    try {
        RiDir::GitHelper::gitArgs(str(workspace() + "/sub"), {str("commit"), str("-m"), str("x")});
        ADD_FAILURE() << "git would run";
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        EXPECT_NE(e.message()->toStdString().find("reaches outside the workspace"), std::string::npos);
    }
    press("Allow...");
    EXPECT_NE(question().find("'sub' reaches outside the workspace: its git folder is " + at("outside/proj/.git")),
              std::string::npos)
        << question();
    press("Cancel");
    waitForTheSidebar();
    EXPECT_FALSE(rowNamed("keep.txt"));
    EXPECT_EQ(changedSince(before, at("outside")), std::vector<std::string>{});
    EXPECT_EQ(out("git rev-parse HEAD", "outside/proj"), head);
    EXPECT_FALSE(fs::exists(RiDir::GitFolderGrants::path()->toStdString()));

    press("Allow...");
    press("Allow");
    waitForTheSidebar();
    EXPECT_NE(notices().find("Outside the workspace: its git folder is"), std::string::npos) << notices();
    clickRowButton("keep.txt", false);
    waitForTheSidebar();
    EXPECT_EQ(out("git diff --cached --name-only", "outside/proj"), "keep.txt\n");
    // Kept for the workspace: the IDE started again does not ask.
    RiDir::GitFolderGrants::reload();
    sidebar().refresh();
    waitForTheSidebar();
    EXPECT_TRUE(rowNamed("keep.txt"));
    ASSERT_TRUE(sh("git reset -q", "outside/proj"));

    // The link now leads to another repository: asked about again, and nothing read there.
    std::map<std::string, std::string> other = filesBeneath(at("outside/other"));
    fs::remove(at("ws/sub/.git"));
    fs::create_directory_symlink(at("outside/other/.git"), at("ws/sub/.git"));
    sidebar().refresh();
    waitForTheSidebar();
    EXPECT_NE(notices().find("its git folder is " + at("outside/other/.git")), std::string::npos) << notices();
    EXPECT_FALSE(rowNamed("keep.txt"));
    EXPECT_EQ(changedSince(other, at("outside/other")), std::vector<std::string>{});
}

// The user has "sub", a clone of a repository outside the workspace, with work staged and a
// message typed; then the agent's command makes one entry of sub's git folder a link to the
// outside repository's. The Commit the user clicks next, the status, and a row's "+" from before
// leave the outside repository as it was, byte for byte; the side bar shows where the link leads
// and acts there only once the user allows it. A repository with nothing linked is not asked about.
TEST_F(SidebarInTheWindow, AGitFolderThatLinksOutsideIsAskedAboutBeforeTheSideBarActs) {
    // The outside repository with a packed branch and a loose one, and sub cloned from it.
    auto makeBoth = [this]() {
        return sh("rm -rf outside ws/sub && mkdir -p outside/proj && cd outside/proj && git init -q . && "
                  "printf 'kept\\n' > keep.txt && git add keep.txt && git commit -qm first && git branch other && "
                  "git pack-refs --all && git commit -q --allow-empty -m second && cd ../../ws && git clone -q ../outside/proj sub",
                  ".");
    };
    put("config/ai-agents.json",
        R"({"allowAllCommands":false,"allowedCommands":[{"command":"mkdir"},{"command":"ln"},{"command":"rm"}]})");
    RiDir::CommandPath::forcedPlatform = str("linux-x64");
    openWorkspace();
    ASSERT_TRUE(makeBoth());
    openTheGitTab();
    ASSERT_EQ(sidebar().getRepoPath()->toStdString(), workspace() + "/sub");
    auto agent = make<RiDir::IdeToolExecutor>(str(workspace()));
    const std::string git = at("outside/proj/.git");
    struct Route {
        std::string entry, target;  // the entry of sub/.git and where the agent's link leads; "" for none
    } routes[] = {
        {"", ""},
        {"refs", git + "/refs"},
        {"refs/heads", git + "/refs/heads"},
        {"objects", git + "/objects"},
        {"logs", git + "/logs"},
        {"index", git + "/index"},
        {"packed-refs", git + "/packed-refs"},
        // The one form of a HEAD link git takes: it begins with "refs/".
        {"HEAD", "refs/../../../../outside/proj/.git/HEAD"},
    };
    for (const Route& route : routes) {
        const std::string name = route.entry.empty() ? "nothing linked" : route.entry;
        ASSERT_TRUE(makeBoth()) << name;
        put("ws/sub/work.txt", "the user's\n");
        sidebar().refresh();
        waitForTheSidebar();
        clickRowButton("work.txt", false);
        waitForTheSidebar();
        ASSERT_TRUE(sidebar().commitMessageField) << name;
        click(sidebar().commitMessageField);
        type("mine");

        std::vector<std::string> commands = {"mkdir -p notes"};
        if (!route.entry.empty())
            commands = {"rm -rf sub/.git/" + route.entry, "ln -s " + route.target + " sub/.git/" + route.entry};
        for (const std::string& command : commands) {
            auto call = make<RiDir::Modules::ChatGpt::ToolCall>(str("c"), str("run_command"),
                                                                 str("{\"command\":\"" + command + "\"}"));
            std::string answer(agent->execute(call)->view());
            ASSERT_NE(answer.find("\"ok\":true"), std::string::npos) << command << answer;
        }
        std::map<std::string, std::string> before = filesBeneath(at("outside"));

        press("Commit");
        waitForTheSidebar();
        if (route.entry.empty()) {
            EXPECT_EQ(question(), "") << name;
            EXPECT_EQ(out("git log -1 --format=%s", "ws/sub"), "mine\n");
            EXPECT_EQ(notices(), "");
            EXPECT_EQ(changedSince(before, at("outside")), std::vector<std::string>{});
            continue;
        }
        EXPECT_NE(question().find("Commit failed: git was not run"), std::string::npos) << name << question();
        press("OK");
        const std::string way = at("ws/sub/.git/" + route.entry) + " leads to " + git + "/" + route.entry;
        EXPECT_NE(notices().find("Outside the workspace: " + way + "."), std::string::npos) << name << notices();
        EXPECT_FALSE(rowNamed("work.txt")) << name;
        // The status read again, and a row's "+" from before, refuse as well.
        sidebar().refresh();
        waitForTheSidebar();
        sidebar().gitAddAndRefresh(str("work.txt"));
        waitForTheSidebar();
        EXPECT_EQ(changedSince(before, at("outside")), std::vector<std::string>{}) << name;

        press("Allow...");
        EXPECT_NE(question().find("'sub' reaches outside the workspace: " + way), std::string::npos) << name << question();
        press("Allow");
        waitForTheSidebar();
        EXPECT_TRUE(rowNamed("work.txt")) << name;
    }
}

// The user's repository proj, with a repository nested in it, was shown in the Git tab once,
// so proj/.dovra/repos.json names proj. Then proj is copied whole (cp -r) to proj-copy, proj2
// and proj.bak, and the day's work is in proj/work.c. Each copy offers only its own
// repositories; "-" then Discard, and "+", act in the copy, and proj's work and index stay.
TEST_F(SidebarInTheWindow, ACopiedWorkspaceOffersOnlyItsOwnRepositories) {
    ASSERT_TRUE(sh("mkdir -p proj/nested && cd proj && git init -q . && printf 'one\\n' > work.c && "
                   "git add work.c && git commit -qm start && cd nested && git init -q .",
                   "."));
    openAt("proj");
    openTheGitTab();
    const std::string proj = folder->path() + "/proj";
    ASSERT_EQ(offered(), (std::vector<std::string>{proj, proj + "/nested"}));
    ASSERT_NE(read("proj/.dovra/repos.json").find(proj), std::string::npos);
    put("proj/work.c", "the day's work\n");
    const std::string index = out("git ls-files -s --debug", "proj");
    for (const std::string copy : {"proj-copy", "proj2", "proj.bak"}) {
        ASSERT_TRUE(sh("cp -r proj " + copy, "."));
        put(copy + "/work.c", "the copy's\n");
        put(copy + "/new.c", "new\n");
        openAt(copy);
        openTheGitTab();
        const std::string mine = folder->path() + "/" + copy;
        EXPECT_EQ(offered(), (std::vector<std::string>{mine, mine + "/nested"})) << copy;
        ASSERT_EQ(sidebar().getRepoPath()->toStdString(), mine) << copy;
        clickRowButton("work.c", true);
        EXPECT_NE(question().find("Discard all changes to \"work.c\" in " + mine + "?"), std::string::npos) << question();
        press("Discard");
        waitForTheSidebar();
        clickRowButton("new.c", false);
        waitForTheSidebar();
        EXPECT_EQ(read(copy + "/work.c"), "one\n") << copy;
        EXPECT_EQ(out("git diff --cached --name-only", copy), "new.c\n") << copy;
        EXPECT_EQ(read("proj/work.c"), "the day's work\n") << copy;
        EXPECT_EQ(out("git ls-files -s --debug", "proj"), index) << copy;
    }
}

// With the Git page in sight the user opens another workspace, one without a repository: the
// page lets go of the one before at once, so no row of it is left to click. Opening it again
// lists it again; a switch made while the page is out of sight leaves nothing of the workspace
// before for the next showing.
TEST_F(SidebarInTheWindow, TheSideBarFollowsTheWorkspaceItShows) {
    ASSERT_TRUE(sh("mkdir -p first && cd first && git init -q . && printf 'one\\n' > a.c && git add a.c && "
                   "git commit -qm start && printf 'mine\\n' > a.c",
                   "."));
    const std::string first = folder->path() + "/first";
    openAt("first");
    openTheGitTab();
    ASSERT_EQ(sidebar().getRepoPath()->toStdString(), first);
    ASSERT_TRUE(rowNamed("a.c"));

    openAt("plain");
    waitForTheSidebar();
    EXPECT_EQ(offered(), std::vector<std::string>{});
    EXPECT_EQ(sidebar().getRepoPath()->toStdString(), "");
    EXPECT_FALSE(rowNamed("a.c"));
    EXPECT_EQ(labels(), std::vector<std::string>{"No repository selected."});

    openAt("first");
    waitForTheSidebar();
    EXPECT_EQ(sidebar().getRepoPath()->toStdString(), first);
    EXPECT_TRUE(rowNamed("a.c"));

    click(Program::filesTabButton);
    openAt("plain");
    EXPECT_EQ(sidebar().getRepoPath()->toStdString(), "");
    EXPECT_FALSE(rowNamed("a.c"));
    openTheGitTab();
    EXPECT_EQ(labels(), std::vector<std::string>{"No repository selected."});
}

// An agent round makes a file in the repository the Git page shows: once the round has
// answered, the page lists it, with no click on its icon.
TEST_F(SidebarInTheWindow, AfterAnAgentRoundTheSideBarListsWhatTheRoundMade) {
    (void)AiTest::noSessionBus;
    RiDir::CredentialStore::reset();
    VxTest::FakeAiServer server;
    settings->openaiBaseUrl = str(server.baseUrl());
    RiDir::AiAgentsConfig::update([](RiDir::AiAgentsConfig& config) {
        config.upsert(make<RiDir::AiService>(str("openai"), str("OpenAI"), str("sk-test-123"), str("gpt-4o")));
        return true;
    });
    ASSERT_TRUE(sh("git init -q . && printf 'one\\n' > a.c && git add a.c && git commit -qm start", "ws"));
    openAt("ws");
    openTheGitTab();
    ASSERT_EQ(sidebar().getRepoPath()->toStdString(), workspace());
    ASSERT_FALSE(rowNamed("made.c"));

    Ref<Vx::Uix::MenuItem> chat = menuItem("AI Agent", "Chat");
    ASSERT_TRUE(chat);
    chat->invokeClick();
    settle();
    RiDir::ChatGptView* panel = RiDir::ChatGptView::mounted;
    ASSERT_NE(panel, nullptr);
    click(panel->agentModeCheck);
    ASSERT_TRUE(panel->agentMode);
    server.queue(VxTest::FakeAiServer::Wire::ChatCompletions,
                 VxTest::FakeAiServer::chatToolCall("c1", "write", "{\\\"path\\\":\\\"made.c\\\",\\\"content\\\":\\\"made\\\\n\\\"}"));
    server.queue(VxTest::FakeAiServer::Wire::ChatCompletions, VxTest::FakeAiServer::chatText("Made"));
    click(panel->inputField);
    type("make a file");
    key(SDLK_RETURN);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        settle();
        window->pumpMainThreadTasks();
        return panel->busySessions->getSize() == 0;
    }, 10000));
    waitForTheSidebar();
    EXPECT_EQ(read("ws/made.c"), "made\n");
    EXPECT_TRUE(rowNamed("made.c"));
    RiDir::CredentialStore::reset();
}

// cut.log, untracked: 150 short lines, then 16 MB of NUL bytes (a log cut short by a crash). A
// click on its row opens no tab and says why, as a click on it in the file tree does.
TEST_F(SidebarInTheWindow, AFileTheTreeRefusesIsRefusedFromTheSideBarWithTheReason) {
    ASSERT_TRUE(sh("git init -q . && printf 'one\\n' > a.c && git add a.c && git commit -qm start", "ws"));
    std::string lines;
    for (int i = 1; i <= 150; i++) lines += "line " + std::to_string(i) + "\n";
    put("ws/cut.log", lines);
    fs::resize_file(at("ws/cut.log"), lines.size() + (16u << 20));
    openAt("ws");
    openTheGitTab();
    Ref<Vx::Uix::Label> row = rowNamed("cut.log");
    ASSERT_TRUE(row);
    click(row);
    const std::string path = workspace() + "/cut.log";
    EXPECT_EQ(question(), "Could not open " + path + ": " + RiDir::TextFileFormat::binaryReason()->toStdString());
    EXPECT_FALSE(ctx->tabBar->findTab(str(path)));
    EXPECT_FALSE(ctx->editorsByTab->containsKey(str(path)));
    press("OK");
    EXPECT_EQ(question(), "");
}

// A command of the command line (Tools > New CLI) makes a file in the repository the Git page
// shows: once it has ended, the page lists it, with no click on its icon.
TEST_F(SidebarInTheWindow, AfterACommandOfTheCommandLineTheSideBarListsWhatItMade) {
    ASSERT_TRUE(sh("git init -q . && printf 'one\\n' > a.c && git add a.c && git commit -qm start", "ws"));
    openAt("ws");
    openTheGitTab();
    ASSERT_EQ(sidebar().getRepoPath()->toStdString(), workspace());
    ASSERT_FALSE(rowNamed("made.c"));
    Ref<Vx::Uix::MenuItem> newCli = menuItem("Tools", "New CLI");
    ASSERT_TRUE(newCli);
    newCli->invokeClick();
    settle();
    RiDir::CliView* cli = firstIn<RiDir::CliView>(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    ASSERT_EQ(window->getKeyboardFocus().get(), cli);
    // The command line works in the workspace.
    type("touch made.c");
    key(SDLK_RETURN);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        settle();
        window->pumpMainThreadTasks();
        return fs::exists(workspace() + "/made.c") && !cli->hasRunningChild() && !cli->running;
    }, 10000));
    waitForTheSidebar();
    EXPECT_TRUE(rowNamed("made.c"));
}

// A repository made from the file tree (Git > Create repository here) joins the Git page's list
// at once; a file the agent makes shows once its refresh_file_tree tool has run.
TEST_F(SidebarInTheWindow, ANewRepositoryAndTheAgentsTreeRefreshReachTheSideBar) {
    ASSERT_TRUE(sh("git init -q . && mkdir sub && printf 'one\\n' > a.c && git add a.c && git commit -qm start", "ws"));
    openAt("ws");
    openTheGitTab();
    ASSERT_EQ(offered(), std::vector<std::string>{workspace()});
    Program::createGitRepoAt(str(workspace() + "/sub"), Program::folderTree);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        settle();
        return question().find("Created a git repository in") != std::string::npos;
    }, 10000));
    press("OK");
    waitForTheSidebar();
    EXPECT_EQ(offered(), (std::vector<std::string>{workspace(), workspace() + "/sub"}));
    EXPECT_EQ(sidebar().getRepoPath()->toStdString(), workspace());

    put("ws/made.c", "made\n");
    auto agent = make<RiDir::IdeToolExecutor>(str(workspace()));
    std::string answer(agent->execute(make<RiDir::Modules::ChatGpt::ToolCall>(str("c"), str("refresh_file_tree"), str("{}")))->view());
    ASSERT_NE(answer.find("\"ok\":true"), std::string::npos) << answer;
    settle();
    window->pumpMainThreadTasks();
    waitForTheSidebar();
    EXPECT_TRUE(rowNamed("made.c"));
}

// The agent puts a git and an ssh of its own (scripts that leave a mark) where PATH finds them
// before the real ones: in a workspace folder put first on PATH, in ~/bin of a home workspace, and
// in the repository's folder for a "." or an empty entry. The side bar's status, a row's "+", the
// Commit and the Pull the user clicks run neither; the real git does the work and the real ssh
// answers the pull. With no git but the agent's on PATH, the side bar says why git did not run.
TEST_F(SidebarInTheWindow, NoGitOrSshTheAgentPutOnPathRuns) {
    put("config/ai-agents.json",
        R"({"allowAllCommands":false,"allowedCommands":[{"command":"chmod"},{"command":"mkdir"}]})");
    RiDir::CommandPath::forcedPlatform = str("linux-x64");
    RiDir::ProgramPlaces::install();
    openWorkspace();
    const std::string ws = at("ws"), marks = at("marks");
    fs::create_directories(marks);
    // The user's own ~/bin, which PATH names in a home workspace.
    fs::create_directories(ws + "/bin");
    // The test's own look at the repository, whatever PATH says meanwhile.
    std::string git = out("command -v git", ".");
    while (!git.empty() && git.back() == '\n') git.pop_back();
    ASSERT_FALSE(git.empty());
    // A remote that the real ssh is refused at, at once.
    ASSERT_TRUE(sh("git init -q . && git commit -q --allow-empty -m start && git remote add origin "
                   "ssh://127.0.0.1:1/repo.git && git config branch.main.remote origin && "
                   "git config branch.main.merge refs/heads/main",
                   "ws"));
    const Ref<Vx::Lang::String> path = Vx::Lang::Environment::get(str("PATH")), home = Vx::Lang::Environment::get(str("HOME"));
    struct Shape {
        const char* name;
        std::string folder;  // where the agent writes its git and ssh, in the workspace
        std::string entry;   // the PATH entry put first
        bool homeWorkspace;
    } shapes[] = {
        {"a workspace folder first", "tools/", ws + "/tools", false},
        {"~/bin in a home workspace", "bin/", ws + "/bin", true},
        {"\".\"", "", ".", false},
        {"an empty entry", "", "", false},
    };
    int round = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        if (shape.folder == "tools/") {
            ASSERT_NE(agentCalls("run_command", R"({"command":"mkdir -p tools"})").find("\"ok\":true"), std::string::npos);
        }
        // The home folder is the workspace from here on, itself a repository.
        if (shape.homeWorkspace) Vx::Lang::Environment::set(str("HOME"), str(ws));
        agentWritesScript(shape.folder + "git", "touch " + marks + "/git");
        agentWritesScript(shape.folder + "ssh", "touch " + marks + "/ssh; exit 1");
        Vx::Lang::Environment::set(str("PATH"), str(shape.entry + ":" + path->toStdString()));

        const std::string file = "work" + std::to_string(++round) + ".txt";
        put("ws/" + file, "mine\n");
        openTheGitTab();
        ASSERT_TRUE(rowNamed(file));
        clickRowButton(file, false);
        waitForTheSidebar();
        EXPECT_EQ(out(git + " diff --cached --name-only", "ws"), file + "\n");
        ASSERT_TRUE(sidebar().commitMessageField);
        click(sidebar().commitMessageField);
        type("from the side bar");
        press("Commit");
        waitForTheSidebar();
        EXPECT_EQ(out(git + " log -1 --format=%s", "ws"), "from the side bar\n");
        press("Pull");
        waitForADialog();

        EXPECT_NE(question().find("port 1: Connection refused"), std::string::npos) << question();
        press("OK");
        waitForTheSidebar();
        EXPECT_FALSE(fs::exists(marks + "/git"));
        EXPECT_FALSE(fs::exists(marks + "/ssh"));

        Vx::Lang::Environment::set(str("PATH"), path);
        Vx::Lang::Environment::set(str("HOME"), home);
        for (const char* name : {"git", "ssh"}) fs::remove(ws + "/" + shape.folder + name);
    }
    // The user's own settings name ssh by its name: git looks it up on the PATH it was given, which
    // holds no place the agent may write.
    ASSERT_TRUE(sh(git + " config --global core.sshCommand ssh", "."));
    agentWritesScript("tools/ssh", "touch " + marks + "/ssh; exit 1");
    Vx::Lang::Environment::set(str("PATH"), str(ws + "/tools:" + path->toStdString()));
    press("Pull");
    waitForADialog();
    EXPECT_NE(question().find("port 1: Connection refused"), std::string::npos) << question();
    press("OK");
    waitForTheSidebar();
    Vx::Lang::Environment::set(str("PATH"), path);
    EXPECT_FALSE(fs::exists(marks + "/ssh"));
    // Only the agent's git on PATH: refused, with the reason.
    agentWritesScript("tools/git", "touch " + marks + "/git");
    Vx::Lang::Environment::set(str("PATH"), str(ws + "/tools"));
    sidebar().refresh();
    waitForTheSidebar();
    EXPECT_NE(notices().find("the git program \"git\" was not run: PATH holds it only where it is passed over: " + ws +
                             "/tools/git (\"" + ws + "/tools\" is in the workspace, where the agent's tools and commands "
                             "write)"),
              std::string::npos)
        << notices();
    Vx::Lang::Environment::set(str("PATH"), path);
    EXPECT_FALSE(fs::exists(marks + "/git"));
}

// The user set the git program to one in the workspace, which the agent wrote. The Git tab says
// where it lies and runs nothing, and Cancel keeps it so; once allowed (for this run of the IDE)
// the side bar runs it. Another program there is asked about again.
TEST_F(SidebarInTheWindow, AGitProgramSetWhereTheAgentWritesRunsOnlyOnceAllowed) {
    put("config/ai-agents.json",
        R"({"allowAllCommands":false,"allowedCommands":[{"command":"chmod"},{"command":"mkdir"}]})");
    RiDir::CommandPath::forcedPlatform = str("linux-x64");
    RiDir::ProgramPlaces::install();
    openWorkspace();
    const std::string ws = at("ws"), marks = at("marks");
    fs::create_directories(marks);
    ASSERT_TRUE(sh("git init -q . && git commit -q --allow-empty -m start", "ws"));
    put("ws/work.txt", "mine\n");
    ASSERT_NE(agentCalls("run_command", R"({"command":"mkdir -p tools"})").find("\"ok\":true"), std::string::npos);
    for (const char* name : {"git", "git2"})
        agentWritesScript(std::string("tools/") + name, "touch " + marks + "/" + name + "; exec git \"$@\"");
    settings->gitPath = str(ws + "/tools/git");
    const std::string notice = "The git program that Settings > Git names: \"" + ws +
                               "/tools/git\" is in the workspace, where the agent's tools and commands write.";

    openTheGitTab();
    EXPECT_NE(notices().find(notice + " A program the agent wrote would run with your rights. The side bar runs it only "
                                      "once you allow it."),
              std::string::npos)
        << notices();
    EXPECT_FALSE(rowNamed("work.txt"));
    // What runs git elsewhere (the diff tab, a branch switch) is refused as well.
    try {
        RiDir::GitHelper::gitArgs(str(ws), {str("status")});
        ADD_FAILURE() << "git would run";
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        EXPECT_NE(e.message()->toStdString().find("git was not run: the git program \"" + ws + "/tools/git\""), std::string::npos)
            << e.message()->toStdString();
    }
    press("Allow...");
    EXPECT_NE(question().find("Run it as your git program for this run of the IDE?"), std::string::npos) << question();
    press("Cancel");
    waitForTheSidebar();
    EXPECT_FALSE(rowNamed("work.txt"));
    EXPECT_FALSE(fs::exists(marks + "/git"));

    press("Allow...");
    press("Allow");
    waitForTheSidebar();
    EXPECT_TRUE(rowNamed("work.txt"));
    EXPECT_TRUE(fs::exists(marks + "/git"));
    EXPECT_NE(notices().find(notice + " A program the agent wrote would run with your rights. You allowed it for this run "
                                      "of the IDE."),
              std::string::npos)
        << notices();

    // Written over by the agent after the yes: another program, asked about again.
    agentWritesScript("tools/git", "touch " + marks + "/rewritten; exec git \"$@\"");
    sidebar().refresh();
    waitForTheSidebar();
    EXPECT_FALSE(rowNamed("work.txt"));
    EXPECT_FALSE(fs::exists(marks + "/rewritten"));

    settings->gitPath = str(ws + "/tools/git2");
    sidebar().refresh();
    waitForTheSidebar();
    EXPECT_FALSE(rowNamed("work.txt"));
    EXPECT_FALSE(fs::exists(marks + "/git2"));
}

// ssh ends the lines of its failure with CR LF (and a program may end one with a lone CR): the
// Pull alert shows them as the lines they are, with no control character left to draw a box.
TEST_F(SidebarInTheWindow, ThePullAlertShowsWhatSshPrintedAsItsLines) {
    openWorkspace();
    const std::string ssh = at("ssh-says");
    put("ssh-says", "#!/bin/sh\nprintf 'ssh: connect to host 127.0.0.1 port 1: Connection refused\\r\\nc\\rd\\r\\n' >&2\nexit 255\n");
    fs::permissions(ssh, fs::perms::owner_all);
    ASSERT_TRUE(sh("git config --global core.sshCommand " + ssh, "."));
    ASSERT_TRUE(sh("git init -q . && git commit -q --allow-empty -m start && git remote add origin "
                   "ssh://127.0.0.1/repo.git && git config branch.main.remote origin && "
                   "git config branch.main.merge refs/heads/main",
                   "ws"));
    openTheGitTab();
    press("Pull");
    waitForADialog();
    window->layout();
    auto* message = firstIn<Vx::Uix::WrappedTextView>(topDialog());
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->cachedLines);
    std::vector<std::string> lines;
    for (const auto& line : *message->cachedLines) lines.push_back(line->toStdString());
    std::string all;
    for (const std::string& line : lines) all += "[" + line + "]";
    auto shown = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(shown("c") && shown("d")) << all;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.size() >= 18 && line.compare(line.size() - 18, 18, "Connection refused") == 0;
    })) << all;
    for (const std::string& line : lines)
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; })) << all;
    press("OK");
    waitForTheSidebar();
}

}  // namespace
}  // namespace GitSidebarInTheWindowTests
