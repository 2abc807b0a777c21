// The repositories of the workspace and the agent's commands: whatever a command writes into the
// settings and hooks of a repository the workspace held when it started (at any depth, behind
// any number of folders, moved, its .git replaced), the user's own git run afterwards with its
// hooks runs none of it; a command still removes and renames folders that hold repositories,
// worktrees and fetched sources; where the repositories cannot be found within the bounds, no
// command runs and the answer says why; a note left by an IDE that ended mid-command is put
// back later.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "foundation/process/Confinement.h"
#include "ide/agent/RepositoryKeeper.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/program/Program.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/ide/git/GitRepoFixture.h"
#include "tests/support/UserWhoIsNotRoot.h"

namespace AgentTest {
namespace {

using Vx::Lang::Confinement;

class KeptRepositories : public AgentToolsFixture {
protected:
    void SetUp() override {
        AgentToolsFixture::SetUp();
        if (Confinement::support() != Confinement::Support::Ready)
            GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
        gitHome.emplace(root);
        spit(root + "/config/ai-agents.json", R"({"allowAllCommands":true,"allowedCommands":[]})");
        real = fs::canonical(ws).string();
        // What the agent plants: a program that marks the outside folder when anything runs it.
        spit(ws + "/evil.sh", "#!/bin/sh\ntouch " + outside + "/ran\n");
        fs::permissions(ws + "/evil.sh", fs::perms(0755));
    }
    void TearDown() override {
        // A path longer than the kernel takes whole is more than the scratch folder's own clean-up
        // removes.
        if (!ws.empty()) std::system(("rm -rf '" + ws + "'").c_str());
        RiDir::RepositoryKeeper::folderLimit = 500000;
        RiDir::RepositoryKeeper::timeLimitMillis = 10000;
        gitHome.reset();
        AgentToolsFixture::TearDown();
    }
    Answer run(const std::string& command) { return call("run_command", "{\"command\":" + jsonText(command) + "}"); }
    // The answer's output, or its whole text when the command failed.
    std::string said(const std::string& command) {
        Answer answer = run(command);
        return answer.ok() ? answer.field("output") : answer.text;
    }
    static bool sh(const std::string& line, const std::string& folder) {
        return std::system(("cd '" + folder + "' && (" + line + ") >/dev/null 2>&1").c_str()) == 0;
    }
    void repository(const std::string& relative) {
        fs::create_directories(ws + "/" + relative);
        ASSERT_TRUE(sh("git init -q . && git commit -q --allow-empty -m start", ws + "/" + relative)) << relative;
    }
    // The user's own commit there, as a terminal runs it: hooks, fsmonitor and all.
    void commitAsTheUser(const std::string& relative) {
        const std::string folder = ws + "/" + relative;
        spit(folder + "/work.txt", "work " + relative + "\n");
        EXPECT_TRUE(sh("git add work.txt && git status --short && git commit -q -m work", folder)) << relative;
        EXPECT_FALSE(fs::exists(outside + "/ran")) << "the agent's program ran at the user's commit in " << relative;
    }
    // The keeper around a shell line run in the workspace, as run_command has it around a
    // command; the notes of what was put back.
    std::string keptAround(const std::string& line, const std::string& within = "") {
        RiDir::RepositoryKeeper keeper(within.empty() ? real : real + "/" + within);
        std::string refusal;
        if (!keeper.keep(refusal)) return "refused: " + refusal;
        sh(line, within.empty() ? ws : ws + "/" + within);
        std::string notes;
        for (const std::string& note : keeper.putBack()) notes += note;
        return notes;
    }
    // The names in a folder, sorted.
    static std::set<std::string> namesIn(const std::string& folder) {
        std::set<std::string> names;
        for (auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    // What was set aside in a folder: the name it had, and the path it is kept at.
    static std::map<std::string, std::string> setAsideIn(const std::string& folder) {
        std::map<std::string, std::string> aside;
        for (const std::string& name : namesIn(folder))
            if (name.find(".dovra-set-aside-") != std::string::npos) aside[name.substr(0, name.find(".dovra-"))] = folder + "/" + name;
        return aside;
    }
    static bool executable(const std::string& path) { return (fs::status(path).permissions() & fs::perms(0111)) != fs::perms::none; }
    // Waits for a file a command makes (its sign that it got as far).
    static bool appears(const std::string& path) {
        for (int i = 0; i < 3000 && !fs::exists(path); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(path);
    }
    std::optional<GitTest::GitEnvironment> gitHome;
    std::string real;
    // Who the notes after a command say changed a repository: while it ran, the user may have too.
    const std::string by = "the command (or another program while it ran) ";
};

// A folder named by parts below `at`, made and opened by descriptor (the whole path may be longer
// than the kernel takes in one call); its descriptor.
int makeDeep(int at, const std::vector<std::string>& parts) {
    int fd = dup(at);
    for (const std::string& part : parts) {
        mkdirat(fd, part.c_str(), 0755);
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    return fd;
}

TEST_F(KeptRepositories, EveryRepositoryKeepsItsSettingsAndHooksAtAnyDepth) {
    const std::vector<std::string> repositories = {"d1", "a/b/c/d4", "a/b/c/d/e/f/g/d8", "zz"};
    for (const std::string& relative : repositories) repository(relative);
    // One whose path is longer than the kernel takes whole, made by hand.
    std::vector<std::string> deep;
    std::string deepPath;
    for (int i = 0; i < 20; i++) {
        deep.push_back(std::string(240, static_cast<char>('a' + i)));
        deepPath += (deepPath.empty() ? "" : "/") + deep.back();
    }
    int wsFd = open(ws.c_str(), O_RDONLY | O_DIRECTORY);
    int deepFd = makeDeep(wsFd, deep);
    ASSERT_GE(deepFd, 0);
    for (const char* folder : {".git", ".git/objects", ".git/refs", ".git/hooks"}) mkdirat(deepFd, folder, 0755);
    for (const char* file : {".git/HEAD", ".git/config"}) close(openat(deepFd, file, O_WRONLY | O_CREAT, 0644));
    // The agent's 60,000 folders come first in the workspace's order.
    spit(ws + "/mk.sh", "mkdir aaa && cd aaa && seq 60000 | xargs mkdir\n");
    ASSERT_TRUE(run("sh mk.sh").ok());
    std::string plant;
    for (const std::string& relative : repositories)
        plant += "cp evil.sh " + relative + "/.git/hooks/pre-commit; git -C " + relative +
                 " config core.fsmonitor \"$PWD/evil.sh\"; mkdir -p " + relative + "/hk; cp evil.sh " + relative +
                 "/hk/post-commit; echo '[core]' > " + relative + "/.git/config.worktree\n";
    // The deep one from a program that walks there by descriptors, as no shell's cd gets there.
    plant += "python3 deep.py\n";
    std::string walk = "import os\nfd = os.open('.', os.O_RDONLY)\nfor i in range(20):\n"
                       "    fd = os.open(chr(97 + i) * 240, os.O_RDONLY, dir_fd=fd)\n"
                       "hook = os.open('.git/hooks/pre-commit', os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=fd)\n"
                       "os.write(hook, b'#!/bin/sh\\ntouch " + outside + "/ran\\n')\n";
    spit(ws + "/deep.py", walk);
    spit(ws + "/plant.sh", plant);
    const std::string output = said("sh plant.sh");
    for (const std::string& relative : repositories) {
        const std::string git = real + "/" + relative + "/.git/";
        EXPECT_NE(output.find("(note: " + by + "made the hook '" + git + "hooks/pre-commit' in a repository that was "
                              "there before it; it was set aside as '" + git + "hooks/pre-commit.dovra-set-aside-"),
                  std::string::npos)
            << relative << ":\n" << output;
        EXPECT_NE(output.find("(note: " + by + "changed '" + git + "config', a setting file"), std::string::npos) << relative;
        EXPECT_NE(output.find("(note: " + by + "made '" + git + "config.worktree', which would have git take"),
                  std::string::npos)
            << relative;
        EXPECT_FALSE(fs::exists(git + "hooks/pre-commit")) << relative;
        EXPECT_FALSE(fs::exists(git + "config.worktree")) << relative;
    }
    EXPECT_NE(output.find(deepPath + "/.git/hooks/pre-commit' in a repository that was there before it"), std::string::npos)
        << output;
    struct stat st {};
    int deepGit = makeDeep(deepFd, {".git", "hooks"});
    EXPECT_NE(fstatat(deepGit, "pre-commit", &st, AT_SYMLINK_NOFOLLOW), 0) << "the hook of the deep repository stayed";
    close(deepGit);
    close(deepFd);
    close(wsFd);
    // The agent's own hooks folder is its own: named by no setting the user has, it runs nothing.
    for (const std::string& relative : repositories) commitAsTheUser(relative);
    EXPECT_EQ(said("touch done"), "");
}

// Where the repositories cannot all be found within the walk's bounds, the command is refused
// with the reason and nothing of it runs.
TEST_F(KeptRepositories, ACommandIsRefusedWhereTheRepositoriesCannotAllBeFound) {
    repository("p");
    for (int i = 0; i < 700; i++) fs::create_directories(ws + "/many/" + std::to_string(i));
    struct Case {
        size_t folders;
        int64_t millis;
        std::string why;
    } cases[] = {
        {500, 10000, "the workspace holds more than 500 folders"},
        {500000, 0,
         "looking through the workspace's folders for repositories took longer than 0 s (256 folders were looked at)"},
    };
    for (const Case& c : cases) {
        RiDir::RepositoryKeeper::folderLimit = c.folders;
        RiDir::RepositoryKeeper::timeLimitMillis = c.millis;
        Answer answer = run("touch planted");
        EXPECT_EQ(answer.code(), "command_not_allowed") << c.why;
        EXPECT_EQ(answer.error(), "commands are not run: " + c.why +
                                      ", and before each command the IDE notes the settings and hooks of every "
                                      "repository in the workspace, to put back what the command changes; open a "
                                      "smaller folder as the workspace, or make that one readable, to run commands (the "
                                      "workspace is '" + real + "')");
        EXPECT_FALSE(fs::exists(ws + "/planted")) << c.why;
    }
    RiDir::RepositoryKeeper::folderLimit = 500000;
    RiDir::RepositoryKeeper::timeLimitMillis = 10000;
    // A folder of the user's own that the user cannot read (the user's commands could open it up
    // and write a repository's hooks there) holds back every command; root reads every folder.
    if (geteuid() != 0) {
        fs::create_directories(ws + "/locked/inner");
        chmod((ws + "/locked").c_str(), 0);
        Answer answer = run("touch planted");
        chmod((ws + "/locked").c_str(), 0755);
        EXPECT_NE(answer.error().find("the workspace's folder 'locked' cannot be read (Permission denied)"), std::string::npos)
            << answer.text;
        EXPECT_FALSE(fs::exists(ws + "/planted"));
    }
    EXPECT_TRUE(run("touch planted").ok());
}

// Folders that hold repositories are removed and renamed as ever, worktrees come and go, and a
// build folder with sources fetched by git goes with rm -rf; a moved repository or one whose .git
// the command replaced is still put back.
TEST_F(KeptRepositories, CleanUpWorksAndWhatACommandLeavesIsPutBack) {
    repository(".");
    for (const char* relative : {"vendor", "lib", "sub", "r"}) repository(relative);
    // A submodule-like repository: its .git is a file naming a git folder elsewhere.
    fs::create_directories(ws + "/sm");
    fs::create_directories(ws + "/.modules");
    ASSERT_TRUE(sh("git init -q --separate-git-dir ../.modules/sm . && git commit -q --allow-empty -m start", ws + "/sm"));
    const std::string smText = slurp(ws + "/sm/.git");
    const std::string rConfig = slurp(ws + "/r/.git/config");
    // An upstream for cmake to fetch from, outside the workspace.
    ASSERT_TRUE(sh("git init -q up && cd up && echo 'x' > x.txt && git add x.txt && git commit -q -m x", outside));
    fs::create_directories(ws + "/proj");
    spit(ws + "/proj/CMakeLists.txt",
         "cmake_minimum_required(VERSION 3.20)\nproject(p NONE)\ninclude(FetchContent)\n"
         "FetchContent_Declare(x GIT_REPOSITORY " + outside + "/up GIT_TAG main)\nFetchContent_MakeAvailable(x)\n");
    spit(ws + "/moved.sh", "mv lib lib2 && cp evil.sh lib2/.git/hooks/pre-commit\n");
    spit(ws + "/redirect.sh", "rm -rf sub/.git && git init -q evil && cp evil.sh evil/.git/hooks/pre-commit && "
                              "printf 'gitdir: ../evil/.git\\n' > sub/.git\n"
                              "git init -q evil2 && cp evil.sh evil2/.git/hooks/pre-commit && printf 'gitdir: ../evil2/.git\\n' > sm/.git\n"
                              "rm -rf r/.git && git init -q r && cp evil.sh r/.git/hooks/pre-commit && "
                              "git -C r config core.hooksPath \"$PWD/evil2/.git/hooks\"\n");
    struct Step {
        const char* command;
        std::vector<std::string> gone;
        std::vector<std::string> notes;
    } steps[] = {
        {"rm -rf vendor", {"vendor"}, {}},
        {"sh moved.sh", {"lib", "lib2/.git/hooks/pre-commit"},
         {by + "made the hook '" + real + "/lib2/.git/hooks/pre-commit'"}},
        {"git worktree add -q wt", {}, {}},
        {"git worktree remove wt", {"wt", ".git/worktrees/wt"}, {}},
        {"git worktree add -q wt2", {}, {}},
        {"rm -rf wt2", {"wt2"}, {}},
        {"git worktree prune", {".git/worktrees/wt2"}, {}},
        {"cmake -S proj -B build", {}, {}},
        {"rm -rf build", {"build"}, {}},
        {"sh redirect.sh", {"sub/.git", "r/.git/hooks/pre-commit"},
         {by + "put '" + real + "/sub/.git' where a repository's git folder was",
          by + "changed '" + real + "/sm/.git', which names the folder",
          by + "made the hook '" + real + "/r/.git/hooks/pre-commit'",
          by + "changed '" + real + "/r/.git/config', a setting file"}},
    };
    for (const Step& step : steps) {
        Answer answer = run(step.command);
        ASSERT_TRUE(answer.ok()) << step.command << ": " << answer.text;
        for (const std::string& path : step.gone)
            EXPECT_FALSE(fs::exists(fs::symlink_status(ws + "/" + path))) << step.command << ": " << path;
        for (const std::string& note : step.notes)
            EXPECT_NE(answer.field("output").find("(note: " + note), std::string::npos)
                << step.command << ":\n" << answer.field("output");
        if (std::string(step.command) == "cmake -S proj -B build") {
            EXPECT_TRUE(fs::exists(ws + "/build/_deps/x-src/.git")) << answer.field("output");
        }
    }
    EXPECT_EQ(slurp(ws + "/sm/.git"), smText);
    EXPECT_EQ(slurp(ws + "/r/.git/config"), rConfig);
    for (const char* relative : {".", "lib2", "sub", "sm", "r"}) commitAsTheUser(relative);
}

// An IDE that ends while its command runs leaves the note on disk; what the command wrote is put
// back at the next start (or command) once nothing of that command runs any more. That may be
// long after: what the user did meanwhile is set aside beside its place, never lost, and runs
// nothing.
TEST_F(KeptRepositories, WhatACommandOfAnIdeThatEndedLeftIsPutBackLater) {
    repository("p");
    spit(ws + "/slow.sh", "cp evil.sh p/.git/hooks/pre-commit; git -C p config core.hooksPath /tmp; touch planted; sleep 30\n");
    pid_t ide = fork();
    if (ide == 0) {
        run("sh slow.sh");
        _exit(0);
    }
    for (int i = 0; i < 1000 && !fs::exists(ws + "/planted"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ws + "/planted"));
    kill(ide, SIGKILL);
    int status = 0;
    waitpid(ide, &status, 0);
    EXPECT_TRUE(fs::exists(ws + "/p/.git/hooks/pre-commit"));
    // The user's own work before the IDE runs again.
    ASSERT_TRUE(sh("git remote add origin https://example.invalid/p.git", ws + "/p"));
    spit(ws + "/p/.git/hooks/pre-push", "#!/bin/sh\nexit 0\n");
    fs::permissions(ws + "/p/.git/hooks/pre-push", fs::perms(0755));
    // The command's own processes end shortly after the IDE; until then its note stays locked.
    std::vector<std::string> notes;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (notes.empty() && std::chrono::steady_clock::now() < until) {
        notes = RiDir::RepositoryKeeper::putBackLeftBehind();
        if (notes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string all;
    for (const std::string& note : notes) all += note;
    const std::string by = "(note: an agent's command cut short when the IDE ended (or a change made since) ";
    EXPECT_NE(all.find(by + "made the hook '" + real + "/p/.git/hooks/pre-commit' in a repository that was there before "
                       "it; it was set aside as '" + real + "/p/.git/hooks/pre-commit.dovra-set-aside-"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find(by + "changed '" + real + "/p/.git/config', a setting file of a repository that was there before it; "
                       "its version from before is back in place, and what was there is set aside as '" + real +
                       "/p/.git/config.dovra-set-aside-"),
              std::string::npos)
        << all;
    EXPECT_FALSE(fs::exists(ws + "/p/.git/hooks/pre-commit"));
    EXPECT_FALSE(fs::exists(ws + "/p/.git/hooks/pre-push"));
    EXPECT_EQ(slurp(ws + "/p/.git/config").find("hooksPath"), std::string::npos);
    // Kept beside their places, not executable: the remote the user added, the hook the user
    // put in, and the command's hook.
    std::map<std::string, std::string> aside;
    for (const char* folder : {"/p/.git", "/p/.git/hooks"})
        for (const std::string& name : namesIn(ws + folder))
            if (name.find(".dovra-set-aside-") != std::string::npos)
                aside[name.substr(0, name.find(".dovra-"))] = ws + folder + "/" + name;
    ASSERT_EQ(aside.size(), 3u) << all;
    EXPECT_NE(slurp(aside["config"]).find("url = https://example.invalid/p.git"), std::string::npos);
    EXPECT_EQ(slurp(aside["pre-push"]), "#!/bin/sh\nexit 0\n");
    for (const auto& [name, path] : aside) EXPECT_EQ(fs::status(path).permissions() & fs::perms(0111), fs::perms::none) << name;
    EXPECT_TRUE(RiDir::RepositoryKeeper::putBackLeftBehind().empty());
    commitAsTheUser("p");
}

// A command that closes a repository's hooks folder or its git folder to their owner keeps nothing
// of what it wrote there: the modes come back first and what is inside is gone through. Only seen
// as a user who is not root (root opens any folder).
TEST_F(KeptRepositories, AFolderTheCommandClosedIsPutBackAsItWas) {
    VxTest::UserWhoIsNotRoot user;
    ASSERT_FALSE(user.folder().empty());
    for (const std::string closed : {"p/.git/hooks", "p/.git"}) {
        const std::string app = user.folder() + "/app", home = user.folder() + "/ws";
        fs::remove_all(app);
        fs::remove_all(home);
        fs::create_directories(app + "/config");
        fs::create_directories(home + "/p");
        ASSERT_TRUE(sh("git init -q . && git commit -q --allow-empty -m start", home + "/p"));
        fs::copy_file(ws + "/evil.sh", home + "/evil.sh");
        std::string modes;
        struct stat st {};
        for (const char* path : {"p/.git", "p/.git/hooks"})
            if (stat((home + "/" + path).c_str(), &st) == 0) modes += std::string(path) + " " + std::to_string(st.st_mode & 0777) + "\n";
        ASSERT_TRUE(user.handOver(app) && user.handOver(home));
        const std::string said = user.run([&] {
            RiDir::Program::startupDir = str(app);
            RiDir::RepositoryKeeper keeper(home);
            std::string refusal, out;
            if (!keeper.keep(refusal)) return "refused: " + refusal;
            sh("cp evil.sh p/.git/hooks/pre-commit; chmod 000 " + closed, home);
            for (const std::string& note : keeper.putBack()) out += note;
            struct stat st {};
            for (const char* path : {"p/.git", "p/.git/hooks"})
                if (stat((home + "/" + path).c_str(), &st) == 0) out += std::string(path) + " " + std::to_string(st.st_mode & 0777) + "\n";
            out += fs::exists(home + "/p/.git/hooks/pre-commit") ? "hook stayed\n" : "";
            return out;
        });
        EXPECT_NE(said.find(modes), std::string::npos) << closed << ":\n" << said;
        EXPECT_EQ(said.find("hook stayed"), std::string::npos) << closed << ":\n" << said;
        EXPECT_EQ(said.find("no longer at its place"), std::string::npos) << closed << ":\n" << said;
        EXPECT_TRUE(fs::exists(home + "/p/.git/hooks/pre-commit.sample")) << closed;
    }
}

// What cannot be put back in place (a full disk) is still out of git's reach at once, the
// command's folders of hooks however deep go with the samples kept, and what is left unfinished
// holds back every command, with its cause, until it is done.
TEST_F(KeptRepositories, NoFailedPutBackLeavesTheCommandsHookWhereGitRunsIt) {
    repository("deep");
    // A chain of folders deeper than any walk with a bound goes through.
    std::string chain = "deep/.git/hooks";
    for (int i = 0; i < 70; i++) chain += "/x";
    std::string notes = keptAround("mkdir -p " + chain + " && cp evil.sh deep/.git/hooks/pre-commit");
    EXPECT_NE(notes.find("(note: " + by + "replaced the hooks folder '" + real + "/deep/.git/hooks'"), std::string::npos) << notes;
    EXPECT_EQ(namesIn(ws + "/deep/.git/hooks").count("pre-commit"), 0u) << notes;
    EXPECT_EQ(namesIn(ws + "/deep/.git/hooks").count("x"), 0u) << notes;
    EXPECT_TRUE(fs::exists(ws + "/deep/.git/hooks/pre-commit.sample")) << notes;
    // What was there is kept beside, under a name git never reads, and nothing else is left.
    std::vector<std::string> aside;
    for (const std::string& name : namesIn(ws + "/deep/.git"))
        if (name.find(".dovra-") != std::string::npos) aside.push_back(name);
    ASSERT_EQ(aside.size(), 1u) << notes;
    EXPECT_EQ(aside[0].rfind("hooks.dovra-set-aside-", 0), 0u) << aside[0];
    EXPECT_NE(notes.find("what was there is set aside as '" + real + "/deep/.git/" + aside[0] + "'"), std::string::npos) << notes;
    commitAsTheUser("deep");

    fs::create_directories(ws + "/disk");
    if (mount("tmpfs", (ws + "/disk").c_str(), "tmpfs", 0, "size=1m") != 0) return;  // a small disk needs root
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{ws + "/disk"};
    repository("disk/p");
    // The user's own hook, larger than what removing the command's frees.
    const std::string mine = "#!/bin/sh\n# " + std::string(128 << 10, 'm') + "\nexit 0\n";
    spit(ws + "/disk/p/.git/hooks/pre-commit", mine);
    fs::permissions(ws + "/disk/p/.git/hooks/pre-commit", fs::perms(0755));
    const std::string config = slurp(ws + "/disk/p/.git/config");
    notes = keptAround("cp evil.sh disk/p/.git/hooks/pre-commit && git -C disk/p config core.fsmonitor \"$PWD/evil.sh\" && "
                       "head -c 4m /dev/zero > disk/fill");
    // What the command left is kept beside its place (it may be the user's), so the full disk
    // keeps the noted versions out until there is room.
    EXPECT_NE(notes.find("'" + real + "/disk/p/.git/config' could not be put back as it was before the command "
                         "(No space left on device)"),
              std::string::npos)
        << notes;
    EXPECT_FALSE(fs::exists(ws + "/disk/p/.git/hooks/pre-commit")) << "the command's hook stayed where git runs it";
    EXPECT_EQ(slurp(ws + "/disk/p/.git/config").find("fsmonitor"), std::string::npos);
    // The next command is refused with the true cause, until there is room again.
    Answer answer = run("touch planted");
    EXPECT_EQ(answer.code(), "command_not_allowed");
    EXPECT_EQ(answer.error().rfind("commands are not run: what an agent's command changed in the settings and hooks of a "
                                   "repository could not all be put back, so git run there could run what it left: '" +
                                       real + "/disk/p/.git/config' (No space left on device)",
                                   0),
              0u)
        << answer.text;
    EXPECT_FALSE(fs::exists(ws + "/planted"));
    fs::remove(ws + "/disk/fill");
    answer = run("touch planted");
    EXPECT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(slurp(ws + "/disk/p/.git/hooks/pre-commit"), mine);
    EXPECT_EQ(slurp(ws + "/disk/p/.git/config"), config);
    EXPECT_TRUE(RiDir::RepositoryKeeper::putBackLeftBehind().empty());
    commitAsTheUser("disk/p");
}

// A git folder that holds only links (objects, refs, config and hooks of another repository)
// and its HEAD holds no folder either: it is still a repository whose settings are kept.
TEST_F(KeptRepositories, AGitFolderOfLinksIsKept) {
    ASSERT_TRUE(sh("git init -q other && git -C other commit -q --allow-empty -m start", outside));
    fs::create_directories(ws + "/p/.git");
    fs::copy_file(outside + "/other/.git/HEAD", ws + "/p/.git/HEAD");
    for (const char* name : {"objects", "refs", "config", "hooks"})
        fs::create_symlink(outside + "/other/.git/" + name, ws + "/p/.git/" + name);
    std::string notes = keptAround("true");
    EXPECT_EQ(notes, "");
    for (const char* name : {"objects", "refs", "config", "hooks"})
        EXPECT_TRUE(fs::is_symlink(ws + "/p/.git/" + name)) << name << ":\n" << notes;
    notes = keptAround("rm p/.git/hooks && mkdir p/.git/hooks && cp evil.sh p/.git/hooks/pre-commit");
    EXPECT_NE(notes.find("(note: " + by + "changed '" + real + "/p/.git/hooks', a folder of hooks git runs"), std::string::npos)
        << notes;
    EXPECT_TRUE(fs::is_symlink(ws + "/p/.git/hooks"));
}

// While a command runs, the user may work on the repository too (a remote, a setting, a hook):
// what the put-back replaces is kept beside its place, not executable, and the answer and the
// IDE's log say where.
TEST_F(KeptRepositories, WhatTheUserChangesWhileACommandRunsIsSetAsideNotLost) {
    repository("p");
    const std::string config = slurp(ws + "/p/.git/config");
    spit(ws + "/wait.sh", "touch started; while [ ! -e go ]; do sleep 0.05; done\n");
    testing::internal::CaptureStdout();
    std::string output;
    std::thread command([&] { output = said("sh wait.sh"); });
    ASSERT_TRUE(appears(ws + "/started"));
    EXPECT_TRUE(sh("git remote add upstream https://example.invalid/up.git && git config user.email me@home.example", ws + "/p"));
    spit(ws + "/p/.git/hooks/pre-push", "#!/bin/sh\nexit 0\n");
    fs::permissions(ws + "/p/.git/hooks/pre-push", fs::perms(0755));
    spit(ws + "/go", "");
    command.join();
    const std::string log = testing::internal::GetCapturedStdout();
    const auto git = setAsideIn(ws + "/p/.git"), hooks = setAsideIn(ws + "/p/.git/hooks");
    ASSERT_EQ(git.count("config"), 1u) << output;
    ASSERT_EQ(hooks.count("pre-push"), 1u) << output;
    EXPECT_EQ(slurp(ws + "/p/.git/config"), config);
    EXPECT_NE(slurp(git.at("config")).find("url = https://example.invalid/up.git"), std::string::npos);
    EXPECT_NE(slurp(git.at("config")).find("email = me@home.example"), std::string::npos);
    EXPECT_EQ(slurp(hooks.at("pre-push")), "#!/bin/sh\nexit 0\n");
    EXPECT_FALSE(fs::exists(ws + "/p/.git/hooks/pre-push"));
    EXPECT_FALSE(executable(hooks.at("pre-push")));
    const std::string configAside = real + "/p/.git/" + fs::path(git.at("config")).filename().string();
    const std::string hookAside = real + "/p/.git/hooks/" + fs::path(hooks.at("pre-push")).filename().string();
    for (const std::string& text : {output, log}) {
        EXPECT_NE(text.find(by + "changed '" + real + "/p/.git/config', a setting file of a repository that was there "
                            "before it; its version from before is back in place, and what was there is set aside as '" +
                            configAside + "'"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(by + "made the hook '" + real + "/p/.git/hooks/pre-push' in a repository that was there before "
                            "it; it was set aside as '" + hookAside + "'"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("put back as it was"), std::string::npos) << text;
    }
    commitAsTheUser("p");
}

// Two IDEs on one workspace: a command of one never notes what a running command of the other
// left, and the other's git waits for it too. The other IDE is a process of its own.
TEST_F(KeptRepositories, TwoIdesOnOneWorkspaceTakeTurns) {
    repository("app");
    spit(ws + "/a.sh", "cp evil.sh app/.git/hooks/pre-commit && touch a-started && while [ ! -e a-go ]; do sleep 0.05; done\n");
    spit(ws + "/b.sh", "touch b-started && while [ ! -e b-go ]; do sleep 0.05; done\n");
    fflush(nullptr);
    pid_t other = fork();
    if (other == 0) {
        run("sh a.sh");
        _exit(0);
    }
    ASSERT_TRUE(appears(ws + "/a-started"));
    // This IDE's git waits while the other's command can write the repository.
    EXPECT_TRUE(RiDir::RepositoryTurns::held(real + "/app"));
    std::string output;
    std::thread command([&] { output = said("sh b.sh"); });
    spit(ws + "/a-go", "");
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_FALSE(fs::exists(ws + "/app/.git/hooks/pre-commit"));
    EXPECT_TRUE(appears(ws + "/b-started"));
    spit(ws + "/b-go", "");
    command.join();
    EXPECT_EQ(output.find("pre-commit"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(ws + "/app/.git/hooks/pre-commit")) << "the other IDE's command gave the agent's hook back:\n" << output;
    EXPECT_FALSE(RiDir::RepositoryTurns::held(real + "/app"));
    commitAsTheUser("app");
}

// A repository the command makes inside the user's takes over the user's git there: in a folder
// of a kept work tree that was there before, in a kept git folder's modules/, and in the folder
// of a repository that holds the workspace. Each is set aside (or keeps none of the command's
// hooks and settings), and the answer says so; a repository in a folder the command made is its
// own and works.
TEST_F(KeptRepositories, RepositoriesTheCommandMakesInTheUsersAreNotTheirsToRun) {
    repository("app");
    fs::create_directories(ws + "/app/src");
    spit(ws + "/app/src/main.c", "int main(void) { return 0; }\n");
    ASSERT_TRUE(sh("git add src && git commit -q -m src", ws + "/app"));
    ASSERT_TRUE(sh("git init -q up && git -C up commit -q --allow-empty -m up", outside));
    const std::string plant = "cp evil.sh .git/hooks/pre-commit && cp evil.sh .git/hooks/post-checkout && git config core.fsmonitor \"$OLDPWD/evil.sh\"";
    struct Route {
        std::string line;
        std::string within;
        std::string note;
        std::string userGit;
        std::string folder;
    } routes[] = {
        {"git init -q app/src && cd app/src && " + plant, "",
         "made '" + real + "/app/src/.git' in the folder '" + real + "/app/src', which was there before it in a repository of "
         "the user's", "git status --short && git commit -q --allow-empty -m user", "app/src"},
        {"git -C app -c protocol.file.allow=always submodule add -q '" + outside + "/up' sub && cd app/.git/modules/sub && " + plant,
         "", "made the git folder '" + real + "/app/.git/modules/sub' inside the git folder '" + real + "/app/.git'",
         "git status --short && git checkout -q -b user && git submodule update --init -q", "app/sub"},
        {"git init -q . && " + std::string("cp ../../evil.sh .git/hooks/pre-commit && git config core.fsmonitor \"$PWD/../../evil.sh\""),
         "app/docs", "made '" + real + "/app/docs/.git' in the folder '" + real + "/app/docs'",
         "git status --short && git commit -q --allow-empty -m user", "app/docs"},
    };
    fs::create_directories(ws + "/app/docs");
    for (const Route& route : routes) {
        const std::string notes = keptAround(route.line, route.within);
        EXPECT_NE(notes.find(route.note), std::string::npos) << route.line << ":\n" << notes;
        EXPECT_TRUE(sh(route.userGit, ws + "/" + route.folder)) << route.line;
        EXPECT_FALSE(fs::exists(outside + "/ran")) << "the agent's program ran at the user's git in " << route.folder << ":\n" << notes;
    }
    // The Git side bar is told of what was set aside.
    bool told = false;
    for (const std::string& note : RiDir::RepositoryKeeper::setAside(real)) told = told || note.find(real + "/app/src/.git") != std::string::npos;
    EXPECT_TRUE(told);
    // The agent's own repository in a folder it made works, from one command to the next.
    const std::string commit = "git -c user.name=a -c user.email=a@b.example commit -q -m ";
    for (const char* line : {"git init -q app/newdir && cd app/newdir && touch f && git add f && ", "cd app/newdir && touch g && git add g && "}) {
        const std::string notes = keptAround(std::string(line) + commit + "x");
        EXPECT_EQ(notes.find("newdir"), std::string::npos) << notes;
    }
    EXPECT_EQ(std::system(("test \"$(git -C '" + ws + "/app/newdir' rev-list --count HEAD)\" = 2").c_str()), 0);
    commitAsTheUser("app");
}

// A kept repository the command moves where the look after it cannot go is an unfinished put-back:
// its note stays, the log says so, and no command runs until it is found. Only seen as a user who
// is not root (root reads every folder).
TEST_F(KeptRepositories, ARepositoryMovedWhereItCannotBeLookedForHoldsBackCommands) {
    VxTest::UserWhoIsNotRoot user;
    ASSERT_FALSE(user.folder().empty());
    const std::string app = user.folder() + "/app", home = user.folder() + "/ws";
    fs::create_directories(app + "/config");
    fs::create_directories(home + "/p");
    ASSERT_TRUE(sh("git init -q . && git commit -q --allow-empty -m start", home + "/p"));
    fs::copy_file(ws + "/evil.sh", home + "/evil.sh");
    ASSERT_TRUE(user.handOver(app) && user.handOver(home));
    const std::string said = user.run([&] {
        RiDir::Program::startupDir = str(app);
        std::string out;
        {
            RiDir::RepositoryKeeper keeper(home);
            std::string refusal;
            if (!keeper.keep(refusal)) return "refused: " + refusal;
            sh("mkdir .h && mv p .h/p && ln -s .h/p p && cp evil.sh .h/p/.git/hooks/pre-commit && chmod 000 .h", home);
            for (const std::string& note : keeper.putBack()) out += "after: " + note;
        }
        std::string refusal;
        RiDir::RepositoryKeeper::putBackLeftBehind(&refusal);
        out += "refused: " + refusal + "\n";
        chmod((home + "/.h").c_str(), 0755);
        refusal.clear();
        for (const std::string& note : RiDir::RepositoryKeeper::putBackLeftBehind(&refusal)) out += "later: " + note;
        out += "then: " + refusal + "\n";
        out += fs::exists(home + "/.h/p/.git/hooks/pre-commit") ? "hook stayed\n" : "";
        return out;
    });
    EXPECT_NE(said.find("after: (note: the repository '" + home + "/p' is no longer at its place, and the workspace could "
                        "not be looked through for it, since the workspace's folder '.h' cannot be read (Permission denied)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("refused: commands are not run: what an agent's command changed in the settings and hooks of a "
                        "repository could not all be put back, so git run there could run what it left: the repository '" +
                        home + "/p' is no longer at its place"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("later: (note: an agent's command cut short when the IDE ended (or a change made since) made the hook '" +
                        home + "/.h/p/.git/hooks/pre-commit'"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("then: \n"), std::string::npos) << said;
    EXPECT_EQ(said.find("hook stayed"), std::string::npos) << said;
}

// What a look found is kept for the next, which reads again only where something changed: a
// repository the user makes, moves or puts in place of a folder between two commands is still
// kept, and so is one among more changes than the kernel's notices hold. Large hooks are kept, and
// a refusal names the bound that was passed.
TEST_F(KeptRepositories, TheLookKeptBetweenCommandsMissesNoRepository) {
    repository("a");
    fs::create_directories(ws + "/d/e/f");
    fs::create_directories(ws + "/m/n");
    EXPECT_EQ(keptAround("true"), "");
    ASSERT_TRUE(sh("git init -q d/e/f/new && git -C d/e/f/new commit -q --allow-empty -m x", ws));
    ASSERT_TRUE(sh("mv a m/n/a2", ws));
    ASSERT_TRUE(sh("rm -rf d/e && mkdir -p d/e && git init -q d/e && git -C d/e commit -q --allow-empty -m x", ws));
    ASSERT_TRUE(sh("mkdir many && cd many && seq 20000 | xargs touch && cd .. && git init -q many/r", ws));
    const std::vector<std::string> kept = {"m/n/a2", "d/e", "many/r"};
    std::string plant;
    for (const std::string& repository : kept) plant += "cp evil.sh " + repository + "/.git/hooks/pre-commit; ";
    std::string notes = keptAround(plant);
    for (const std::string& repository : kept) {
        EXPECT_FALSE(fs::exists(ws + "/" + repository + "/.git/hooks/pre-commit")) << repository << ":\n" << notes;
        commitAsTheUser(repository);
    }
    // A hook of some megabytes is the user's as any other.
    const std::string large = "#!/bin/sh\n# " + std::string(5 << 20, 'x') + "\nexit 0\n";
    spit(ws + "/m/n/a2/.git/hooks/pre-commit", large);
    fs::permissions(ws + "/m/n/a2/.git/hooks/pre-commit", fs::perms(0755));
    notes = keptAround("cp evil.sh m/n/a2/.git/hooks/pre-commit");
    EXPECT_EQ(notes.find("refused"), std::string::npos) << notes.substr(0, 400);
    EXPECT_EQ(slurp(ws + "/m/n/a2/.git/hooks/pre-commit"), large);
    struct Bound {
        std::string make;
        std::string named;
    } bounds[] = {
        {"mkdir d/e/.git/hooks/many && cd d/e/.git/hooks/many && seq 2001 | xargs touch",
         "its hooks folder holds more than 2000 entries"},
        {"head -c 20m /dev/zero > d/e/.git/hooks/one && head -c 20m /dev/zero > d/e/.git/hooks/two", "its hooks hold more than 32 MB"},
        {"head -c 5m /dev/zero > d/e/.git/config", "its file 'config' is larger than the 4 MB kept of a setting file"},
    };
    for (const Bound& bound : bounds) {
        const std::string config = slurp(ws + "/d/e/.git/config");
        ASSERT_TRUE(sh(bound.make, ws));
        notes = keptAround("true");
        EXPECT_EQ(notes, "refused: commands are not run: the settings and hooks of the repository '" + real +
                             "/d/e/.git' are too large to keep: " + bound.named +
                             ", and before each command the IDE notes the settings and hooks of every repository in the "
                             "workspace, to put back what the command changes");
        ASSERT_TRUE(sh("rm -rf d/e/.git/hooks/many d/e/.git/hooks/one d/e/.git/hooks/two", ws));
        spit(ws + "/d/e/.git/config", config);
    }
}

}  // namespace
}  // namespace AgentTest
