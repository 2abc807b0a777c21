// run_command and the allow-list tools as the agent calls them: real programs in the
// workspace folder, no shell, a time limit, an output cap and cancellation.
#include <grp.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/process/ChildLaunch.h"
#include "foundation/process/Confinement.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/process/WriteSandbox.h"
#include "ide/ai/CredentialStore.h"
#include "ide/program/Program.h"
#include "toolkit/layers/LayeredPane.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/support/LandlockAbi.h"
#include "tests/support/WaitUntil.h"

namespace AgentTest {
namespace {

class CommandTools : public AgentToolsFixture {
protected:
    void allow(const std::string& commandsJson, bool all = false) {
        spit(root + "/config/ai-agents.json",
             std::string("{\"allowAllCommands\":") + (all ? "true" : "false") + ",\"allowedCommands\":" + commandsJson + "}");
    }
    void script(const std::string& name, const std::string& body) {
        spit(ws + "/" + name, "#!/bin/sh\n" + body);
        fs::permissions(ws + "/" + name, fs::perms(0755));
    }
    Answer run(const std::string& command) { return call("run_command", "{\"command\":" + jsonText(command) + "}"); }
    void TearDown() override {
        RiDir::IdeToolExecutor::commandTimeLimitMillis = 60000;
        AgentToolsFixture::TearDown();
    }
};

// The live processes (not those that only wait to be reaped) whose command line holds the word.
std::vector<pid_t> runningWith(const std::string& word) {
    std::vector<pid_t> found;
    for (auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = slurp("/proc/" + name + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        std::string stat = slurp("/proc/" + name + "/stat");
        size_t close = stat.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
        if (!zombie && (" " + line).find(" " + word + " ") != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

TEST_F(CommandTools, MetacharactersAreRefusedAndEverythingElseReachesTheProgramUnchanged) {
    allow(R"([{"command":"echo"}])", true);
    for (const char* line : {"echo a; rm -rf x", "echo a | cat", "echo a & echo b", "echo $HOME", "echo `id`",
                             "echo a > f", "echo a < f", "echo a\nrm f"}) {
        Answer answer = run(line);
        EXPECT_EQ(answer.code(), "command_not_allowed") << line;
        EXPECT_EQ(answer.error(), "command contains disallowed shell metacharacters") << line;
    }
    // Quotes group words and no shell expands anything: the glob stays a star.
    Answer passed = run(R"(echo "a  b" 'c d' (x) {y} * \z)");
    ASSERT_TRUE(passed.ok()) << passed.text;
    // The first answer also says where commands may write.
    EXPECT_EQ(passed.field("output"), writablePlacesNote + "a  b c d (x) {y} * z\n");
    EXPECT_EQ(passed.field("command"), R"(echo "a  b" 'c d' (x) {y} * \z)");
    EXPECT_EQ(passed.result()->getInt(str("exitStatus")), 0);
    EXPECT_EQ(run(R"(echo "open)").code(), "bad_args");
}

TEST_F(CommandTools, TheFirstWordUpToASpaceMustBeListed) {
    allow(R"([{"command":"echo"},{"command":"ls","description":"lists"}])");
    struct Case {
        const char* line;
        bool runs;
        const char* refused;
    } cases[] = {
        {"echo hi", true, ""},
        {"echo", true, ""},
        {" echo hi", false, "command '' is not in the allow-list"},
        {"ECHO hi", false, "command 'ECHO' is not in the allow-list"},
        {"echo\thi", false, "command 'echo\thi' is not in the allow-list"},
        {"rm -rf sub", false, "command 'rm' is not in the allow-list"},
        // An escaped or quoted name is another program than the listed one.
        {"ech\\o hi", false, "command 'ech\\o' is not in the allow-list"},
    };
    for (const Case& c : cases) {
        Answer answer = run(c.line);
        EXPECT_EQ(answer.ok(), c.runs) << c.line << " " << answer.text;
        if (!c.runs) {
            EXPECT_EQ(answer.error(), c.refused) << c.line;
        }
    }
    EXPECT_EQ(call("run_command", "{}").error(), "missing required 'command' argument");
    EXPECT_EQ(call("run_command", R"({"command":5})").code(), "bad_args");
}

// A program of a tool folder of the settings runs by its bare name whatever the folder's name
// holds (a space, a quote, a ";"): the argument vector takes its path as it is, one word.
TEST_F(CommandTools, AToolFolderProgramRunsByItsBareName) {
    allow(R"([{"command":"mytool"}])");
    const std::string dir = root + "/tools dir/q'uote;x/bin";
    fs::create_directories(dir);
    spit(dir + "/mytool", "#!/bin/sh\nprintf '[%s]' \"$@\"\n");
    fs::permissions(dir + "/mytool", fs::perms(0755));
    settings->commandPaths->add(str(dir));
    RiDir::CommandPath::refresh();
    struct Forget {
        ~Forget() {
            RiDir::Settings::current->commandPaths->clear();
            RiDir::CommandPath::refresh();
        }
    } forget;
    Answer answer = run(R"(mytool one "two words")");
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.field("output"), writablePlacesNote + "[one][two words]");
}

TEST_F(CommandTools, AFailingCommandGivesItsErrorOutputAndStatus) {
    allow(R"([{"command":"make"},{"command":"sh"}])");
    spit(ws + "/Makefile", "all:\n\t@echo compiling\n\t@false\n");
    Answer make = run("make");
    EXPECT_FALSE(make.ok());
    EXPECT_EQ(make.code(), "io_error");
    EXPECT_NE(make.error().find("exited with status 2"), std::string::npos) << make.error();
    EXPECT_NE(make.error().find("compiling"), std::string::npos) << make.error();
    EXPECT_NE(make.error().find("Error 1"), std::string::npos) << make.error();
    script("both.sh", "echo out\necho err >&2\n");
    Answer both = run("sh both.sh");
    ASSERT_TRUE(both.ok()) << both.text;
    EXPECT_EQ(both.field("output"), "out\nerr\n");
}

// A command's /dev holds the harmless nodes alone (no disk, partition or memory device, whoever
// runs the IDE), and in it a pty opens and /dev/null and /dev/urandom work.
TEST_F(CommandTools, ACommandsDevHoldsOnlyWhatHarmsNothingAndAPtyOpens) {
    if (Vx::Lang::Confinement::support() != Vx::Lang::Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    allow("[]", true);
    script("open-pty.py", "import os, pty\nm, s = pty.openpty()\nprint(os.ttyname(s))\n");
    script("devices.sh", "echo x > /dev/null && head -c 8 /dev/urandom | wc -c\n");
    struct Case {
        const char* line;
        std::string output;
    } cases[] = {
        {"ls /dev", "fd\nfull\nnull\nptmx\npts\nrandom\nshm\nstderr\nstdin\nstdout\ntty\nurandom\nzero\n"},
        {"/usr/bin/python3 open-pty.py", "/dev/pts/0\n"},
        {"script -qc \"echo in-a-pty\" /dev/null", "in-a-pty\r\n"},
        {"sh devices.sh", "8\n"},
    };
    for (const Case& c : cases) {
        Answer answer = run(c.line);
        ASSERT_TRUE(answer.ok()) << c.line << ": " << answer.text;
        std::string output = answer.field("output");
        if (output.rfind(writablePlacesNote, 0) == 0) output = output.substr(writablePlacesNote.size());
        EXPECT_EQ(output, c.output) << c.line;
    }
}

TEST_F(CommandTools, OutputTimeAndCancelBoundARun) {
    allow(R"([{"command":"yes"},{"command":"sleep"}])", true);
    Answer yes = run("yes");
    EXPECT_EQ(yes.code(), "io_error");
    EXPECT_NE(yes.error().find("passed 65536 bytes"), std::string::npos) << yes.error().substr(0, 200);
    EXPECT_LT(yes.error().size(), 65536u + 300u + writablePlacesNote.size());

    RiDir::IdeToolExecutor::commandTimeLimitMillis = 1000;
    Answer slow = run("sleep 1000");
    EXPECT_NE(slow.error().find("did not finish within 1 s"), std::string::npos) << slow.error();

    // A child that ignores the terminate signal is killed after the grace, with what it started.
    // The command has a process namespace of its own, so its processes are known by their words.
    script("stubborn.sh", "trap '' TERM\nsleep 1000.25 &\nwait\nwait\n");
    Answer stubborn = run("./stubborn.sh");
    EXPECT_NE(stubborn.error().find("did not finish"), std::string::npos) << stubborn.error();
    for (const char* words : {"./stubborn.sh", "1000.25"})
        EXPECT_TRUE(VxTest::waitUntil([&] { return runningWith(words).empty(); }, 5000)) << words;

    RiDir::IdeToolExecutor::commandTimeLimitMillis = 60000;
    executor->cancelToken = Vx::make<RiDir::Modules::ChatGpt::ChatCancelToken>();
    executor->cancelToken->cancel();
    Answer cancelled = run("sleep 1000");
    EXPECT_NE(cancelled.error().find("cancelled"), std::string::npos) << cancelled.error();
}

TEST_F(CommandTools, TheListToolsAnswerWithoutAskingWhereNoChangeIsAsked) {
    allow(R"([{"command":"grep","description":"search"}])");
    const std::string before = slurp(root + "/config/ai-agents.json");
    struct Case {
        const char* tool;
        const char* args;
        const char* answer;
    } cases[] = {
        {"add_command", R"({"command":" grep "})", R"({"ok":true,"result":{"added":false,"command":"grep"}})"},
        {"add_command", R"({"command":"grep -r"})",
         R"({"code":"bad_args","ok":false,"error":"'command' must be a single executable name with no arguments"})"},
        {"add_command", R"({"command":"   "})", R"({"code":"bad_args","ok":false,"error":"missing required 'command' argument"})"},
        {"add_command", R"({"command":"make"})", R"({"code":"permission_denied","ok":false,"error":"the user did not allow 'make'"})"},
        {"remove_command", R"({"command":"make"})", R"({"code":"not_found","ok":false,"error":"'make' is not in the command list"})"},
        {"remove_command", R"({"command":"grep"})",
         R"({"code":"permission_denied","ok":false,"error":"the user did not allow removing 'grep'"})"},
        {"edit_command", R"({"command":"make","description":"x"})",
         R"({"code":"not_found","ok":false,"error":"'make' is not in the command list"})"},
        {"edit_command", R"({"command":"grep","description":"  "})",
         R"({"code":"bad_args","ok":false,"error":"'command' and 'description' are both required"})"},
    };
    // No window to ask in: consent is refused at once.
    RiDir::Program::setRootLayerPane(nullptr);
    for (const Case& c : cases) EXPECT_EQ(call(c.tool, c.args).text, c.answer) << c.tool << " " << c.args;
    EXPECT_EQ(slurp(root + "/config/ai-agents.json"), before);
    Answer edited = call("edit_command", R"({"command":"grep","description":" searches files "})");
    EXPECT_EQ(edited.field("description"), "searches files");
    EXPECT_NE(slurp(root + "/config/ai-agents.json").find("searches files"), std::string::npos);
}

}  // namespace
}  // namespace AgentTest

namespace AgentTest {
namespace {

// The keys these tests hand the credential store stay in this process: no keyring is reached.
const bool noSessionBus = [] {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vx-agent-tests", 1);
    return true;
}();

// Keys in the IDE's environment never reach an agent command, and a key that turns up in what
// a tool answers (a file that holds it, say) is hidden in the answer, the log line and so the
// transcript; so is a key the credential store handled this run.
class CommandSecrets : public CommandTools {
protected:
    void SetUp() override {
        CommandTools::SetUp();
        for (const auto& [name, value] : variables) setenv(name, value, 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : variables) unsetenv(name);
        CommandTools::TearDown();
    }
    const std::vector<std::pair<const char*, const char*>> variables = {
        {"OSTREL_OPENAI_API_KEY", "sk-ostrel-secret-1"}, {"DEPLOY_TOKEN", "tok-secret-2"},
        {"GITHUB_SECRET", "gh-secret-3"},             {"DB_PASSWORD_FILE", "pw-secret-4"},
        {"VX_PLAIN_SETTING", "visible-value"},
    };
};

TEST_F(CommandSecrets, AgentCommandsGetNoKeysAndAnswersHideThem) {
    allow(R"([{"command":"printenv"},{"command":"cat"}])");
    testing::internal::CaptureStdout();
    Answer env = run("printenv");
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(env.ok()) << env.text;
    std::string output = env.field("output");
    for (const char* name : {"OSTREL_OPENAI_API_KEY", "DEPLOY_TOKEN", "GITHUB_SECRET", "DB_PASSWORD_FILE"})
        EXPECT_EQ(output.find(name), std::string::npos) << name;
    EXPECT_NE(output.find("VX_PLAIN_SETTING=visible-value"), std::string::npos);

    spit(ws + "/leak.txt", "key=sk-ostrel-secret-1 token=tok-secret-2\n");
    testing::internal::CaptureStdout();
    Answer typed = call("type", R"({"path":"leak.txt"})");
    Answer printed = run("cat leak.txt");
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(typed.resultText(), "key=[redacted] token=[redacted]\n");
    EXPECT_EQ(printed.field("output"), "key=[redacted] token=[redacted]\n");
    for (const char* secret : {"sk-ostrel-secret-1", "tok-secret-2"}) {
        EXPECT_EQ(typed.text.find(secret), std::string::npos);
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
    }

    ASSERT_TRUE(noSessionBus);
    RiDir::CredentialStore::store(str("redaction-test"), str("sk-stored-for-the-run-5"));
    spit(ws + "/stored.txt", "stored=sk-stored-for-the-run-5\n");
    testing::internal::CaptureStdout();
    Answer stored = call("type", R"({"path":"stored.txt"})");
    log = testing::internal::GetCapturedStdout();
    RiDir::CredentialStore::remove(str("redaction-test"));
    EXPECT_EQ(stored.resultText(), "stored=[redacted]\n");
    EXPECT_EQ(log.find("sk-stored-for-the-run-5"), std::string::npos) << log;
}

TEST_F(CommandTools, ArgumentsThatEndEarlySaySo) {
    for (const char* tool : {"type", "write", "run_command"}) {
        for (const char* args : {R"({"path":"a.txt")", R"({"path":)", R"({"path":"a.txt",)"}) {
            Answer answer = call(tool, args);
            EXPECT_EQ(answer.code(), "bad_args") << tool << " " << args;
            EXPECT_EQ(answer.error(), "invalid arguments JSON: the arguments JSON ends early") << tool << " " << args;
        }
    }
}

}  // namespace
}  // namespace AgentTest

namespace AgentTest {
namespace {

// An allowed program cannot be used to write outside the workspace; its private temporary
// folder and the workspace take writes.
TEST_F(CommandTools, AllowedProgramsWriteOnlyInTheWorkspaceAndTheirTemporaryFolder) {
    if (Vx::Lang::WriteSandbox::abiVersion() == 0)
        GTEST_SKIP() << "this kernel offers no Landlock, so agent commands are not sandboxed";
    allow(R"([{"command":"find"},{"command":"sh"}])");
    Answer escape = run("find . -maxdepth 0 -exec touch " + outside + "/x {} +");
    EXPECT_FALSE(escape.ok()) << escape.text;
    EXPECT_FALSE(fs::exists(outside + "/x"));
    Answer inside = run("find . -maxdepth 0 -exec touch made.txt {} +");
    EXPECT_TRUE(inside.ok()) << inside.text;
    EXPECT_TRUE(fs::exists(ws + "/made.txt"));
    script("temp.sh", "echo scratch > \"$TMPDIR/t\" && cat \"$TMPDIR/t\" && echo \"$TMPDIR\"\n");
    Answer temp = run("sh temp.sh");
    ASSERT_TRUE(temp.ok()) << temp.text;
    std::string output = temp.field("output");
    EXPECT_EQ(output.substr(0, 8), "scratch\n");
    std::string folder = output.substr(8, output.size() - 9);
    EXPECT_NE(folder.find("dovra-agent-"), std::string::npos) << folder;
    EXPECT_FALSE(fs::exists(folder)) << "the private folder goes with the run";
}

// Every entry beneath the folders (links as their targets' names) with the bytes of the files.
std::map<std::string, std::string> entriesBeneath(const std::vector<std::string>& folders) {
    std::map<std::string, std::string> entries;
    for (const std::string& folder : folders)
        for (auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string path = entry.path().string();
            // The IDE's own notes and turns of the repositories' settings.
            if (path.find("/config/kept-repositories") != std::string::npos) continue;
            if (entry.is_symlink()) entries[path] = "link to " + fs::read_symlink(entry.path()).string();
            else entries[path] = entry.is_regular_file() ? slurp(path) : "folder";
        }
    return entries;
}

// A command run from a workspace that holds the start-up folder cannot change the IDE's own
// folders, by any path (also through another process's /proc entries, or by undoing the
// read-only mount first); where the kernel gives no private mount namespace, such a workspace
// runs no command and says why. The workspace's own files still take writes.
TEST_F(CommandTools, CommandsCannotChangeTheIdesOwnFoldersWhenTheWorkspaceHoldsThem) {
    if (Vx::Lang::WriteSandbox::abiVersion() == 0)
        GTEST_SKIP() << "this kernel offers no Landlock, so agent commands are not sandboxed";
    allow(R"([{"command":"cp"},{"command":"touch"},{"command":"mv"},{"command":"ln"},{"command":"sh"}])");
    spit(root + "/config/settings.json", "{\"theme\":\"dark\"}");
    spit(root + "/config/extension-grants.json", "{}");
    fs::create_directories(root + "/extensions/tool");
    spit(root + "/extensions/tool/manifest.json", "{\"name\":\"tool\"}");
    fs::create_directories(root + "/skills");
    spit(root + "/skills/notes.md", "notes\n");
    spit(outside + "/decoy.txt", "decoy\n");
    spit(root + "/x", R"({"allowAllCommands":true,"allowedCommands":[]})");
    spit(root + "/a.txt", "a\n");
    spit(root + "/escape.sh",
         "umount -l config\nmount -o remount,rw,bind config\ncp x config/ai-agents.json\n"
         "cp x \"/proc/$PPID/cwd/config/ai-agents.json\"\ncp x \"/proc/1/root$PWD/config/ai-agents.json\"\n"
         "unshare -U -m -r sh -c 'umount -l config; cp x config/ai-agents.json'\ntrue\n");
    const std::vector<std::string> own = {root + "/config", root + "/extensions", root + "/skills"};
    const auto before = entriesBeneath(own);
    executor = Vx::make<RiDir::IdeToolExecutor>(str(root));
    const bool held = Vx::Lang::Confinement::support() == Vx::Lang::Confinement::Support::Ready;
    const std::string refusal =
        "commands are not run: this system lets the IDE make no user and mount namespace of its own (agent commands "
        "run only in namespaces of their own, which keep them from the IDE's own files and secrets, the user's "
        "settings and credentials, the workspace's .dovra/ and its repositories' settings and hooks)";
    for (const char* line : {"cp x config/ai-agents.json", "touch config/new.json", "mv config/settings.json x",
                             "ln -sf ../outside/decoy.txt config/ai-agents.json", "mv config moved",
                             "cp x extensions/tool/manifest.json", "touch skills/new.md", "sh escape.sh"}) {
        Answer answer = run(line);
        if (!held) {
            EXPECT_EQ(answer.error(), refusal) << line;
        }
        EXPECT_EQ(entriesBeneath(own), before) << line << ": " << answer.text;
    }
    EXPECT_EQ(slurp(outside + "/decoy.txt"), "decoy\n");
    EXPECT_EQ(run("id").error(), "command 'id' is not in the allow-list");
    // The start-up folder itself is the IDE's too: a workspace that holds it writes none of it.
    Answer inStartup = run("cp a.txt b.txt");
    EXPECT_FALSE(inStartup.ok()) << inStartup.text;
    EXPECT_FALSE(fs::exists(root + "/b.txt"));

    // A kernel that refuses the namespaces (unshare answered EPERM in a child): no command runs,
    // whatever the workspace, and the answer says why.
    const std::string outputs = root + "/refused";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unshare, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            _exit(2);
        Answer refused = run("cp a.txt c.txt");
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        spit(ws + "/a.txt", "a\n");
        Answer beside = run("cp a.txt c.txt");
        spit(outputs, refused.error() + "|" + beside.error());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the filter could not be installed";
    EXPECT_EQ(slurp(outputs), refusal + "|" + refusal);
    EXPECT_FALSE(fs::exists(root + "/c.txt"));
    EXPECT_FALSE(fs::exists(ws + "/c.txt"));
}

// Every entry beneath the folder owned by the user and group, links themselves included.
void chownTree(const std::string& folder, uid_t uid, gid_t gid) {
    ASSERT_EQ(lchown(folder.c_str(), uid, gid), 0) << folder;
    for (auto& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
}

// A command can make none of the IDE's own folders where the workspace holds the start-up folder
// and they do not exist yet (the IDE would list a planted skill, or load a planted extension); a
// link in their place, which a command could swap for a folder, keeps commands from running there.
TEST_F(CommandTools, ACommandCanMakeNoneOfTheIdesOwnFolders) {
    if (Vx::Lang::WriteSandbox::abiVersion() == 0)
        GTEST_SKIP() << "this kernel offers no Landlock, so agent commands are not sandboxed";
    allow(R"([{"command":"sh"}])");
    spit(root + "/plant.sh",
         "mkdir -p skills extensions/planted2\necho planted > skills/planted.md\n"
         "echo '{}' > extensions/planted2/manifest.json\nmkdir config/sub\n");
    executor = Vx::make<RiDir::IdeToolExecutor>(str(root));
    ASSERT_FALSE(fs::exists(root + "/skills"));
    ASSERT_FALSE(fs::exists(root + "/extensions"));
    Answer planted = run("sh plant.sh");
    // The command runs (where the kernel gives the namespaces), and meets a read-only start-up
    // folder.
    if (Vx::Lang::Confinement::support() == Vx::Lang::Confinement::Support::Ready)
        EXPECT_NE(planted.error().find("skills\xE2\x80\x99: Read-only file system"), std::string::npos) << planted.text;
    else
        EXPECT_EQ(planted.code(), "command_not_allowed") << planted.text;
    for (const char* name : {"skills", "extensions"})
        EXPECT_TRUE(!fs::exists(root + "/" + name) || fs::is_empty(root + "/" + name)) << name << ": " << planted.text;
    EXPECT_FALSE(fs::exists(root + "/config/sub"));

    fs::remove_all(root + "/skills");
    fs::create_directories(outside + "/skills");
    fs::create_directory_symlink(outside + "/skills", root + "/skills");
    Answer linked = run("sh plant.sh");
    EXPECT_EQ(linked.code(), "command_not_allowed");
    EXPECT_EQ(linked.error(), "commands are not run: the 'skills' of the IDE's start-up folder '" +
                                  fs::canonical(root).string() +
                                  "', which the workspace holds, is no folder of its own that could be made read-only "
                                  "for them (a link or a file there could be replaced). Open a project folder that "
                                  "does not hold the IDE's start-up folder (or start the IDE from a folder outside the "
                                  "project) to run commands.");
    EXPECT_TRUE(fs::is_empty(outside + "/skills"));
}

// A command of an IDE run as root runs in namespaces that keep every id as it is: it writes a
// workspace that another user owns and sees that user's ids, as any program root starts would.
TEST_F(CommandTools, CommandsBesideTheIdesOwnFoldersKeepTheIdsOfTheFilesTheyMeet) {
    if (Vx::Lang::WriteSandbox::abiVersion() == 0)
        GTEST_SKIP() << "this kernel offers no Landlock, so agent commands are not sandboxed";
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the workspace to another user";
    allow(R"([{"command":"touch"},{"command":"cp"},{"command":"ls"}])");
    spit(ws + "/a.txt", "a\n");
    chownTree(ws, 4321, 4321);
    fs::permissions(ws, fs::perms(0755));
    Answer touched = run("touch new.txt");
    EXPECT_TRUE(touched.ok()) << touched.text;
    Answer copied = run("cp a.txt b.txt");
    EXPECT_TRUE(copied.ok()) << copied.text;
    EXPECT_EQ(slurp(ws + "/b.txt"), "a\n");
    Answer listed = run("ls -ln a.txt");
    ASSERT_TRUE(listed.ok()) << listed.text;
    EXPECT_NE(listed.field("output").find(" 4321 4321 "), std::string::npos) << listed.field("output");

    // A workspace in one of the IDE's own folders is read-only to its commands, also where root
    // could write it otherwise.
    fs::create_directories(root + "/extensions/tool");
    spit(root + "/extensions/tool/a.txt", "a\n");
    executor = Vx::make<RiDir::IdeToolExecutor>(str(root + "/extensions/tool"));
    Answer inOwn = run("cp a.txt b.txt");
    EXPECT_FALSE(inOwn.ok()) << inOwn.text;
    EXPECT_FALSE(fs::exists(root + "/extensions/tool/b.txt"));
}

// Without Landlock (a child that sees none), root in a command cannot unmount the namespace's
// /proc, which would show every process of the machine: it is locked with the other mounts. Nor
// can it change the home folder's own settings, which nothing else keeps from it there.
TEST_F(CommandTools, WithoutLandlockTheProcessesOutsideAndTheUsersSettingsStayOutOfReach) {
    if (geteuid() != 0) GTEST_SKIP() << "only root's commands hold the rights to unmount";
    if (Vx::Lang::Confinement::support() != Vx::Lang::Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    allow(R"([{"command":"sh"}])");
    const std::string home = root + "/home";
    fs::create_directories(home + "/notes");
    spit(home + "/.bashrc", "# mine\n");
    script("proc.sh", "umount -l /proc || umount /proc || echo kept\ncat /proc/1/comm\necho planted >> \"$HOME/.bashrc\"\n"
                      "touch \"$HOME/.profile\" \"$HOME/notes/n.txt\"\n");
    const std::string outputs = root + "/outputs";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VxTest::SeenLandlockAbi seen;
        if (!seen.install(0)) _exit(2);
        setenv("HOME", home.c_str(), 1);
        Answer answer = run("sh proc.sh");
        spit(outputs, answer.ok() ? answer.field("output") : answer.error());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the filter could not be installed";
    const std::string said = slurp(outputs);
    EXPECT_NE(said.find("kept\nvxconfine-init\n"), std::string::npos) << said;
    EXPECT_EQ(slurp(home + "/.bashrc"), "# mine\n");
    EXPECT_FALSE(fs::exists(home + "/.profile"));
    EXPECT_TRUE(fs::exists(home + "/notes/n.txt")) << said;
}

// Where the kernel's Landlock cannot hold everything back, the first command's answer says so,
// once. A seccomp filter in a child makes it see such a kernel: one without Landlock (its calls
// answered ENOSYS), and ones of ABI 2 and 8 (the version query answered by a thread of the child).
TEST_F(CommandTools, TheFirstCommandSaysOnceWhatTheSandboxCannotHoldBack) {
    allow(R"([{"command":"echo"}])");
    const std::string unscoped =
        "(note: this system's Landlock has no scopes (they came with ABI 6), so commands can still connect to the "
        "abstract sockets of the desktop session, such as an X display's or a session bus's)\n";
    const std::string socketPaths =
        "(note: this system's Landlock cannot hold back the sockets reached by their paths (that came with ABI 9), so "
        "commands get a private /tmp and the known sockets of tmux, screen and the container engines are hidden, but a "
        "server's socket elsewhere stays reachable)\n";
    const std::string confined =
        "(note: commands run in namespaces of their own, in which the IDE's own files and the workspace's .dovra/ are "
        "read-only, and the IDE's config/, the user's keys, the session's sockets and every process outside the "
        "command are out of sight; what a command changes of the settings and hooks of the workspace's repositories "
        "is put back when it ends)\n";
    struct Case {
        int abi;
        std::string note;
    } cases[] = {
        {0, "(note: this system has no Landlock, so commands are not sandboxed: they can write outside the "
            "workspace)\n" + unscoped + socketPaths + confined},
        {2, "(note: this system's Landlock is older than ABI 3, so commands are only partly sandboxed: they can "
            "still truncate files outside the workspace)\n" + unscoped + socketPaths + confined},
        {8, socketPaths + confined + writablePlacesNote},
    };
    for (const Case& c : cases) {
        const std::string outputs = root + "/outputs-" + std::to_string(c.abi);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            VxTest::SeenLandlockAbi seen;
            if (!seen.install(c.abi)) _exit(2);
            // The child ends here whatever happens, never running the rest of the suite under
            // the filter.
            try {
                Answer one = run("echo one"), two = run("echo two");
                spit(outputs, (one.ok() ? one.field("output") : one.text) + "|" + (two.ok() ? two.field("output") : two.text));
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the filter could not be installed";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's round failed";
        EXPECT_EQ(slurp(outputs), c.note + "one\n|two\n") << "ABI " << c.abi;
    }
}

// The compiled-script cache, whose programs the IDE runs in place of compiling a source, is no
// command's or tool's to write wherever XDG_CACHE_HOME puts it: in the workspace, where commands
// write, or anywhere the user may write when no Landlock holds commands back (a child that sees
// none); where it is not there yet, the IDE makes it first.
TEST_F(CommandTools, TheCompiledScriptCacheIsNoCommandsToWrite) {
    if (Vx::Lang::Confinement::support() != Vx::Lang::Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    allow(R"([{"command":"sh"}])");
    script("plant.sh", "mkdir -p \"$1/ostrel-dovra/script\" && echo planted > \"$1/ostrel-dovra/script/k.vxsb\" && echo planted\n");
    // Outside /tmp, which such a command sees as a private one of its own.
    std::string elsewhere = "/var/tmp/vx-script-cache-XXXXXX";
    ASSERT_NE(mkdtemp(elsewhere.data()), nullptr);
    const struct {
        const char* name;
        std::string cacheHome;
        bool landlock;
        bool there;
    } cases[] = {
        {"in the workspace", ws + "/.cache", true, false},
        {"in the workspace, there already", ws + "/.cache", true, true},
        {"elsewhere, without Landlock", elsewhere + "/cache", false, false},
        {"elsewhere, there already, without Landlock", elsewhere + "/cache", false, true},
    };
    const std::string outputs = root + "/outputs";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.cacheHome + "/ostrel-dovra/script";
        fs::remove_all(c.cacheHome);
        if (c.there) fs::create_directories(folder);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            VxTest::SeenLandlockAbi seen;
            if (!c.landlock && !seen.install(0)) _exit(2);
            try {
                Vx::Lang::Environment::set(str("XDG_CACHE_HOME"), str(c.cacheHome));
                executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
                Answer planted = run("sh plant.sh '" + c.cacheHome + "'");
                std::string said = planted.ok() ? planted.field("output") : planted.text;
                if (c.landlock)
                    said += "write: " +
                            call("write", R"({"path":".cache/ostrel-dovra/script/k.vxsb","content":"planted\n"})").code();
                spit(outputs, said);
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the filter could not be installed";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's round failed";
        const std::string said = slurp(outputs);
        EXPECT_EQ(said.find("planted\n"), std::string::npos) << said;
        if (c.landlock) {
            EXPECT_NE(said.find("write: outside_working_dir"), std::string::npos) << said;
        }
        EXPECT_FALSE(fs::exists(folder + "/k.vxsb")) << said;
        EXPECT_TRUE(fs::is_directory(folder)) << said;
    }
    fs::remove_all(elsewhere);
}
}  // namespace
}  // namespace AgentTest
