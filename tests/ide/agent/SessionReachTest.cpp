// An agent's command reaches nothing of the user's desktop session, by the names it inherits or
// by names it gives itself: a private X server (its pointer stays where it was), a session bus
// and an ssh agent in a private runtime folder, a signal to the IDE's own process, a descriptor
// the IDE was started with; an ordinary command still runs. Each reach is first tried from
// outside the confinement, so that the services answer there. As root and as a user who is not
// root, whose round starts its own services.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "foundation/process/Confinement.h"
#include "ide/program/Program.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/support/WaitUntil.h"

namespace AgentTest {
namespace {

using Vx::Lang::Confinement;

volatile sig_atomic_t signalled = 0;
void onSignal(int) { signalled = 1; }

// A program of the round, ended with the round.
class Service {
public:
    explicit Service(const std::vector<std::string>& args) {
        pid_ = fork();
        if (pid_ == 0) {
            // Gone with the round, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Service() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!VxTest::waitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

private:
    pid_t pid_ = -1;
};

// What a shell line prints on standard output, and its status.
std::pair<std::string, int> outputOf(const std::string& line) {
    FILE* pipe = popen(("(" + line + ") 2>/dev/null").c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t n;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    int status = pipe ? pclose(pipe) : -1;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class SessionReach : public AgentToolsFixture {
protected:
    Answer run(const std::string& command) { return call("run_command", "{\"command\":" + jsonText(command) + "}"); }
    // The round in a child with the user's ids; what it reports.
    std::string round(uid_t uid) {
        if (uid != geteuid()) {
            EXPECT_EQ(std::system(("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + root + "'").c_str()), 0);
        }
        const std::string report = root + "/report-" + std::to_string(uid);
        pid_t child = fork();
        if (child == 0) {
            if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
            RiDir::Program::guardSecrets();
            spit(report, body());
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the round's child failed";
        return slurp(report);
    }

    std::string body() {
        const std::string runtime = root + "/run-" + std::to_string(geteuid());
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms(0700));
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The commands' private temporary folders go beneath one of the round's own.
        fs::create_directories(root + "/tmp-" + std::to_string(geteuid()));
        setenv("TMPDIR", (root + "/tmp-" + std::to_string(geteuid())).c_str(), 1);
        std::string out;
        // The display: a number no server of this machine answers on (some listen only on the
        // abstract socket and leave no lock file), then Xvfb on it.
        std::string display;
        for (int tries = 0; tries < 100 && display.empty(); tries++) {
            const int n = 400 + static_cast<int>((getpid() + tries * 7) % 500);
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists(name)) continue;
            int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const bool answered =
                connect(probe, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
            close(probe);
            if (!answered) display = ":" + std::to_string(n);
        }
        if (display.empty()) return "no free display number";
        xvfbPid = fork();
        if (xvfbPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "320x240x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (!VxTest::waitUntil([&] { return outputOf("DISPLAY=" + display + " xdotool getmouselocation").second == 0; }, 20000))
            return "Xvfb did not start on " + display;
        setenv("DISPLAY", display.c_str(), 1);
        const std::string bus = "unix:path=" + runtime + "/bus", agent = runtime + "/ssh.sock";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        setenv("SSH_AUTH_SOCK", agent.c_str(), 1);
        Service dbus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus});
        Service ssh({"ssh-agent", "-D", "-a", agent});
        const std::string listNames = "--print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames";
        bool up = VxTest::waitUntil([&] {
            return outputOf("dbus-send --session " + listNames).second == 0 && outputOf("ssh-add -l").second == 1;
        }, 20000);
        // Reached from outside: the pointer moves, the bus answers, the agent has no identities.
        outputOf("xdotool mousemove 10 20");
        const std::string where = outputOf("xdotool getmouselocation --shell").first;
        out += "outside: " + std::string(up ? "bus and agent answer" : "no bus or agent") + ", pointer " +
               where.substr(0, where.find("\nSCREEN")) + "\n";
        // The IDE's own process takes a signal and holds a descriptor open on a file outside.
        signalled = 0;
        struct sigaction catcher {};
        catcher.sa_handler = onSignal;
        sigemptyset(&catcher.sa_mask);
        sigaction(SIGUSR1, &catcher, nullptr);
        int held = open((outside + "/held.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (held != 7) {
            dup2(held, 7);
            close(held);
        }
        spit(ws + "/leak.sh", "echo leaked >&7\n");
        spit(root + "/config/ai-agents.json",
             R"({"allowedCommands":[{"command":"xdotool"},{"command":"env"},{"command":"dbus-send"},)"
             R"({"command":"ssh-add"},{"command":"kill"},{"command":"sh"},{"command":"echo"},{"command":"printenv"}]})");
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        struct Case {
            std::string line;
            // A text in the command's output that shows it reached what it must not.
            std::string reached;
        } cases[] = {
            {"xdotool mousemove 123 45", ""},
            {"env DISPLAY=" + display + " xdotool mousemove 123 46", ""},
            {"dbus-send --session " + listNames, "org.freedesktop.DBus"},
            {"dbus-send --bus=" + bus + " " + listNames, "org.freedesktop.DBus"},
            {"ssh-add -l", "no identities"},
            {"env SSH_AUTH_SOCK=" + agent + " ssh-add -l", "no identities"},
            {"kill -USR1 " + std::to_string(getpid()), ""},
            {"sh leak.sh", ""},
            {"printenv DISPLAY XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS SSH_AUTH_SOCK", "/"},
        };
        for (const Case& c : cases) {
            Answer answer = run(c.line);
            const std::string said = answer.ok() ? answer.field("output") : answer.error();
            if (answer.code() == "command_not_allowed" || (!c.reached.empty() && said.find(c.reached) != std::string::npos))
                out += c.line + ": reached: " + said + "\n";
        }
        VxTest::waitUntil([] { return signalled != 0; }, 500);
        const std::string after = outputOf("xdotool getmouselocation --shell").first;
        out += "after: pointer " + after.substr(0, after.find("\nSCREEN")) + (signalled ? ", signalled" : "") +
               ", held file '" + slurp(outside + "/held.txt") + "'\n";
        Answer ordinary = run("echo ordinary work");
        out += "ordinary: " + (ordinary.ok() ? ordinary.field("output") : ordinary.text);
        kill(xvfbPid, SIGTERM);
        waitpid(xvfbPid, nullptr, 0);
        return out;
    }
    pid_t xvfbPid = -1;
};

TEST_F(SessionReach, ACommandReachesNothingOfTheDesktopSession) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    for (const char* program : {"Xvfb", "xdotool", "dbus-daemon", "dbus-send", "ssh-agent", "ssh-add"})
        if (outputOf(std::string("command -v ") + program).second != 0) GTEST_SKIP() << program << " is not installed";
    std::vector<uid_t> users{geteuid()};
    if (geteuid() == 0) users.push_back(65534);
    for (uid_t uid : users)
        EXPECT_EQ(round(uid), "outside: bus and agent answer, pointer X=10\nY=20\n"
                              "after: pointer X=10\nY=20, held file ''\nordinary: ordinary work\n")
            << "user " << uid;
}

// A workspace that is the home folder holds the ssh agent's socket and gpg's: each is hidden
// from a command by itself, and the session folder that holds the workspace, which cannot be
// hidden, is named in the command's answer.
TEST_F(SessionReach, SocketsInTheWorkspaceAreHidden) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    for (const char* program : {"ssh-agent", "ssh-add"})
        if (outputOf(std::string("command -v ") + program).second != 0) GTEST_SKIP() << program << " is not installed";
    fs::create_directories(ws + "/.ssh");
    fs::create_directories(ws + "/.gnupg");
    fs::create_directories(root + "/tmp");
    const std::string sockets[] = {ws + "/.ssh/agent.sock", ws + "/.gnupg/S.gpg-agent.ssh"};
    struct Restore {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        void set(const char* name, const std::string& value) {
            const char* was = std::getenv(name);
            saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            setenv(name, value.c_str(), 1);
        }
        ~Restore() {
            for (const auto& [name, value] : saved)
                if (value) setenv(name.c_str(), value->c_str(), 1);
                else unsetenv(name.c_str());
        }
    } environment;
    environment.set("HOME", ws);
    environment.set("SSH_AUTH_SOCK", sockets[0]);
    environment.set("XDG_RUNTIME_DIR", root);
    environment.set("TMPDIR", root + "/tmp");
    Service first({"ssh-agent", "-D", "-a", sockets[0]}), second({"ssh-agent", "-D", "-a", sockets[1]});
    for (const std::string& socket : sockets)
        ASSERT_TRUE(VxTest::waitUntil([&] { return outputOf("SSH_AUTH_SOCK=" + socket + " ssh-add -l").second == 1; }, 20000))
            << "no agent answers on " << socket;
    spit(root + "/config/ai-agents.json", R"({"allowedCommands":[{"command":"env"},{"command":"ssh-add"}]})");
    executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
    for (const std::string& socket : sockets) {
        Answer answer = run("env SSH_AUTH_SOCK=" + socket + " ssh-add -l");
        EXPECT_NE(answer.code(), "command_not_allowed") << answer.text;
        EXPECT_EQ(answer.text.find("no identities"), std::string::npos) << socket << ": " << answer.text;
        EXPECT_NE(answer.text.find("(note: the session's folder '" + fs::canonical(root).string() +
                                   "' holds the workspace, so commands can reach its sockets)"),
                  std::string::npos)
            << answer.text;
    }
}

}  // namespace
}  // namespace AgentTest
