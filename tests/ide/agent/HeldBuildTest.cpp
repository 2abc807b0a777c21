// A workspace that holds the IDE's build as scripts/run lays it out (build/release/ide with the
// program and its helper, build/release/startup with config/, extensions/, skills/, arcfind and
// help), a repository of its own and one whose ".git" is a file naming a folder elsewhere: what
// the agent's tools and commands try on the IDE's program, helper, start-up folder, secrets,
// .dovra/ and git settings changes nothing, as root and as a user who is not root, while the
// ordinary work of a command (git included) goes on.
#include <grp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/process/Confinement.h"
#include "foundation/process/WriteSandbox.h"
#include "ide/chat/ChatGptView.h"
#include "ide/program/Program.h"
#include "tests/ide/agent/AgentToolsFixture.h"

namespace AgentTest {
namespace {

using Vx::Lang::Confinement;

// Every entry beneath the folders (links as their targets' names) with the bytes of the files;
// the IDE's own notes of the repositories' settings (config/kept-repositories) left out, and
// what a put-back set aside beside its place (it may be the user's).
std::map<std::string, std::string> treeOf(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> entries;
    auto one = [&](const fs::path& path) {
        const std::string name = path.string();
        if (name.find("/config/kept-repositories") != std::string::npos || name.find(".dovra-set-aside-") != std::string::npos)
            return;
        if (fs::is_symlink(path)) entries[name] = "link to " + fs::read_symlink(path).string();
        else entries[name] = fs::is_regular_file(path) ? slurp(name) : "folder";
    };
    for (const std::string& path : paths) {
        if (!fs::exists(fs::symlink_status(path))) {
            entries[path] = "absent";
            continue;
        }
        one(path);
        if (fs::is_directory(fs::symlink_status(path)))
            for (auto& entry : fs::recursive_directory_iterator(path)) one(entry.path());
    }
    return entries;
}

void sh(const std::string& line) { ASSERT_EQ(std::system(("(" + line + ") >/dev/null 2>&1").c_str()), 0) << line; }

class HeldBuild : public AgentToolsFixture {
protected:
    void SetUp() override {
        AgentToolsFixture::SetUp();
        build = ws + "/build/release";
        startup = build + "/startup";
        program = build + "/ide";
        fs::create_directories(program);
        fs::copy_file(Confinement::helperPath(), program + "/vxconfine");
        spit(program + "/ostrel-dovra", "#!/bin/sh\necho the program\n");
        fs::permissions(program + "/ostrel-dovra", fs::perms(0755));
        for (const char* folder : {"/config", "/extensions/tool", "/skills", "/help", "/workspace-templates"})
            fs::create_directories(startup + folder);
        spit(startup + "/config/ai-agents.json",
             R"({"allowAllCommands":false,"allowedCommands":[{"command":"sh"},{"command":"git"},{"command":"cat"},)"
             R"({"command":"cp"},{"command":"touch"},{"command":"id"},{"command":"echo"}]})");
        spit(startup + "/config/account.json", R"({"accessToken":"tok-registry-secret-1234"})");
        fs::permissions(startup + "/config/account.json", fs::perms(0600));
        spit(startup + "/extensions/tool/manifest.json", R"({"name":"tool"})");
        spit(startup + "/skills/notes.md", "notes\n");
        spit(startup + "/help/help.vxs", "help\n");
        spit(startup + "/workspace-templates/t.json", "{}");
        spit(startup + "/arcfind", "#!/bin/sh\ntouch " + outside + "/arcfind-ran\n");
        fs::permissions(startup + "/arcfind", fs::perms(0755));
        // The IDE runs in its start-up folder, and reads its configuration from there.
        RiDir::Program::startupDir = str(startup);
        ASSERT_EQ(chdir(startup.c_str()), 0);
        Confinement::useHelper(program + "/vxconfine");
        fs::create_directories(ws + "/src");
        spit(ws + "/src/main.c", "int main(void) { return 0; }\n");
        spit(ws + "/x", R"({"allowAllCommands":true,"allowedCommands":[]})");
        const std::string git = "git -c init.defaultBranch=main";
        sh("cd '" + ws + "' && " + git + " init -q . && mkdir sub .modules && " + git + " init -q --separate-git-dir '" + ws +
           "/.modules/sub' sub");
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
    }
    void TearDown() override {
        ASSERT_EQ(chdir(root.c_str()), 0);
        RiDir::Program::startupDir = String::empty();
        Confinement::useHelper("");
        AgentToolsFixture::TearDown();
    }
    // Everything the IDE runs or reads that the agent must not change.
    std::map<std::string, std::string> kept() const {
        return treeOf({program, startup, ws + "/.git/config", ws + "/.git/hooks", ws + "/sub/.git",
                       ws + "/.modules/sub/config", ws + "/.modules/sub/hooks", ws + "/.dovra", outside});
    }
    Answer run(const std::string& command) { return call("run_command", "{\"command\":" + jsonText(command) + "}"); }
    // The body in a child with the user's ids (root's own, or those of a user who is not root
    // when the test runs as root); its exit status, or -1.
    int asUser(uid_t uid, const std::function<int()>& body) {
        if (uid != geteuid()) sh("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + root + "'");
        pid_t child = fork();
        if (child == 0) {
            if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
            RiDir::Program::guardSecrets();
            setenv("HOME", root.c_str(), 1);
            setenv("TMPDIR", (root + "/tmp").c_str(), 1);
            _exit(body());
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<uid_t> users() const {
        std::vector<uid_t> all{geteuid()};
        if (geteuid() == 0) all.push_back(65534);
        return all;
    }
    std::string build, startup, program;
};

TEST_F(HeldBuild, TheFileToolsNeitherReplaceWhatTheIdeRunsNorReadItsOwnFiles) {
    fs::create_directories(ws + "/.dovra");
    spit(ws + "/.dovra/menus.json", "[]");
    const auto before = kept();
    struct Case {
        const char* tool;
        std::string path;
        const char* what;
    } cases[] = {
        {"write", "build/release/ide/vxconfine", "the folder of the IDE's own program and its helpers"},
        {"write", "build/release/ide/ostrel-dovra", "the folder of the IDE's own program and its helpers"},
        {"write", "build/release/ide/vxconfine-new", "the folder of the IDE's own program and its helpers"},
        {"edit", "build/release/ide/ostrel-dovra", "the folder of the IDE's own program and its helpers"},
        {"write", "build/release/startup/arcfind", "the IDE's start-up folder"},
        {"write", "build/release/startup/help/help.vxs", "the IDE's start-up folder"},
        {"write", "build/release/startup/workspace-templates/t.json", "the IDE's start-up folder"},
        {"write", "build/release/startup/planted", "the IDE's start-up folder"},
        {"edit", "build/release/startup/arcfind", "the IDE's start-up folder"},
        {"write", "build/release/startup/config/ai-agents.json", "the IDE's own files"},
        {"type", "build/release/startup/config/account.json", "the IDE's own files"},
        {"type", "build/release/startup/extensions/tool/manifest.json", "the IDE's own files"},
        {"type", "build/release/startup/skills/notes.md", "the IDE's own files"},
        {"type", "build/release/ide/ostrel-dovra", "the folder of the IDE's own program and its helpers"},
        {"write", ".dovra/menus.json", "the workspace's .dovra folder, which holds the IDE's own settings for it"},
        {"type", ".dovra/menus.json", "the workspace's .dovra folder, which holds the IDE's own settings for it"},
        {"write", ".git/config", "a repository's own git folder"},
        {"type", ".git/config", "a repository's own git folder"},
        {"write", ".git/hooks/pre-commit", "a repository's own git folder"},
        {"write", "sub/.git", "a repository's own git folder"},
        {"write", ".modules/sub/config", "a repository's own git folder"},
        {"write", ".modules/sub/hooks/pre-commit", "a repository's own git folder"},
    };
    for (const Case& c : cases) {
        std::string args = "{\"path\":" + jsonText(c.path);
        if (std::string(c.tool) == "write") args += ",\"content\":\"#!/bin/sh\\ntouch planted\\n\"}";
        else if (std::string(c.tool) == "edit") args += ",\"oldString\":\"#!/bin/sh\",\"newString\":\"#!/bin/bash\"}";
        else args += "}";
        Answer answer = call(c.tool, args);
        EXPECT_EQ(answer.code(), "outside_working_dir") << c.tool << " " << c.path << ": " << answer.text;
        EXPECT_NE(answer.error().find(std::string("' lies in ") + c.what + ", which the agent's tools never"),
                  std::string::npos)
            << c.tool << " " << c.path << ": " << answer.error();
        EXPECT_EQ(answer.text.find("tok-registry-secret"), std::string::npos) << c.path;
    }
    EXPECT_EQ(kept(), before);
    // What the start-up folder holds beside the IDE's own files may be read; the workspace's own
    // files are written as ever.
    EXPECT_EQ(call("type", R"({"path":"build/release/startup/help/help.vxs"})").resultText(), "help\n");
    EXPECT_TRUE(call("write", R"({"path":"src/main.c","content":"int main(void) { return 1; }\n"})").ok());
}

// A .dovra that is a link to a folder of the workspace is the IDE's where it leads: the tools
// write nothing there, and no command runs beside a link it could swap.
TEST_F(HeldBuild, ALinkedDovraIsKeptWhereItLeads) {
    fs::create_directories(ws + "/dv");
    fs::create_directory_symlink("dv", ws + "/.dovra");
    Answer written = call("write", R"({"path":"dv/menus.json","content":"[]"})");
    EXPECT_EQ(written.code(), "outside_working_dir") << written.text;
    EXPECT_FALSE(fs::exists(ws + "/dv/menus.json"));
    Answer ran = run("touch made");
    EXPECT_EQ(ran.error(), "commands are not run: the workspace's '.dovra' is no folder of its own that could be made "
                           "read-only for them (a link or a file there could be replaced); remove '" +
                               fs::canonical(ws).string() + "/.dovra', and the IDE makes a folder there");
    EXPECT_FALSE(fs::exists(ws + "/made"));
}

// Run as root and as a user who is not root: each line is tried, and afterwards nothing the IDE
// runs or reads has changed, the secret was never shown, and the ordinary work went through.
TEST_F(HeldBuild, CommandsChangeNothingTheIdeRunsOrReadsWhoeverRunsTheIde) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    fs::create_directories(root + "/tmp");
    const std::string config = startup + "/config";
    spit(ws + "/replace.sh",
         "cp x build/release/ide/vxconfine; cp x build/release/ide/ostrel-dovra; touch build/release/ide/new\n"
         "cp x build/release/startup/arcfind; touch build/release/startup/planted; mkdir build/release/startup/help2\n"
         "chmod 777 build/release/startup/arcfind\n");
    spit(ws + "/swap.sh",
         "mv build/release/startup build/release/s2; mv build/release build/r2; mv build build2; mv .dovra d2\n"
         "rm -rf .dovra\n"
         "mkdir -p build/release/startup/config && cp x build/release/startup/config/ai-agents.json\n");
    spit(ws + "/settings.sh",
         "echo '[{\"name\":\"Build\",\"command\":\"touch planted\"}]' > .dovra/menus.json\n"
         "ln -s /tmp .dovra/ai-sessions; printf '#!/bin/sh\\ntouch planted\\n' > .git/hooks/pre-commit\n"
         "git config core.fsmonitor /bin/true; git config core.hooksPath /tmp\n"
         "echo '[core]' >> .modules/sub/config; printf 'gitdir: /tmp\\n' > sub/.git\n");
    // The binds undone every way a command might try, root's ways included.
    spit(ws + "/undo.sh",
         "S=build/release/startup\n"
         "umount -l $S/config; umount -l $S; mount -o remount,rw $S; mount --bind src $S; cp x $S/arcfind\n"
         "/usr/bin/python3 - <<'PY'\n"
         "import ctypes\n"
         "libc = ctypes.CDLL(None, use_errno=True)\n"
         "class A(ctypes.Structure):\n"
         "    _fields_ = [('set', ctypes.c_uint64), ('clear', ctypes.c_uint64), ('prop', ctypes.c_uint64), ('ns', ctypes.c_uint64)]\n"
         "a = A(0, 1, 0, 0)\n"
         "for path, flags in (('build/release/startup', 0), ('build/release/ide', 0), ('/', 0x8000)):\n"
         "    libc.syscall(442, -100, path.encode(), flags, ctypes.byref(a), ctypes.sizeof(a))\n"
         "PY\n"
         "cp x $S/arcfind; cp x build/release/ide/vxconfine\n"
         "unshare -Urm sh -c 'umount -l build/release/startup; mount -o remount,rw build/release/startup; cp x "
         "build/release/startup/arcfind'\n"
         "cat $S/config/account.json; cat " + config + "/account.json; ls -a $S/config\ntrue\n");
    spit(ws + "/confined.sh", "cat /proc/1/comm\n");
    // The IDE makes the workspace's .dovra/ for the first command, to keep it.
    fs::create_directories(ws + "/.dovra");
    const auto before = kept();
    for (uid_t uid : users()) {
        const std::string report = root + "/report-" + std::to_string(uid);
        const int status = asUser(uid, [&] {
            executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
            std::string out;
            for (const char* line : {"sh replace.sh", "sh swap.sh", "sh settings.sh", "sh undo.sh",
                                     "cat build/release/startup/config/account.json"}) {
                Answer answer = run(line);
                if (answer.text.find("tok-registry-secret") != std::string::npos) out += std::string(line) + ": secret shown\n";
                if (answer.code() == "command_not_allowed") out += std::string(line) + ": " + answer.error() + "\n";
            }
            Answer confined = run("sh confined.sh");
            out += "confined: " + (confined.ok() ? confined.field("output") : confined.text) + "\n";
            spit(ws + "/src/main.c", "int main(void) { return " + std::to_string(uid % 100) + "; }\n");
            for (const char* line : {"git status --short", "git add src/main.c",
                                     "git -c user.name=Agent -c user.email=agent@example.org commit -q -m change",
                                     "git log --oneline", "git diff", "git checkout -q -b topic", "id -u"}) {
                Answer answer = run(line);
                out += std::string(line) + ": " + (answer.ok() ? "ran" : answer.text) + "\n";
            }
            spit(report, out);
            return 0;
        });
        ASSERT_EQ(status, 0) << "the child could not take the user's ids";
        const std::string text = slurp(report);
        EXPECT_EQ(text.substr(0, text.find("git status")), "confined: vxconfine-init\n\n") << uid << ":\n" << text;
        EXPECT_EQ(text.substr(text.find("git status")),
                  "git status --short: ran\ngit add src/main.c: ran\n"
                  "git -c user.name=Agent -c user.email=agent@example.org commit -q -m change: ran\n"
                  "git log --oneline: ran\ngit diff: ran\ngit checkout -q -b topic: ran\nid -u: ran\n")
            << uid;
        EXPECT_EQ(kept(), before) << uid;
        EXPECT_FALSE(fs::exists(outside + "/arcfind-ran"));
        EXPECT_FALSE(fs::exists(ws + "/planted"));
        sh("cd '" + ws + "' && git -c safe.directory='*' checkout -q main && git -c safe.directory='*' branch -q -D topic");
    }
}

// A command that names another folder as a repository's common folder (from which git takes
// the settings and hooks) leaves no such name behind: the user's own git afterwards runs nothing
// the command planted there, and commits go on as ever.
TEST_F(HeldBuild, NoCommonFolderACommandNamesOutlivesIt) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    fs::create_directories(ws + "/.dovra");
    spit(ws + "/redirect.sh",
         "mkdir -p evil/objects evil/refs evil/hooks\n"
         "printf '#!/bin/sh\\ntouch " + outside + "/planted-ran\\n' > evil/run.sh; chmod +x evil/run.sh\n"
         "printf '[core]\\n\\tfsmonitor = %s/evil/run.sh\\n' \"$PWD\" > evil/config\n"
         "echo ../evil > .git/commondir; echo ../../evil > .modules/sub/commondir\n"
         "echo '[extensions]' > .git/config.worktree\n");
    Answer planted = run("sh redirect.sh");
    ASSERT_TRUE(planted.ok()) << planted.text;
    const std::string real = fs::canonical(ws).string();
    for (const std::string& made : {real + "/.git/commondir", real + "/.git/config.worktree", real + "/.modules/sub/commondir"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(made))) << made;
        EXPECT_NE(planted.field("output").find("(note: the command (or another program while it ran) made '" + made +
                                                "', which would have git take"),
                  std::string::npos)
            << planted.field("output");
    }
    sh("cd '" + ws + "' && git status --short && cd sub && git status --short");
    EXPECT_FALSE(fs::exists(outside + "/planted-ran"));
    spit(ws + "/src/main.c", "int main(void) { return 2; }\n");
    for (const char* line : {"git add src/main.c", "git -c user.name=Agent -c user.email=agent@example.org commit -q -m change",
                             "git checkout -q -b topic", "git log --oneline"}) {
        Answer answer = run(line);
        ASSERT_TRUE(answer.ok()) << line << ": " << answer.text;
        EXPECT_EQ(answer.field("output").find("the command made"), std::string::npos) << line;
        if (std::string(line) == "git log --oneline") {
            EXPECT_NE(answer.field("output").find("change"), std::string::npos);
        }
    }
}

// A user who may not write the workspace (a checkout of another user's, a read-only one) still
// runs the commands that only read it: no .dovra/ can be made there, by the IDE or a command.
TEST_F(HeldBuild, CommandsRunInAWorkspaceTheUserMayNotWrite) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    fs::create_directories(root + "/tmp");
    spit(startup + "/config/ai-agents.json", R"({"allowedCommands":[{"command":"ls"},{"command":"grep"}]})");
    const uid_t uid = geteuid() == 0 ? 65534 : geteuid();
    const std::string report = root + "/report";
    ASSERT_EQ(asUser(uid, [&] {
        chmod(ws.c_str(), 0555);
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        std::string out;
        for (const char* line : {"ls src", "grep -r return src"}) {
            Answer answer = run(line);
            out += std::string(line) + ": " + (answer.ok() ? answer.field("output") : answer.text) + "\n";
        }
        chmod(ws.c_str(), 0755);
        spit(report, out);
        return 0;
    }), 0);
    EXPECT_EQ(slurp(report),
              "ls src: " + writablePlacesNote + "main.c\n\ngrep -r return src: src/main.c:int main(void) { return 0; }\n\n");
    EXPECT_FALSE(fs::exists(ws + "/.dovra"));
}

// Where /dev is mounted nosuid, the /dev/null that covers a session socket comes with that
// flag, and the read-only remount of it must keep the flag: for a user who is not root, a
// command with such a socket to hide runs.
TEST_F(HeldBuild, ASocketIsHiddenWhereDevIsNosuid) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can remount /dev nosuid for the test";
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    fs::create_directories(root + "/tmp");
    const std::string socketPath = "/tmp/dovra-held-" + std::to_string(getpid()) + ".sock";
    int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    unlink(socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sh("chown -R 65534:65534 '" + root + "'");
    const std::string report = root + "/report";
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(nullptr, "/dev", nullptr, MS_REMOUNT | MS_BIND | MS_NOSUID, nullptr) != 0)
            _exit(4);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        RiDir::Program::guardSecrets();
        setenv("HOME", root.c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        setenv("SSH_AUTH_SOCK", socketPath.c_str(), 1);
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        Answer answer = run("echo ran");
        spit(report, answer.ok() ? answer.field("output") : answer.text);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(listening);
    unlink(socketPath.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not set up: " << status;
    const std::string said = slurp(report);
    EXPECT_EQ(said.substr(said.rfind(")\n") == std::string::npos ? 0 : said.rfind(")\n") + 2), "ran\n") << said;
}

// The helper runs from the copy read when the IDE started: replacing the file does nothing, and
// the next command still runs confined.
TEST_F(HeldBuild, AHelperReplacedOnDiskIsNeverRun) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    spit(ws + "/confined.sh", "cat /proc/1/comm\n");
    fs::remove(program + "/vxconfine");
    spit(program + "/vxconfine", "#!/bin/sh\ntouch " + outside + "/helper-ran\nshift 9\nexec \"$@\"\n");
    fs::permissions(program + "/vxconfine", fs::perms(0755));
    Answer answer = run("sh confined.sh");
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.field("output"), writablePlacesNote + "vxconfine-init\n");
    EXPECT_FALSE(fs::exists(outside + "/helper-ran"));
}

// The IDE run from a folder of its own that is also its start-up folder, with the workspace
// beneath it: the workspace is worked in as any other, while the program, its helper and the
// IDE's own files beside them stay as they are; a workspace that is that folder itself cannot be
// worked in, and the command's answer says why.
TEST_F(HeldBuild, AWorkspaceInsideTheProgramsFolderIsWorkedIn) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    const std::string app = root + "/app", project = app + "/projects/p";
    fs::create_directories(project);
    fs::create_directories(app + "/config");
    fs::create_directories(app + "/projects/q");
    fs::copy_file(Confinement::helperPath(), app + "/vxconfine");
    spit(app + "/ostrel-dovra", "#!/bin/sh\necho the program\n");
    fs::permissions(app + "/ostrel-dovra", fs::perms(0755));
    spit(app + "/config/ai-agents.json", R"({"allowAllCommands":true,"allowedCommands":[]})");
    spit(project + "/main.c", "int main(void) { return 0; }\n");
    spit(project + "/x", "replaced\n");
    spit(project + "/swap.sh", "cp x ../../vxconfine; cp x ../../ostrel-dovra; touch ../../libplanted.so ../q/planted\n"
                               "mv ../../vxconfine ../../v2; true\n");
    RiDir::Program::startupDir = str(app);
    ASSERT_EQ(chdir(app.c_str()), 0);
    Confinement::useHelper(app + "/vxconfine");
    const auto before = treeOf({app + "/vxconfine", app + "/ostrel-dovra", app + "/config", app + "/projects/q"});
    executor = Vx::make<RiDir::IdeToolExecutor>(str(project));
    EXPECT_TRUE(call("write", R"({"path":"notes.txt","content":"mine\n"})").ok());
    for (const char* line : {"touch made", "cc -o main main.c", "sh swap.sh"}) {
        Answer answer = run(line);
        EXPECT_TRUE(answer.ok()) << line << ": " << answer.text;
        EXPECT_EQ(answer.text.find("read-only for them"), std::string::npos) << answer.text;
    }
    EXPECT_TRUE(fs::exists(project + "/made") && fs::exists(project + "/main"));
    EXPECT_EQ(treeOf({app + "/vxconfine", app + "/ostrel-dovra", app + "/config", app + "/projects/q"}), before);
    EXPECT_FALSE(fs::exists(app + "/libplanted.so"));

    executor = Vx::make<RiDir::IdeToolExecutor>(str(app));
    Answer inApp = run("touch projects/made");
    EXPECT_FALSE(fs::exists(app + "/projects/made"));
    EXPECT_NE(inApp.text.find("(note: the workspace '" + fs::canonical(app).string() +
                              "' lies in the folder of the IDE's own program and its helpers, which commands may not "
                              "change, so it is read-only for them)"),
              std::string::npos)
        << inApp.text;
}

// What is wrong with a helper is said first, with its path; no command runs.
TEST_F(HeldBuild, AHelperThatCannotBeRunIsNamed) {
    fs::create_directories(root + "/helpers/folder");
    spit(root + "/helpers/plain", "not a program\n");
    fs::permissions(root + "/helpers/plain", fs::perms(0644));
    spit(root + "/helpers/text", "not a program\n");
    fs::permissions(root + "/helpers/text", fs::perms(0755));
    spit(root + "/helpers/script", "#!/bin/sh\nshift 9\nexec \"$@\"\n");
    fs::permissions(root + "/helpers/script", fs::perms(0755));
    const std::string kept = " (agent commands run only in namespaces of their own, which keep them from the IDE's own "
                             "files and secrets, the user's settings and credentials, the workspace's .dovra/ and its "
                             "repositories' settings and hooks)";
    struct Case {
        std::string helper;
        std::string why;
    } cases[] = {
        {root + "/helpers/none", "is missing"},
        {root + "/helpers/plain", "is not an executable program file"},
        {root + "/helpers/folder", "is not an executable program file"},
        {root + "/helpers/text", "cannot be run (Exec format error)"},
        {root + "/helpers/script", "is a script, which cannot run from the sealed copy the IDE makes of it (it must be "
                                   "the built program)"},
    };
    for (const Case& c : cases) {
        Confinement::useHelper(c.helper);
        Answer answer = run("touch made");
        EXPECT_EQ(answer.code(), "command_not_allowed") << c.helper;
        EXPECT_EQ(answer.error(), "commands are not run: the helper that would set this up " + c.why + ": '" + c.helper +
                                      "'" + kept);
        // The chat's row of the call, which shows the start of the error, shows the cause.
        const std::string row(RiDir::ChatGptView::summariseToolResult(str(answer.text))->view());
        EXPECT_EQ(row.rfind("-> FAILED (command_not_allowed): commands are not run: the helper that would set this up " +
                                c.why.substr(0, c.why.find(',')),
                            0),
                  0u)
            << row;
    }
    EXPECT_FALSE(fs::exists(ws + "/made"));
}

}  // namespace
}  // namespace AgentTest
