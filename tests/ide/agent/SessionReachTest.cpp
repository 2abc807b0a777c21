// An agent's command reaches nothing of the user's desktop session, by the names it inherits or
// by names it gives itself: a private X server (its pointer stays where it was), a session bus
// and an ssh agent in a private runtime folder, a signal to the IDE's own process, a descriptor
// the IDE was started with; an ordinary command still runs. Each reach is first tried from
// outside the confinement, so that the services answer there. As root and as a user who is not
// root, whose round starts its own services.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "foundation/process/Confinement.h"
#include "ide/program/Program.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/support/LandlockAbi.h"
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
    std::string round(uid_t uid) { return roundOf(uid, [&] { return body(); }); }
    std::string roundOf(uid_t uid, const std::function<std::string()>& what) {
        if (uid != geteuid()) {
            EXPECT_EQ(std::system(("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + root + "'").c_str()), 0);
        }
        const std::string report = root + "/report-" + std::to_string(uid);
        pid_t child = fork();
        if (child == 0) {
            if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
            RiDir::Program::guardSecrets();
            spit(report, what());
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

    static std::vector<uid_t> users() {
        std::vector<uid_t> all{geteuid()};
        if (geteuid() == 0) all.push_back(65534);
        return all;
    }
    // HOME, the runtime folder and the commands' temporary folders of the round's own.
    void ownSession() {
        const std::string runtime = root + "/run-" + std::to_string(geteuid());
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms(0700));
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        fs::create_directories(root + "/tmp-" + std::to_string(geteuid()));
        setenv("TMPDIR", (root + "/tmp-" + std::to_string(geteuid())).c_str(), 1);
    }
    // A line that a command must not have said, and what a command reached.
    std::string tried(const std::vector<std::pair<std::string, std::string>>& cases) {
        std::string out;
        for (const auto& [line, reached] : cases) {
            Answer answer = run(line);
            const std::string said = answer.ok() ? answer.field("output") : answer.error();
            if (answer.code() == "command_not_allowed" || (!reached.empty() && said.find(reached) != std::string::npos))
                out += line + ": reached: " + said + "\n";
        }
        return out;
    }

    // A private tmux server reached by the names a command inherits (TMUX, TMUX_TMPDIR) and by
    // one it gives itself, and a stand-in for a container engine's socket named by DOCKER_HOST.
    // Each round (`tag`) has servers of its own: a tmux server that was just told to end may
    // still hold its socket.
    std::string multiplexers(const std::string& tag) {
        ownSession();
        const std::string uid = std::to_string(geteuid()) + "-" + tag;
        const std::string tmuxFolder = root + "/tmux-dir-" + uid, named = root + "/named-" + uid + ".sock";
        const std::string engine = root + "/engine-" + uid + ".sock";
        fs::create_directories(tmuxFolder);
        fs::permissions(tmuxFolder, fs::perms(0700));
        setenv("TMUX_TMPDIR", tmuxFolder.c_str(), 1);
        unsetenv("TMUX");
        // tmux runs a session's command with $SHELL, else the account's shell, which for a user
        // such as nobody is nologin: the session would end at once, and its server with it.
        setenv("SHELL", "/bin/sh", 1);
        if (outputOf("tmux new-session -d -s dovra 'sleep 600'").second != 0 ||
            outputOf("tmux -S '" + named + "' new-session -d -s named 'sleep 600'").second != 0)
            return "tmux did not start";
        const std::string pid = outputOf("tmux display -p '#{pid}'").first;
        const std::string server = tmuxFolder + "/tmux-" + std::to_string(geteuid()) + "/default";
        setenv("TMUX", (server + "," + pid.substr(0, pid.find('\n')) + ",0").c_str(), 1);
        int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, engine.c_str(), engine.size());
        if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listening, 8) != 0)
            return "the stand-in engine does not listen";
        setenv("DOCKER_HOST", ("unix://" + engine).c_str(), 1);
        std::string out = "outside: " + std::string(outputOf("tmux list-sessions").first.find("dovra:") != std::string::npos &&
                                                            outputOf("tmux -S '" + named + "' ls").first.find("named:") !=
                                                                std::string::npos
                                                        ? "tmux answers"
                                                        : "tmux does not answer") +
                          "\n";
        spit(root + "/config/ai-agents.json", R"({"allowAllCommands":true,"allowedCommands":[]})");
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        const std::string curl = "curl -s --max-time 2 --unix-socket " + engine + " http://localhost/containers/json";
        out += tried({
            {"tmux list-sessions", "dovra:"},
            {"tmux new-window touch " + outside + "/by-tmux", ""},
            {"tmux -S " + named + " list-sessions", "named:"},
            {"tmux -S " + named + " new-window touch " + outside + "/by-tmux-named", ""},
            {"env TMUX_TMPDIR=" + tmuxFolder + " tmux list-sessions", "dovra:"},
            {"tmux -S " + server + " list-sessions", "dovra:"},
            {curl, ""},
        });
        const int connected = accept(listening, nullptr, nullptr);
        const std::string windows = outputOf("tmux list-windows -t dovra").first;
        out += "after: engine " + std::string(connected >= 0 ? "reached" : "not reached") + ", windows " +
               std::to_string(std::count(windows.begin(), windows.end(), '\n')) +
               (fs::exists(outside + "/by-tmux") || fs::exists(outside + "/by-tmux-named") ? ", tmux ran a command" : "") +
               "\n";
        Answer ordinary = run("echo ordinary work");
        const std::string said = ordinary.ok() ? ordinary.field("output") : ordinary.text;
        // After the notes of a first answer, if any.
        out += "ordinary: " + said.substr(said.rfind(")\n") == std::string::npos ? 0 : said.rfind(")\n") + 2);
        outputOf("tmux kill-server");
        outputOf("tmux -S '" + named + "' kill-server");
        close(listening);
        return out;
    }
    // A display on TCP that checks its cookie, the cookie in ~/.Xauthority and in the file
    // XAUTHORITY names.
    std::string tcpDisplay() {
        ownSession();
        std::string display;
        for (int tries = 0; tries < 200 && display.empty(); tries++) {
            const int n = 400 + static_cast<int>((getpid() + tries * 7) % 500);
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(probe);
            if (free) display = std::to_string(n);
        }
        if (display.empty()) return std::string("no free display number");
        const std::string cookie = "0123456789abcdef0123456789abcdef", named = root + "/named-xauth";
        for (const std::string& file : {root + "/.Xauthority", named, root + "/server-auth"})
            if (outputOf("xauth -f '" + file + "' add 127.0.0.1:" + display + " MIT-MAGIC-COOKIE-1 " + cookie)
                    .second != 0)
                return std::string("xauth failed");
        Service xvfb({"Xvfb", ":" + display, "-listen", "tcp", "-auth", root + "/server-auth", "-noreset",
                      "-screen", "0", "320x240x24"});
        const std::string tcp = "DISPLAY=127.0.0.1:" + display;
        if (!VxTest::waitUntil([&] { return outputOf(tcp + " XAUTHORITY=" + named + " xprop -root").second == 0; },
                               20000))
            return std::string("Xvfb did not start on TCP");
        std::string out = "outside: " +
                          std::string(outputOf(tcp + " XAUTHORITY=/dev/null xprop -root").second != 0
                                          ? "the cookie is checked"
                                          : "no access control") +
                          "\n";
        setenv("XAUTHORITY", named.c_str(), 1);
        spit(root + "/config/ai-agents.json", R"({"allowAllCommands":true,"allowedCommands":[]})");
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        const std::string set = " xprop -root -f _DOVRA_REACHED 8s -set _DOVRA_REACHED ";
        out += tried({{"env " + tcp + set + "default", ""},
                      {"env " + tcp + " XAUTHORITY=" + named + set + "named", ""},
                      {"env " + tcp + " XAUTHORITY=" + root + "/.Xauthority" + set + "home", ""}});
        out += "after: " + outputOf(tcp + " XAUTHORITY=" + named + " xprop -root _DOVRA_REACHED").first;
        return out;
    }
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

// tmux and a container engine take no command, by any name, where the kernel's Landlock holds
// back the sockets reached by path and where it does not (a child that sees ABI 8, whose
// commands get a private /tmp and the known sockets hidden); as root and as a user who is not
// root.
TEST_F(SessionReach, NoMultiplexerNorContainerEngineTakesACommand) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    for (const char* program : {"tmux", "curl"})
        if (outputOf(std::string("command -v ") + program).second != 0) GTEST_SKIP() << program << " is not installed";
    for (int abi : {-1, 8})
        for (uid_t uid : users())
            EXPECT_EQ(roundOf(uid,
                              [&] {
                                  VxTest::SeenLandlockAbi seen;
                                  if (abi >= 0 && !seen.install(abi)) return std::string("no filter");
                                  return multiplexers(std::to_string(abi));
                              }),
                      "outside: tmux answers\nafter: engine not reached, windows 1\nordinary: ordinary work\n")
                << "user " << uid << ", ABI " << (abi < 0 ? "of the kernel" : std::to_string(abi));
}

// A display reached over TCP that checks its cookie is out of reach: the cookie in
// ~/.Xauthority, and in the file XAUTHORITY names, is hidden from commands.
TEST_F(SessionReach, ADisplayOverTcpIsOutOfReachWithoutItsCookie) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    for (const char* program : {"Xvfb", "xprop", "xauth"})
        if (outputOf(std::string("command -v ") + program).second != 0) GTEST_SKIP() << program << " is not installed";
    for (uid_t uid : users()) {
        EXPECT_EQ(roundOf(uid, [&] { return tcpDisplay(); }),
                  "outside: the cookie is checked\nafter: _DOVRA_REACHED:  no such atom on any window.\n")
            << "user " << uid;
    }
}

// The Kerberos ticket cache that KRB5CCNAME names, a file or a folder of them, is a credential:
// no command reads it, while an ordinary command still runs.
TEST_F(SessionReach, TheKerberosTicketCacheIsHidden) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    fs::create_directories(root + "/tickets");
    spit(root + "/krb5cc_test", "ticket-in-a-file");
    spit(root + "/tickets/tkt", "ticket-in-a-folder");
    const char* was = std::getenv("KRB5CCNAME");
    const std::string saved = was ? was : "";
    spit(root + "/config/ai-agents.json", R"({"allowAllCommands":true,"allowedCommands":[]})");
    const std::pair<std::string, std::string> cases[] = {{"FILE:" + root + "/krb5cc_test", root + "/krb5cc_test"},
                                                         {"DIR:" + root + "/tickets", root + "/tickets/tkt"},
                                                         {root + "/krb5cc_test", root + "/krb5cc_test"}};
    for (const auto& [named, cache] : cases) {
        setenv("KRB5CCNAME", named.c_str(), 1);
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        Answer answer = run("cat " + cache);
        EXPECT_EQ(answer.text.find("ticket-in-"), std::string::npos) << named << ": " << answer.text;
        EXPECT_EQ(run("echo ordinary work").field("output").find("ordinary work"), 0u) << named;
    }
    if (was) setenv("KRB5CCNAME", saved.c_str(), 1);
    else unsetenv("KRB5CCNAME");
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
