#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/process/RunningProcess.h"
#include "tests/foundation/process/ProcessTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace Vx;
using namespace Vx::Lang;
using ProcessTest::argv;
using ProcessTest::drain;
using ProcessTest::ScratchFolder;
using ProcessTest::str;

TEST(RunningProcess, PtyIsEightyByTwentyFourAndFollowsResizes) {
    // The child's TERM is its own, whatever the parent's.
    Ref<String> savedTerm = Environment::get(str("TERM"));
    Environment::set(str("TERM"), str("dumb"));
    auto child = Process::start(
        str("stty size; echo \"term=$TERM\"; read a; stty size; read b; stty size"), nullptr);
    if (savedTerm) Environment::set(str("TERM"), savedTerm); else Environment::unset(str("TERM"));

    std::string out = drain(*child, "term=xterm-256color");
    EXPECT_NE(out.find("24 80\r\n"), std::string::npos) << out;
    child->setReportedSize(0, 100);
    child->setReportedSize(30, 0);
    child->writeInput(str("\n"));
    out = drain(*child, "24 80\r\n");
    EXPECT_NE(out.find("24 80\r\n"), std::string::npos) << out;
    child->setReportedSize(40, 120);
    child->writeInput(str("\n"));
    out = drain(*child);
    EXPECT_NE(out.find("40 120\r\n"), std::string::npos) << out;
    EXPECT_FALSE(child->isAlive());
    EXPECT_EQ(child->exitCode(), 0);

    auto sized = Process::startWithReportedSize(str("read a; stty size"), nullptr, 40, 120);
    sized->writeInput(str("\n"));
    out = drain(*sized);
    EXPECT_NE(out.find("40 120\r\n"), std::string::npos) << out;

    auto unstarted = make<RunningProcess>();
    unstarted->setReportedSize(10, 10);
    unstarted->writeInput(str("x"));
    EXPECT_EQ(unstarted->tryReadOutput()->toStdString(), "");
    EXPECT_FALSE(unstarted->isAlive());
    EXPECT_FALSE(unstarted->isRawMode());
    unstarted->close();
    unstarted->close();
}

TEST(RunningProcess, OutputIsReadToTheEndBeforeTheChildCountsAsGone) {
    struct Case {
        const char* command;
        const char* output;
        int exitCode;
    };
    const Case cases[] = {
        {"printf abc; exit 7", "abc", 7},
        {"printf done; kill -KILL $$", "done", -1},
    };
    for (const Case& c : cases) {
        auto child = Process::start(str(c.command), nullptr);
        // Give the child time to end without reading: its output must still count.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(child->isAlive());
        std::string out;
        for (int i = 0; i < 10000 && child->isAlive(); ++i) {
            std::string chunk = child->tryReadOutput()->toStdString();
            out += chunk;
            if (chunk.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(out, c.output) << c.command;
        EXPECT_FALSE(child->isAlive());
        EXPECT_EQ(child->exitCode(), c.exitCode) << c.command;
        EXPECT_EQ(child->tryReadOutput()->toStdString(), "");
        EXPECT_EQ(child->writeInputBytes(make<Array<uint8_t>>(1u), 0, 1), 0u);
        child->close();
        child->close();
    }
}

TEST(RunningProcess, InputBeyondTheTerminalBufferIsWrittenWhole) {
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += std::string(99, 'x') + "\n";
    auto child = Process::start(str("stty -echo; head -n 2000 | wc -c"), nullptr);
    child->writeInput(str(lines));
    std::string out = drain(*child);
    EXPECT_NE(out.find("200000"), std::string::npos)
        << out.substr(out.size() > 200 ? out.size() - 200 : 0);

    std::string block(1 << 20, 'y');
    auto binary = Process::startBinary(str("head -c 1048576 | wc -c"), nullptr);
    binary->writeInput(str(block));
    out = drain(*binary);
    EXPECT_NE(out.find("1048576"), std::string::npos) << out;
    EXPECT_EQ(binary->exitCode(), 0);
}

TEST(RunningProcess, BinaryModeCarriesEveryByte) {
    auto child = Process::startBinary(str("head -c 1048576 /dev/zero; printf end"), nullptr);
    std::string out = drain(*child);
    ASSERT_EQ(out.size(), 1048576u + 3);
    EXPECT_EQ(out.find_first_not_of('\0'), 1048576u);
    EXPECT_FALSE(child->isRawMode());

    auto echo = Process::startBinary(str("head -c 5"), nullptr);
    auto bytes = make<Array<uint8_t>>(8u);
    for (uint32_t i = 0; i < 8; ++i) bytes->set(i, static_cast<uint8_t>(i));
    EXPECT_EQ(echo->writeInputBytes(bytes, 4, 5), 0u);  // past the end
    EXPECT_EQ(echo->writeInputBytes(bytes, 1, 5), 5u);
    out = drain(*echo);
    EXPECT_EQ(out, std::string("\1\2\3\4\5", 5));
}

TEST(RunningProcess, TerminateEndsTheChildAndItsGroup) {
    for (bool binary : {false, true}) {
        Ref<String> command = str("trap '' TERM; echo \"ready $$\"; while :; do sleep 1; done");
        auto child =
            binary ? Process::startBinary(command, nullptr) : Process::start(command, nullptr);
        std::string out = drain(*child, "\n");
        size_t at = out.find("ready ");
        ASSERT_NE(at, std::string::npos) << out;
        pid_t pid = std::atoi(out.c_str() + at + 6);
        ASSERT_GT(pid, 0);
        auto begun = std::chrono::steady_clock::now();
        child->terminateChild();
        auto took = std::chrono::steady_clock::now() - begun;
        EXPECT_GE(took, std::chrono::milliseconds(RunningProcess::terminateGraceMillis));
        // Killed members may stay zombies for a moment until they are reaped.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(kill(-pid, 0), -1) << "group still has members";
        EXPECT_EQ(errno, ESRCH);
        drain(*child);
        EXPECT_FALSE(child->isAlive());
        EXPECT_EQ(child->exitCode(), -1);
    }
    // A child that takes the terminate signal ends at once.
    auto polite = Process::start(str("echo ready; sleep 30"), nullptr);
    drain(*polite, "ready");
    auto begun = std::chrono::steady_clock::now();
    polite->terminateChild();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    drain(*polite);
    EXPECT_FALSE(polite->isAlive());
}

namespace {

// The state letter of a process ('S', 'R', 'Z' for a zombie, ...), or 0 when it is gone.
char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

}  // namespace

TEST(RunningProcess, ChildrenLetGoOfWhileRunningAreReapedWhenTheyEnd) {
    // The child ignores the terminate signal (and the hang-up of its terminal) and ends only
    // when the test lets it, after its RunningProcess is gone: then nobody may leave it a zombie.
    ScratchFolder scratch;
    struct Case {
        const char* name;
        bool binary;
        bool closeFirst;
    };
    const Case cases[] = {
        {"pty, released", false, false},
        {"pty, closed then released", false, true},
        {"socket pair, released", true, false},
        {"socket pair, closed then released", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string flag = scratch.path() + "/go" + std::to_string(n++);
        Ref<String> command = str("trap '' TERM HUP; echo \"ready $$\"; while [ ! -e '" + flag +
                                  "' ]; do sleep 0.01; done");
        pid_t pid = 0;
        {
            auto child = c.binary ? Process::startBinary(command, nullptr) : Process::start(command, nullptr);
            std::string out = drain(*child, "\n");
            size_t at = out.find("ready ");
            ASSERT_NE(at, std::string::npos) << c.name << ": " << out;
            pid = std::atoi(out.c_str() + at + 6);
            ASSERT_GT(pid, 0) << c.name;
            if (c.closeFirst) child->close();
        }
        char state = processState(pid);
        EXPECT_TRUE(state != 0 && state != 'Z') << c.name << ": still running, state " << state;
        std::ofstream(flag).put('x');
        EXPECT_TRUE(VxTest::waitUntil([&] { return processState(pid) == 0; }, 10000))
            << c.name << ": left in state " << processState(pid);
    }
}

// With LeftoversEnd::Always nothing a supervised child started outlives it, whichever way it
// ends; with WhenStopped a child that ends by itself leaves what it detached running, as a
// terminal does, and every stop still ends it.
TEST(RunningProcess, ASupervisedChildLeavesNothingItStartedUnlessItEndsByItselfAndMayLeaveIt) {
#if defined(__SANITIZE_THREAD__)
    // The supervisor is a forked child of this threaded process that never executes a program:
    // ThreadSanitizer's runtime does not carry such a child (here it sleeps through the end
    // request of the third run). The sanitizer run of the whole suite covers this test.
    GTEST_SKIP() << "ThreadSanitizer does not support a forked child that runs on without exec";
#endif
    ScratchFolder scratch;
    struct Case {
        const char* name;
        // Ends the run; true when everything is gone by the time it returns.
        std::function<bool(Ref<RunningProcess>&)> end;
    };
    const Case cases[] = {
        {"terminated", [](Ref<RunningProcess>& child) { child->terminateChild(); return true; }},
        {"closed", [](Ref<RunningProcess>& child) { child->close(); return false; }},
        {"released", [](Ref<RunningProcess>& child) { child = nullptr; return false; }},
        {"ended by itself",
         [](Ref<RunningProcess>& child) {
             child->writeInput(str("\n"));
             drain(*child);
             return true;
         }},
    };
    int n = 0;
    for (LeftoversEnd leftovers : {LeftoversEnd::Always, LeftoversEnd::WhenStopped}) {
        for (const Case& c : cases) {
            const bool byItself = std::string(c.name) == "ended by itself";
            const bool kept = byItself && leftovers == LeftoversEnd::WhenStopped;
            SCOPED_TRACE(std::string(c.name) + (leftovers == LeftoversEnd::Always ? ", always" : ", when stopped"));
            std::string pidFile = scratch.path() + "/pid" + std::to_string(n++);
            // The escapee leaves the child's session and group; the child then waits for it, or
            // (the last case) ends when it is told to, once the escapee has been seen alive.
            std::string wait = byItself ? "read go; exit 3" : "wait";
            auto child = make<RunningProcess>();
            child->superviseDescendants(leftovers);
            child->startNative(str("setsid sh -c 'echo $$ > " + pidFile + ".new; mv " + pidFile + ".new " + pidFile +
                                   "; exec sleep 300' & while [ ! -e " + pidFile + " ]; do sleep 0.01; done; "
                                   "stty -echo && echo ready; " + wait),
                               nullptr);
            std::string out = drain(*child, "ready");
            ASSERT_NE(out.find("ready"), std::string::npos) << out;
            std::ifstream in(pidFile);
            pid_t escapee = 0;
            in >> escapee;
            ASSERT_GT(escapee, 0);
            ASSERT_EQ(kill(escapee, 0), 0);
            bool goneAtOnce = c.end(child);
            if (kept) {
                // The child has been reaped: had the intermediate ended the escapee, it would be
                // gone already.
                EXPECT_EQ(kill(escapee, 0), 0) << "process " << escapee << " was ended with the child";
                kill(escapee, SIGKILL);
            } else {
                bool gone = goneAtOnce ? kill(escapee, 0) != 0
                                       : VxTest::waitUntil([&] { return kill(escapee, 0) != 0; }, 10000);
                EXPECT_TRUE(gone) << "process " << escapee << " outlived the child";
                if (!gone) kill(escapee, SIGKILL);
            }
            if (byItself) { EXPECT_EQ(child->exitCode(), 3); }
        }
    }
}

TEST(RunningProcess, RawModeIsSeen) {
    auto child =
        Process::start(str("echo cooked; read a; stty raw -echo; echo raw; read b"), nullptr);
    drain(*child, "cooked");
    EXPECT_FALSE(child->isRawMode());
    child->writeInput(str("\n"));
    drain(*child, "raw");
    EXPECT_TRUE(child->isRawMode());
    child->close();
    EXPECT_FALSE(child->isAlive());
    EXPECT_FALSE(child->isRawMode());
}

TEST(RunningProcess, InputAndOutputLeaveNoTrace) {
    auto child = Process::start(str("read pw; echo \"got ${#pw}\""), nullptr);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    child->writeInput(str("hunter2-secret\n"));
    std::string out = drain(*child, "got 14");
    std::string traces = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("got 14"), std::string::npos) << out;
    // What is typed may be a password: nothing about it, nor about what was read, is printed.
    EXPECT_EQ(traces, "");
}

TEST(RunningProcess, ProgramsRunWithoutAShellInTheirFolder) {
    ScratchFolder scratch;
    std::string dir = scratch.path() + "/it's dir";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string real = Process::canonicalPath(str(dir))->toStdString();

    auto pty = Process::startProgram(argv({"printf", "%s|%s", "$HOME", "it's"}), nullptr);
    EXPECT_EQ(drain(*pty), "$HOME|it's");
    auto binary = Process::startProgramBinary(argv({"pwd"}), str(dir));
    EXPECT_EQ(drain(*binary), real + "\n");
    auto shell = Process::start(str("pwd"), str(dir));
    EXPECT_EQ(drain(*shell), real + "\r\n");
}

// A folder that is not there yet (a build folder before its first configure) must not send
// the command to run somewhere else: every form of start runs nothing and says why where its
// error output goes.
TEST(RunningProcess, AFolderThatCannotBeEnteredRunsNothing) {
    ScratchFolder scratch;
    const std::string missing = scratch.path() + "/build";
    const std::string reason = "cannot enter the folder \"" + missing + "\": No such file or directory";
    struct Case {
        const char* name;
        std::function<Ref<RunningProcess>()> start;
        bool terminal;
    } cases[] = {
        {"shell on a terminal", [&] { return Process::start(str("pwd"), str(missing)); }, true},
        {"program on a terminal", [&] { return Process::startProgram(argv({"pwd"}), str(missing)); }, true},
        {"shell on a socket pair", [&] { return Process::startBinary(str("pwd"), str(missing)); }, false},
        {"program on a socket pair", [&] { return Process::startProgramBinary(argv({"pwd"}), str(missing)); }, false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Ref<RunningProcess> child = c.start();
        std::string output = drain(*child);
        std::string error = testing::internal::GetCapturedStderr();
        // On a socket pair the child's standard error is the IDE's own.
        EXPECT_EQ(c.terminal ? output : error, reason + (c.terminal ? "\r\n" : "\n")) << c.name;
        if (!c.terminal) { EXPECT_EQ(output, "") << c.name; }
        EXPECT_EQ(child->exitCode(), 127) << c.name;
    }
    // The runs that wait for their program.
    auto run = make<ProgramRun>(argv({"pwd"}));
    run->directory = str(missing);
    run->mergeStandardError = true;
    run->run();
    EXPECT_EQ(run->outputBytes, reason + "\n");
    EXPECT_EQ(run->exitStatus, 127);
    testing::internal::CaptureStderr();
    Ref<CapturedOutput> captured = Process::captureProgram(argv({"pwd"}), str(missing));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), reason + "\n");
    EXPECT_EQ(captured->output->toStdString(), "");
    EXPECT_EQ(captured->exitStatus, 127);
}

// Started in the background, the IDE ignores SIGINT and SIGQUIT; its threads block signals.
// None of that may reach a child, or Ctrl+C would not stop a command.
TEST(RunningProcess, ChildrenStartWithDefaultSignals) {
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    const std::string status = "grep -E '^Sig(Ign|Blk)' /proc/self/status";
    auto onTerminal = Process::start(str(status), nullptr);
    std::string terminal = drain(*onTerminal);
    auto onSockets = Process::startBinary(str(status), nullptr);
    std::string sockets = drain(*onSockets);
    auto program = make<ProgramRun>(argv({"grep", "-E", "^Sig(Ign|Blk)", "/proc/self/status"}));
    program->run();
    std::string captured = Process::captureProgram(argv({"grep", "-E", "^Sig(Ign|Blk)", "/proc/self/status"}), nullptr)
                               ->output->toStdString();
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    const std::string clean = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
    EXPECT_EQ(terminal, "SigBlk:\t0000000000000000\r\nSigIgn:\t0000000000000000\r\n");
    EXPECT_EQ(sockets, clean);
    EXPECT_EQ(program->outputBytes, clean);
    EXPECT_EQ(captured, clean);
}

TEST(RunningProcess, StackLimitIsRaisedForTheChild) {
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    const rlim_t wanted = 64 << 20;
    std::string expected;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        expected =
            limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur / 1024);
    else if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
        expected = std::to_string(limit.rlim_max / 1024);
    else
        expected = std::to_string(wanted / 1024);
    auto child = Process::startWithReportedSizeAndStack(str("ulimit -s"), nullptr, 24, 80,
                                                        static_cast<int32_t>(wanted));
    EXPECT_EQ(drain(*child), expected + "\r\n");
}

// An output cap and a stop request end a run as its time limit does: the whole group is
// stopped, and the run says why.
TEST(RunningProcess, ProgramRunStopsAtItsOutputCapOrWhenAsked) {
    auto endless = make<ProgramRun>(argv({"yes"}));
    endless->maxOutputBytes = 1000;
    endless->run();
    EXPECT_TRUE(endless->outputCapped);
    EXPECT_FALSE(endless->timedOut);
    EXPECT_EQ(endless->outputBytes.size(), 1000u);
    EXPECT_EQ(endless->outputBytes.substr(0, 4), "y\ny\n");

    auto small = make<ProgramRun>(argv({"printf", "12345"}));
    small->maxOutputBytes = 5;
    small->run();
    EXPECT_FALSE(small->outputCapped);
    EXPECT_EQ(small->outputBytes, "12345");
    EXPECT_EQ(small->exitStatus, 0);

    // The stop is asked for only once the shell runs (it leaves a mark), so the terminate signal
    // meets the shell itself, however slowly the child was started.
    ScratchFolder scratch;
    const std::string mark = scratch.path() + "/started";
    int asked = 0;
    auto sleeper = make<ProgramRun>(argv({"sh", "-c", ": >\"$0\"; sleep 1000 & wait", mark.c_str()}));
    sleeper->stopRequested = [&] {
        ++asked;
        struct stat st;
        return ::stat(mark.c_str(), &st) == 0;
    };
    sleeper->run();
    EXPECT_TRUE(sleeper->stopped);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(sleeper->exitStatus, 128 + SIGTERM);
}
