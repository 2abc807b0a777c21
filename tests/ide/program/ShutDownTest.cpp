#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"
#include "foundation/io/File.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/threading/Thread.h"
#include "ide/ai/ChatMessage.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "ide/steps/StepRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/window/Window.h"

using namespace Vx;

namespace {

// Blocks a worker in a receive from a peer that never sends, runs the exit steps and answers
// what went wrong, or null.
const char* exitStepsWithAWorkerInAReceive() {
    Ref<Net::Socket> listener = Net::Socket::create(Net::AddressFamily::INET, Net::SocketType::STREAM, 0);
    listener->bind(0);
    listener->listen(1);
    Ref<Net::Socket> client = Net::Socket::create(Net::AddressFamily::INET, Net::SocketType::STREAM, 0);
    client->connect(VX_STR("127.0.0.1"), listener->getLocalPort());
    Ref<Net::Socket> server = listener->accept();
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};
    Threading::TaskScheduler::schedule(5, [client, &entered, &returned] {
        auto buffer = make<Lang::Array<uint8_t>>(8u);
        entered = true;
        try {
            client->receive(*buffer, 0, 8);
        } catch (Raised<Lang::Exception>&) {
        }
        returned = true;
    });
    if (!VxTest::waitUntil([&] { return entered.load(); })) return "the worker never started";
    RiDir::Program::shutDownProcess();
    if (!returned.load()) return "the worker is still in its receive";
    if (server->isOpen()) return "the accepted socket is still open";
    return nullptr;
}

// A reply's save handed to the chat's writer while it still writes an earlier one, then the
// exit steps at once; answers what went wrong, or null.
const char* exitStepsRightAfterAChatSave() {
    VxTest::ScratchFolder scratch;
    if (!scratch.ready()) return "no scratch folder";
    RiDir::Settings::current = make<RiDir::Settings>(Lang::String::fromUtf8(scratch.path()));
    auto session = make<RiDir::ChatSession>(VX_STR("Chat 1"), VX_STR("Chat 1"), VX_STR("openai"), VX_STR("gpt-4o"));
    const std::string reply(4 << 20, 'r');
    session->messages->add(make<RiDir::Modules::ChatGpt::ChatMessage>(VX_STR("assistant"), Lang::String::fromUtf8(reply)));
    auto sessions = make<RiDir::ChatSessionStore::SessionList>();
    sessions->add(session);
    Threading::TaskScheduler::schedule(RiDir::ChatSessionStore::writerThread, [] { Threading::Thread::sleep(300); });
    RiDir::ChatSessionStore::saveLater(sessions, nullptr);
    RiDir::Program::shutDownProcess();
    std::ifstream in(scratch.path() + "/.dovra/ai-sessions/chat-1.json", std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (stored.find("\"content\": \"" + reply + "\"") == std::string::npos) return "the session file is not there whole";
    return nullptr;
}

// The pid written to the file by a step, 0 while it is not there yet.
pid_t pidIn(const char* path) {
    std::ifstream in(path);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Once the step is running (its shell and a program it detached have written their pids), the
// user presses Ctrl+Q; until then this looks again in the next pass of the main loop.
void quitOnceTheStepRuns() {
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [] {
        if (pidIn("step.pid") <= 0 || pidIn("detached.pid") <= 0) {
            quitOnceTheStepRuns();
            return;
        }
        Vx::Uix::Window& window = *RiDir::Program::mainWindow;
        VxTest::Headless::pushKey(window, true, SDLK_q, KMOD_LCTRL);
        VxTest::Headless::pushKey(window, false, SDLK_q, KMOD_LCTRL);
    });
}

// The whole IDE with a step running, quit with Ctrl+Q; answers what went wrong, or null.
const char* quitDuringAStep(std::string& out) {
    VxTest::Headless::prepareEnvironment();
    VxTest::ScratchFolder scratch;
    if (!scratch.ready()) return "no scratch folder";
    Vx::IO::File::createDirectory(VX_STR("config"));
    Vx::IO::File(VX_STR(VX_SOURCE_DIR "/ide/data/config/fonts.json")).copy(VX_STR("config/fonts.json"));
    const std::string folder = scratch.path();
    // Queued before main: the loop's first pass starts the run, as an extension's script does.
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [folder] {
        auto steps = Vx::make<RiDir::StepRunner::StepList>();
        steps->add(Vx::make<RiDir::StepTask>(
            VX_STR("emulator"),
            VX_STR("setsid sleep 1000 & echo $! > detached.pid; echo $$ > step.pid; sleep 1000"),
            Vx::Lang::String::empty()));
        RiDir::StepRunner::run(VX_STR("Build and run"), steps, Vx::Lang::String::fromUtf8(folder));
        quitOnceTheStepRuns();
    });
    testing::internal::CaptureStdout();
    RiDir::Program::main();
    RiDir::Program::shutDownProcess();
    out = testing::internal::GetCapturedStdout();
    if (out.find("[exit]") != std::string::npos) return "the exit steps waited for a worker";
    for (const char* file : {"step.pid", "detached.pid"}) {
        pid_t pid = pidIn(file);
        if (pid <= 0) return "the step never ran";
        if (::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            return "a process of the step outlived the IDE";
        }
    }
    return nullptr;
}

}  // namespace

// A worker blocked in the network must not hold up the end of the process: the exit steps
// close every registered socket before they wait for the workers. The exit steps stop every
// worker for good, so they run in a process of their own, and the workers of this program
// stay for the tests after this one and for the next repetition.
TEST(ShutDown, TheExitStepsWakeAWorkerBlockedInAReceive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const char* problem = exitStepsWithAWorkerInAReceive();
            if (problem) std::fprintf(stderr, "%s\n", problem);
            std::fflush(stderr);
            std::exit(problem ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// A quit right after a reply: the exit steps write the chat's pending saves before they stop
// the workers, which would drop them. In a process of its own, as the exit steps stop every
// worker.
TEST(ShutDown, TheExitStepsWriteTheChatsPendingSaves) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const char* problem = exitStepsRightAfterAChatSave();
            if (problem) std::fprintf(stderr, "%s\n", problem);
            std::fflush(stderr);
            std::exit(problem ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// Ctrl+Q while a step runs: the run is cancelled as the IDE quits, so the exit steps find the
// step worker free (no "[exit]" report of a worker still running) and nothing the step started,
// also what it detached, outlives the IDE. In a process of its own, as the exit steps stop
// every worker.
TEST(ShutDown, QuitDuringAStepEndsTheStepAndLeavesNoWorkerRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string out;
            const char* problem = quitDuringAStep(out);
            if (problem) std::fprintf(stderr, "%s\n%s\n", problem, out.c_str());
            std::fflush(stderr);
            std::exit(problem ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
