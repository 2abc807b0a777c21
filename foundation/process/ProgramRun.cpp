#include "foundation/process/ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/process/ChildLaunch.h"

namespace Vx::Lang {

namespace {

int64_t nowMillis() noexcept {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The grace between the terminate and the kill signal.
constexpr int64_t killGraceMillis = 2000;

}  // namespace

ProgramRun::ProgramRun(Ref<Arguments> args) : args_(std::move(args)) {}

void ProgramRun::setVariable(const char* name, const char* value) {
    variables_.emplace_back(name, value);
}

Ref<String> ProgramRun::outputText() const { return String::fromUtf8(outputBytes); }

void ProgramRun::run() {
    VX_FRAME();
    if (!args_) Failures::nullReference("args");
    auto launch = Detail::ChildLaunch::program(*args_);
    launch.setDirectory(directory);
    for (const auto& [name, value] : variables_) launch.setVariable(name.c_str(), value.c_str());
    launch.readNothing();
    if (mergeStandardError) launch.mergeErrorIntoOutput();
    if (discardStandardError) launch.discardError();
    bool bounded = timeoutMillis > 0;
    if (bounded) launch.startNewSession();
    launch.prepare();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) raiseNative("Failed to execute command", "in Vx_Lang_ProgramRun_run_0");
    pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        raiseNative("Failed to execute command", "in Vx_Lang_ProgramRun_run_0");
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (fds[1] == STDOUT_FILENO)
            fcntl(STDOUT_FILENO, F_SETFD, 0);
        else
            dup2(fds[1], STDOUT_FILENO);
        launch.execInChild();
    }
    ::close(fds[1]);
    int64_t deadline = bounded ? nowMillis() + timeoutMillis : 0;
    bool terminated = false;
    char chunk[65536];
    while (true) {
        int wait = -1;
        if (bounded) {
            int64_t left = deadline - nowMillis();
            if (left <= 0) {
                if (terminated) {
                    // Still open after the grace: something outside the group holds the pipe.
                    kill(-pid, SIGKILL);
                    break;
                }
                timedOut = true;
                terminated = true;
                kill(-pid, SIGTERM);
                deadline = nowMillis() + killGraceMillis;
                continue;
            }
            wait = static_cast<int>(left);
        }
        struct pollfd watch {fds[0], POLLIN, 0};
        int ready = poll(&watch, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n > 0)
            outputBytes.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    if (terminated) {
        // The pipe closed, but the leader may linger: it gets the kill signal after the grace.
        int status = 0;
        int64_t end = nowMillis() + killGraceMillis;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (nowMillis() >= end) {
                kill(-pid, SIGKILL);
                exitStatus = Detail::waitForExit(pid);
                return;
            }
            struct timespec pause {0, 10 * 1000000L};
            nanosleep(&pause, nullptr);
        }
        exitStatus = Detail::shellStatus(status);
        return;
    }
    exitStatus = Detail::waitForExit(pid);
}

}  // namespace Vx::Lang
