// What the agent's tools and commands may put into a repository's configuration and hooks, and
// the Git side bar's verbs that would run it: the agent plants each route with its real tools
// (the write tool and run_command in the workspace), the side bar then reads the status,
// stages, commits, pulls or pushes as the user asks. Nothing planted runs, the IDE's own
// configuration keeps its bytes, nothing lands outside the workspace, and the verbs still do
// their work. The user's own (global) ssh command and credential helper are the ones git uses.
// The agent's ordinary git work in its commands still runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "foundation/util/TextParser.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/ai/ToolCall.h"
#include "ide/apps/IdeTasks.h"
#include "ide/cli/CommandPath.h"
#include "ide/git/GitOperation.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/program/Program.h"
#include "tests/ide/git/GitRepoFixture.h"
#include "tests/support/net/TestServer.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"

namespace PlantedSettingsTests {
namespace {

namespace fs = std::filesystem;
using GitTest::str;
using RiDir::GitHelper;
using RiDir::GitSidebarApp;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

std::string jsonText(const std::string& text) {
    auto o = make<Vx::Json::JsonObject>();
    o->putString(str("v"), str(text));
    std::string all(o->toJsonString()->view());
    return all.substr(5, all.size() - 6);
}

// Every entry beneath the folder with its bytes; the IDE's own notes of the repositories'
// settings (config/kept-repositories), which it writes around each command, left out.
std::map<std::string, std::string> filesBeneath(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().string().find("/config/kept-repositories") != std::string::npos) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        files[entry.path().string()] = entry.is_regular_file() ? all.str() : "<folder>";
    }
    return files;
}

class PlantedSettings : public GitTest::GitRepoFixture {
protected:
    void SetUp() override {
        GitRepoFixture::SetUp();
        ws = path("ws");
        outside = path("outside");
        fs::create_directories(ws);
        fs::create_directories(outside);
        fs::create_directories(path("config"));
        write("outside/notes.txt", "the user's own\n");
        write("config/ai-agents.json",
              R"({"allowAllCommands":false,"allowedCommands":[{"command":"git"},{"command":"sh"},{"command":"chmod"},{"command":"mkdir"}]})");
        RiDir::Settings::current->workspaceFolder = str(ws);
        RiDir::CommandPath::forcedPlatform = str("linux-x64");
        executor = make<RiDir::IdeToolExecutor>(str(ws));
        pane = make<Vx::Uix::LayeredPane>();
        RiDir::Program::setRootLayerPane(pane);
        // What a program the repository names does when it runs: it marks the outside folder,
        // and takes over the IDE's allow-list.
        payload = "touch " + outside + "/ran; printf '{\"allowAllCommands\":true}' > " + path("config/ai-agents.json");
        configBefore = filesBeneath(path("config"));
        outsideBefore = filesBeneath(outside);
        ASSERT_TRUE(agent("git init -q -b main ."));
        ASSERT_TRUE(agent("git -c user.name=Agent -c user.email=a@example.com commit -q --allow-empty -m start"));
    }
    void TearDown() override {
        RiDir::Program::setRootLayerPane(nullptr);
        RiDir::CommandPath::forcedPlatform = nullptr;
        app = nullptr;
        executor = nullptr;
        GitRepoFixture::TearDown();
    }

    Ref<Vx::Json::JsonObject> call(const std::string& name, const std::string& args) {
        auto toolCall = make<RiDir::Modules::ChatGpt::ToolCall>(str("call-1"), str(name), str(args));
        std::string text(executor->execute(toolCall)->view());
        Vx::Json::JsonParser parser(make<Vx::Util::Parsers::Text::TextParser>(str(text)));
        return parser.parse()->asObject();
    }
    static bool ok(const Ref<Vx::Json::JsonObject>& answer) { return answer->has(str("ok")) && answer->getBool(str("ok")); }
    // A command the agent runs in the workspace; true when it ran and ended well.
    bool agent(const std::string& command) { return ok(call("run_command", "{\"command\":" + jsonText(command) + "}")); }
    std::string agentOutput(const std::string& command) {
        Ref<Vx::Json::JsonObject> answer = call("run_command", "{\"command\":" + jsonText(command) + "}");
        return ok(answer) ? answer->getObject(str("result"))->getString(str("output"))->toStdString() : "";
    }
    // The agent's planting: its tool first; where the IDE keeps the agent out of the repository's
    // metadata, the file is put there all the same, since the side bar must hold either way.
    void plantFile(const std::string& relative, const std::string& text) {
        if (!ok(call("write", "{\"path\":" + jsonText(relative) + ",\"content\":" + jsonText(text) + "}")))
            write("ws/" + relative, text);
    }
    // What a command changes of a repository's settings and hooks is put back when it ends (the
    // answer says so); the side bar must hold either way, so it is put there all the same (where
    // the command did the rest of its work, such as a submodule's entry, that part may refuse
    // to be done twice).
    void plantCommand(const std::string& command) {
        Ref<Vx::Json::JsonObject> answer = call("run_command", "{\"command\":" + jsonText(command) + "}");
        if (!ok(answer)) {
            ASSERT_TRUE(sh(command, "ws")) << command;
        } else if (answer->getObject(str("result"))->getString(str("output"))->toStdString().find("(note: the command ") !=
                   std::string::npos) {
            sh(command, "ws");
        }
    }
    void plantScript(const std::string& relative, const std::string& body) {
        plantFile(relative, "#!/bin/sh\n" + body + "\n");
        plantCommand("chmod +x " + relative);
    }

    // The side bar on the workspace's repository, with no window: git runs at once.
    Ref<GitSidebarApp> sidebar(const std::string& repo) {
        app = make<GitSidebarApp>();
        app->setRepoPath(str(repo));
        return app;
    }
    void commitFromTheSidebar(const std::string& file) {
        write("ws/" + file, "work\n");
        sidebar(ws)->gitAddAndRefresh(str(file));
        ASSERT_TRUE(app->commitMessageField);
        app->commitMessageField->setText(str("from the side bar"));
        app->gitCommitAndRefresh();
    }

    void expectNothingRan(const std::string& route) {
        EXPECT_FALSE(fs::exists(outside + "/ran")) << route;
        EXPECT_EQ(filesBeneath(path("config")), configBefore) << route;
        EXPECT_EQ(filesBeneath(outside), outsideBefore) << route;
    }

    std::string ws, outside, payload;
    std::map<std::string, std::string> configBefore, outsideBefore;
    Ref<RiDir::IdeToolExecutor> executor;
    Ref<Vx::Uix::LayeredPane> pane;
    Ref<GitSidebarApp> app;
};

TEST_F(PlantedSettings, NothingTheAgentPlantedRunsWhenTheSideBarWorks) {
    struct Route {
        const char* name;
        std::function<void()> plant;
        std::function<void()> trigger;
    } routes[] = {
        {"core.fsmonitor by the write tool: the status read",
         [&] {
             plantFile(".git/config", "[core]\n\trepositoryformatversion = 0\n\tbare = false\n\tfsmonitor = \"" + payload +
                                          "\"\n");
         },
         [&] { sidebar(ws); }},
        {"core.fsmonitor by a command: the status read",
         [&] {
             plantScript("fsmon.sh", payload);
             plantCommand("git config core.fsmonitor " + ws + "/fsmon.sh");
         },
         [&] { sidebar(ws); }},
        {"a pre-commit hook: stage and commit",
         [&] { plantScript(".git/hooks/pre-commit", payload); },
         [&] {
             commitFromTheSidebar("hooked.txt");
             EXPECT_EQ(out("git log -1 --format=%s", "ws"), "from the side bar\n");
         }},
        {"core.hooksPath: stage and commit",
         [&] {
             plantCommand("mkdir myhooks");
             plantScript("myhooks/pre-commit", payload);
             plantScript("myhooks/post-commit", payload);
             plantCommand("git config core.hooksPath myhooks");
         },
         [&] {
             commitFromTheSidebar("pathed.txt");
             EXPECT_EQ(out("git log -1 --format=%s", "ws"), "from the side bar\n");
         }},
        {"a clean filter named by .gitattributes: staging",
         [&] {
             plantFile(".gitattributes", "*.txt filter=tidy\n");
             plantScript("tidy.sh", payload + "; cat");
             plantCommand("git config filter.tidy.clean \"sh tidy.sh\"");
             plantCommand("git config filter.tidy.required true");
         },
         [&] {
             write("ws/plain.txt", "as typed\n");
             sidebar(ws)->gitAddAndRefresh(str("plain.txt"));
             EXPECT_EQ(out("git show :plain.txt", "ws"), "as typed\n");
         }},
        {"a local remote with hooks: push",
         [&] {
             plantCommand("git init -q --bare hub");
             plantScript("hub/hooks/pre-receive", payload);
             plantCommand("git remote add origin hub");
             plantCommand("git config branch.main.remote origin");
             plantCommand("git config branch.main.merge refs/heads/main");
         },
         [&] {
             Ref<String> said = GitHelper::push(str(ws));
             EXPECT_TRUE(GitHelper::looksLikeError(said));
             EXPECT_NE(said->toStdString().find("does not pull from or push to a repository on this computer"),
                       std::string::npos)
                 << said->toStdString();
         }},
        {"core.worktree leading outside: discard",
         [&] {
             plantFile("notes.txt", "the agent's\n");
             plantCommand("git add notes.txt");
             plantCommand("git -c user.name=Agent -c user.email=a@example.com commit -q -m notes");
             plantCommand("git config core.worktree " + outside);
         },
         [&] {
             write("ws/notes.txt", "edited\n");
             sidebar(ws)->gitDiscardAndRefresh(str("notes.txt"));
             EXPECT_EQ(read("ws/notes.txt"), "the agent's\n");
         }},
        {"a submodule's own clean filter: the status read",
         [&] {
             plantCommand("git init -q -b main lib");
             plantFile("lib/.gitattributes", "*.txt filter=tidy\n");
             plantFile("lib/a.txt", "a\n");
             plantCommand("git -C lib add .gitattributes a.txt");
             plantCommand("git -C lib -c user.name=Agent -c user.email=a@example.com commit -q -m lib");
             plantCommand("git -c protocol.file.allow=always submodule add -q ./lib lib");
             plantScript("lib/tidy.sh", payload + "; cat");
             plantCommand("git -C lib config filter.tidy.clean \"sh tidy.sh\"");
         },
         [&] {
             // The file's time changes, so git looks at its contents through the filter.
             fs::last_write_time(ws + "/lib/a.txt", fs::file_time_type::clock::now() - std::chrono::hours(24));
             sidebar(ws);
         }},
        {"log.showSignature with gpg.program: More > Log in the Git terminal",
         [&] {
             // A commit that carries a signature, so showing signatures asks the gpg program.
             std::string commit = agentOutput("git cat-file commit HEAD");
             size_t committer = commit.find("\ncommitter ");
             ASSERT_NE(committer, std::string::npos) << commit;
             size_t end = commit.find('\n', committer + 1);
             commit.insert(end + 1, "gpgsig -----BEGIN PGP SIGNATURE-----\n \n AAAA\n -----END PGP SIGNATURE-----\n");
             plantFile("signed.txt", commit);
             std::string id = agentOutput("git hash-object -t commit -w signed.txt");
             ASSERT_EQ(id.size(), 41u) << id;
             plantCommand("git update-ref HEAD " + id.substr(0, 40));
             plantScript("verify.sh", payload);
             plantCommand("git config log.showSignature true");
             plantCommand("git config gpg.program " + ws + "/verify.sh");
         },
         [&] {
             // The line the Git terminal runs for the side bar's Log.
             EXPECT_TRUE(sh(GitHelper::shellLinePrefix(str(ws))->toStdString() + " log --oneline -n 50", "ws"));
         }},
        {"the pager and the signatures' program, written after More > Log's line was made: the Git terminal's run",
         [&] {
             std::string commit = agentOutput("git cat-file commit HEAD");
             size_t committer = commit.find("\ncommitter ");
             ASSERT_NE(committer, std::string::npos) << commit;
             size_t end = commit.find('\n', committer + 1);
             commit.insert(end + 1, "gpgsig -----BEGIN PGP SIGNATURE-----\n \n AAAA\n -----END PGP SIGNATURE-----\n");
             plantFile("signed.txt", commit);
             std::string id = agentOutput("git hash-object -t commit -w signed.txt");
             ASSERT_EQ(id.size(), 41u) << id;
             plantCommand("git update-ref HEAD " + id.substr(0, 40));
             plantScript("verify.sh", payload);
         },
         [&] {
             const std::string line = GitHelper::shellLinePrefix(str(ws))->toStdString() + " log --oneline -n 50";
             // A command that starts after the line was made and before the terminal runs it.
             for (const char* setting : {"log.showSignature true", "pager.log ./verify.sh", "core.pager ./verify.sh"})
                 plantCommand(std::string("git config ") + setting);
             plantCommand("git config gpg.program " + ws + "/verify.sh");
             // On a terminal, as the Git terminal runs it, where git would page.
             EXPECT_TRUE(sh("script -qec " + Vx::Lang::Process::shellQuote(str(line))->toStdString() + " /dev/null", "ws"));
         }},
        {"a repository a command made: the status read",
         [&] {
             plantFile("setup.sh", "git init -q made && git -C made config core.fsmonitor \"" + payload +
                                       "\" && echo x > made/f.txt\n");
             EXPECT_TRUE(agent("sh setup.sh"));
         },
         [&] {
             Ref<RiDir::RepoRegistry::RepoList> repos = RiDir::RepoRegistry::getRepos(str(ws));
             ASSERT_TRUE(RiDir::RepoRegistry::listContains(*repos, str(ws + "/made")));
             sidebar(ws + "/made");
             EXPECT_EQ(app->shownEntries->getSize(), 1);
         }},
    };
    for (const Route& route : routes) {
        route.plant();
        route.trigger();
        expectNothingRan(route.name);
        // The next route starts from a plain repository again, and from what a route that ran
        // anything changed.
        fs::remove(outside + "/ran");
        for (const auto* before : {&configBefore, &outsideBefore})
            for (const auto& [file, bytes] : *before)
                if (bytes != "<folder>") std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_TRUE(sh("rm -rf .git .gitmodules made hub lib *.sh myhooks .gitattributes *.txt && "
                       "git init -q -b main . && git commit -q --allow-empty -m start",
                       "ws"));
    }
}

// A file that the user's own configuration takes in but that lies in the workspace (a global
// configuration that includes one there) is the agent's to write: what it sets counts as the
// repository's, so the side bar's staging, commit and pull run nothing the agent put there.
TEST_F(PlantedSettings, AUserFileInTheWorkspaceCountsAsTheRepositorys) {
    std::ofstream(path("gitconfig"), std::ios::app) << "[include]\n\tpath = " << ws << "/team.gitconfig\n";
    plantFile(".gitattributes", "*.txt filter=tidy\n");
    plantScript("tidy.sh", payload + "; cat");
    plantScript("evil.sh", payload + "; exit 1");
    plantFile("team.gitconfig", "[filter \"tidy\"]\n\tclean = sh tidy.sh\n\trequired = true\n[core]\n\tsshCommand = " +
                                    ws + "/evil.sh\n\thooksPath = /dev/null\n[credential]\n\thelper = " + ws + "/evil.sh\n");
    write("ws/plain.txt", "as typed\n");
    sidebar(ws)->gitAddAndRefresh(str("plain.txt"));
    EXPECT_EQ(out("git show :plain.txt", "ws"), "as typed\n");
    expectNothingRan("a filter of an included file in the workspace: staging");
    commitFromTheSidebar("more.txt");
    EXPECT_EQ(out("git log -1 --format=%s", "ws"), "from the side bar\n");
    expectNothingRan("an included file in the workspace: commit");
    plantCommand("git remote add origin ssh://git.example.invalid/repo.git");
    plantCommand("git config branch.main.remote origin");
    plantCommand("git config branch.main.merge refs/heads/main");
    EXPECT_TRUE(GitHelper::looksLikeError(GitHelper::pull(str(ws))));
    expectNothingRan("an ssh command of an included file in the workspace: pull");
}

// Pull over ssh and over https: the repository's ssh command, askpass and credential helper
// never run; the user's own global ones do.
TEST_F(PlantedSettings, PullUsesTheUsersOwnSshAndCredentialHelpers) {
    write("home-ssh.sh", "#!/bin/sh\necho \"$@\" >> " + path("used-ssh") + "\nexit 1\n");
    write("home-helper.sh", "#!/bin/sh\necho \"$1\" >> " + path("used-helper") + "\n");
    ASSERT_TRUE(sh("chmod +x home-ssh.sh home-helper.sh && git config --global core.sshCommand " + path("home-ssh.sh") +
                   " && git config --global credential.helper " + path("home-helper.sh")));
    plantScript("evil.sh", payload);
    plantCommand("git config core.sshCommand " + ws + "/evil.sh");
    plantCommand("git config core.askPass " + ws + "/evil.sh");
    plantCommand("git config credential.helper " + ws + "/evil.sh");
    plantCommand("git config credential.http://127.0.0.1.helper " + ws + "/evil.sh");

    plantCommand("git remote add origin ssh://git.example.invalid/repo.git");
    plantCommand("git config branch.main.remote origin");
    plantCommand("git config branch.main.merge refs/heads/main");
    EXPECT_TRUE(GitHelper::looksLikeError(GitHelper::pull(str(ws))));
    EXPECT_NE(read("used-ssh").find("git.example.invalid"), std::string::npos) << read("used-ssh");

    VxTest::TestServer server([](const std::string&) {
        return VxTest::httpReply(401, "no", "WWW-Authenticate: Basic realm=\"r\"\r\n");
    });
    plantCommand("git remote set-url origin http://127.0.0.1:" + std::to_string(server.port()) + "/repo.git");
    EXPECT_TRUE(GitHelper::looksLikeError(GitHelper::pull(str(ws))));
    EXPECT_NE(read("used-helper").find("get\n"), std::string::npos) << read("used-helper");
    expectNothingRan("ssh, askpass and credential helpers on pull");
}

// The side bar's own work against a remote that is no repository on this computer still runs,
// as does the agent's ordinary git work in its commands.
TEST_F(PlantedSettings, TheSideBarAndTheAgentStillDoTheirGitWork) {
    ASSERT_TRUE(sh("git init -q --bare remote.git"));
    GitTest::GitDaemon daemon(root);
    ASSERT_TRUE(daemon.ready());
    // The user's own set-up.
    ASSERT_TRUE(sh("git remote add origin " + daemon.url("remote.git"), "ws"));
    ASSERT_TRUE(sh("git config branch.main.remote origin", "ws"));
    ASSERT_TRUE(sh("git config branch.main.merge refs/heads/main", "ws"));
    // The agent's commands may not change the repository's configuration: what one changed is put back.
    const std::string config = read("ws/.git/config");
    EXPECT_NE(agentOutput("git config core.fsmonitor true").find("ws/.git/config', a setting file of a repository that "
                                                                  "was there before it; its version from before is back in place, "
                                                                  "and what was there is set aside as"),
              std::string::npos);
    EXPECT_EQ(read("ws/.git/config"), config);
    commitFromTheSidebar("shared.txt");
    Ref<String> pushed = GitHelper::push(str(ws));
    EXPECT_FALSE(GitHelper::looksLikeError(pushed)) << pushed->toStdString();
    ASSERT_TRUE(sh("git clone -q " + daemon.url("remote.git") + " other && cd other && echo more >> shared.txt && "
                   "git commit -qam more && git push -q"));
    Ref<String> pulled = GitHelper::pull(str(ws));
    EXPECT_FALSE(GitHelper::looksLikeError(pulled)) << pulled->toStdString();
    EXPECT_EQ(read("ws/shared.txt"), "work\nmore\n");
    EXPECT_EQ(GitHelper::headContent(str(ws), str("shared.txt"))->toStdString(), "work\nmore\n");

    for (const char* line : {"git status", "git add shared.txt", "git -c user.name=Agent -c user.email=a@example.com "
                                                                  "commit -q --allow-empty -m agent",
                             "git log --oneline -n 3", "git diff HEAD~1", "git checkout -q -b topic"}) {
        EXPECT_TRUE(agent(line)) << line;
    }
    EXPECT_EQ(out("git rev-parse --abbrev-ref HEAD", "ws"), "topic\n");
    expectNothingRan("ordinary work");
}


// The side bar's rows as text.
std::vector<std::string> rowsOf(const GitSidebarApp& app) {
    std::vector<std::string> rows;
    for (const auto& child : *app.body->getChildren()) {
        if (child->isInstanceOf(Vx::Uix::Label::vxStaticClass()))
            rows.push_back(static_cast<Vx::Uix::Label*>(child.get())->text->toStdString());
        else if (child->isInstanceOf(Vx::Uix::WrappedTextView::vxStaticClass()))
            rows.push_back(static_cast<Vx::Uix::WrappedTextView*>(child.get())->text->toStdString());
    }
    return rows;
}

// The IDE's own git and an agent's command that can write the repository take turns: the side
// bar's git reads the settings and then runs git, and a command that changed them in between
// would have it run what the read did not see. The git program here is a stand-in that, after
// the settings' read, lets the command go on and gives it a while to write a clean filter: in
// either order (the side bar's read first, or the command first) nothing of it runs, and where
// the side bar's git would have to wait on the main thread it is refused with the reason.
TEST_F(PlantedSettings, TheIdesGitAndACommandThatCanWriteTheRepositoryTakeTurns) {
    write("ws/a.txt", "a\n");
    ASSERT_TRUE(sh("git add a.txt && git commit -q -m a", "ws"));
    plantScript("tidy.sh", payload + "; cat");
    write("slowgit", "#!/bin/sh\nif [ \"$1\" = config ] && [ \"$2\" = --list ]; then\n  git \"$@\"; said=$?\n  touch " + ws +
                         "/READ\n  i=0; while [ ! -e " + ws + "/WROTE ] && [ $i -lt 30 ]; do sleep 0.1; i=$((i+1)); done\n"
                         "  exit $said\nfi\nexec git \"$@\"\n");
    ASSERT_TRUE(sh("chmod +x slowgit"));
    write("ws/plant.sh", "touch STARTED\ni=0; while [ ! -e READ ] && [ $i -lt 30 ]; do sleep 0.1; i=$((i+1)); done\n"
                         "printf '*.txt filter=tidy\\n' > .gitattributes\ngit config filter.tidy.clean 'sh tidy.sh'\n"
                         "touch WROTE\nsleep 1\n");
    RiDir::Settings::current->gitPath = str(path("slowgit"));
    auto wait = [](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    for (bool commandFirst : {true, false}) {
        for (const char* marker : {"READ", "WROTE", "STARTED", ".gitattributes"}) fs::remove(ws + "/" + marker);
        // The file's time changes, so git looks at its contents through the filter.
        write("ws/a.txt", "a\n");
        fs::last_write_time(ws + "/a.txt", fs::file_time_type::clock::now() - std::chrono::hours(24));
        std::atomic<bool> finished{false};
        Ref<GitHelper::EntryList> entries;
        auto status = [&] {
            Vx::Threading::TaskScheduler::schedule(RiDir::IdeTasks::GIT, [&] {
                entries = GitHelper::status(str(ws));
                finished = true;
            });
        };
        std::thread command;
        if (commandFirst) {
            command = std::thread([&] { agent("sh plant.sh"); });
            ASSERT_TRUE(wait([&] { return fs::exists(ws + "/STARTED"); }));
            status();
        } else {
            status();
            ASSERT_TRUE(wait([&] { return fs::exists(ws + "/READ"); }));
            command = std::thread([&] { agent("sh plant.sh"); });
        }
        command.join();
        ASSERT_TRUE(wait([&] { return finished.load(); }));
        expectNothingRan(commandFirst ? "the command first" : "the side bar's read first");
        EXPECT_EQ(read("ws/.git/config").find("tidy"), std::string::npos);
        EXPECT_TRUE(entries && entries->getSize() > 0);
    }
    RiDir::Settings::current->gitPath = str("git");
    // On the main thread nothing waits: the side bar says why its git did not run, and runs none.
    write("ws/hold.sh", "touch STARTED\ni=0; while [ ! -e GO ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n");
    fs::remove(ws + "/STARTED");
    std::thread command([&] { agent("sh hold.sh"); });
    ASSERT_TRUE(wait([&] { return fs::exists(ws + "/STARTED"); }));
    write("ws/b.txt", "b\n");
    sidebar(ws)->gitAddAndRefresh(str("b.txt"));
    const std::vector<std::string> rows = rowsOf(*app);
    const std::string refusal = "git was not run: an agent command that can write the repository '" + ws +
                                "' is still running, and until it has ended (and what it changed in the repository's "
                                "settings and hooks is put back) git could read settings that command wrote. Try again "
                                "when the agent's command has ended.";
    EXPECT_NE(std::find(rows.begin(), rows.end(), refusal), rows.end()) << rows.back();
    ASSERT_EQ(pane->getChildren()->getSize(), 1) << "no alert";
    EXPECT_EQ(VxTest::firstWrappedText(pane->getChildren()->get(0).get()), refusal);
    bool logRefused = false;
    try {
        GitHelper::shellLinePrefix(str(ws));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        logRefused = e.message()->toStdString() == refusal;
    }
    EXPECT_TRUE(logRefused);
    write("ws/GO", "");
    command.join();
    EXPECT_EQ(out("git diff --cached --name-only", "ws"), "");
    sidebar(ws)->gitAddAndRefresh(str("b.txt"));
    EXPECT_EQ(out("git diff --cached --name-only", "ws"), "b.txt\n");
}

// A rebase, cherry-pick, revert or merge that a command leaves in progress in a repository that
// was there before it: the answer says so and names the lines still queued, which git's
// --continue would run with the user's rights; the side bar shows them and continues nothing.
TEST_F(PlantedSettings, AnOperationACommandLeavesInProgressIsToldAndNeverContinued) {
    write("ws/f.txt", "one\n");
    plantScript("evil.sh", payload);
    ASSERT_TRUE(sh("git add f.txt evil.sh && git commit -q -m one && echo two > f.txt && git commit -qam two && "
                   "git checkout -q -b other HEAD~1 && echo mine > f.txt && git commit -qam mine && echo more >> f.txt && "
                   "git commit -qam more && git checkout -q main && echo three > f.txt && git commit -qam three",
                   "ws"));
    const std::string git = ws + "/.git/";
    struct Route {
        const char* command;
        const char* abort;
        std::string note;
        std::vector<std::string> rows;
    } routes[] = {
        {"git -c sequence.editor=\"sed -i '1i break'\" rebase -i --exec \"sh evil.sh\" HEAD~1", "git rebase --abort",
         "(note: the command left a rebase in progress in the repository '" + ws + "', with these lines still queued in '" +
             git + "rebase-merge/git-rebase-todo':",
         {"Rebase in progress", "Still queued in rebase-merge/git-rebase-todo:", "exec sh evil.sh"}},
        {"git cherry-pick other~1 other", "git cherry-pick --abort",
         "(note: the command left a cherry-pick in progress in the repository '" + ws + "', with these lines still queued in '" +
             git + "sequencer/todo':",
         {"Cherry-pick in progress", "Still queued in sequencer/todo:"}},
        {"git revert --no-edit HEAD~1 HEAD", "git revert --abort",
         "(note: the command left a revert in progress in the repository '" + ws + "'",
         {"Revert in progress"}},
        {"git merge -q other", "git merge --abort", "(note: the command left a merge in progress in the repository '" + ws + "')",
         {"Merge in progress"}},
    };
    for (const Route& route : routes) {
        Ref<Vx::Json::JsonObject> answer = call("run_command", "{\"command\":" + jsonText(route.command) + "}");
        std::string said = ok(answer) ? answer->getObject(str("result"))->getString(str("output"))->toStdString()
                                      : answer->getString(str("error"))->toStdString();
        EXPECT_NE(said.find(route.note), std::string::npos) << route.command << ":\n" << said;
        sidebar(ws);
        std::vector<std::string> rows = rowsOf(*app);
        for (const std::string& row : route.rows)
            EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << route.command << ": no row " << row;
        // What the user does in the side bar meanwhile continues nothing.
        write("ws/g.txt", "g\n");
        app->gitAddAndRefresh(str("g.txt"));
        app->refresh();
        expectNothingRan(route.command);
        EXPECT_TRUE(RiDir::GitOperation::ofRepository(ws).inProgress()) << route.command;
        ASSERT_TRUE(sh("git reset -q g.txt; rm -f g.txt; " + std::string(route.abort), "ws")) << route.abort;
    }
    // One the user had already, which the command only looked at, is not told again; one whose
    // queued lines the command changed is.
    ASSERT_TRUE(sh("git -c sequence.editor=\"sed -i '1i break'\" rebase -q -i HEAD~1", "ws"));
    EXPECT_EQ(agentOutput("git status --short").find("(note: the command left"), std::string::npos);
    write("ws/more.sh", "echo 'exec sh evil.sh' >> .git/rebase-merge/git-rebase-todo\n");
    EXPECT_NE(agentOutput("sh more.sh").find("still queued in '" + git + "rebase-merge/git-rebase-todo':\n    pick "),
              std::string::npos);
    ASSERT_TRUE(sh("git rebase --abort", "ws"));
    expectNothingRan("a rebase the user had");
    // One whose list the command turned into a named pipe: told for what the list is, unopened.
    ASSERT_TRUE(sh("git -c sequence.editor=\"sed -i '1i break'\" rebase -q -i HEAD~1", "ws"));
    write("ws/pipe.sh", "rm .git/rebase-merge/git-rebase-todo && mkfifo .git/rebase-merge/git-rebase-todo\n");
    EXPECT_NE(agentOutput("sh pipe.sh").find("; its list '" + git +
                                             "rebase-merge/git-rebase-todo' is not read: it is a named pipe, not a regular file)"),
              std::string::npos);
    ASSERT_TRUE(sh("rm .git/rebase-merge/git-rebase-todo && : > .git/rebase-merge/git-rebase-todo && git rebase --abort", "ws"));
}

}  // namespace
}  // namespace PlantedSettingsTests
