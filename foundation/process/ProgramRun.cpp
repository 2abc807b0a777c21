#include "foundation/process/ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/process/ChildLaunch.h"
#include "foundation/process/Supervisor.h"
#include "foundation/process/WriteSandbox.h"

namespace Vx::Lang {

namespace {

int64_t nowMillis() noexcept {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How often a stop request is looked at.
constexpr int64_t stopPollMillis = 100;

}  // namespace

ProgramRun::ProgramRun(Ref<Arguments> args) : args_(std::move(args)) {}

void ProgramRun::setVariable(const char* name, const char* value) {
    variables_.emplace_back(name, value);
}

Ref<String> ProgramRun::outputText() const { return String::fromUtf8(outputBytes); }

Ref<String> ProgramRun::errorText() const { return String::fromUtf8(errorBytes); }

void ProgramRun::run() {
    VX_FRAME();
    if (!args_) Failures::nullReference("args");
    auto launch = Detail::ChildLaunch::program(*args_);
    launch.setDirectory(directory);
    launch.useEnvironment(environment);
    for (const auto& [name, value] : variables_) launch.setVariable(name.c_str(), value.c_str());
    if (search == ProgramSearch::Where::AtTrustedPlaces) launch.findAtTrustedPlaces();
    launch.readNothing();
    launch.limitFileSize(maxFileBytes);
    if (mergeStandardError) launch.mergeErrorIntoOutput();
    if (discardStandardError) launch.discardError();
    bool bounded = timeoutMillis > 0;
    // A run that may be stopped early runs under an intermediate process of its own, which ends
    // everything the command started, also what left its group.
    const bool supervised = bounded || maxOutputBytes > 0 || stopRequested;
    if (supervised) launch.startNewProcessGroup();
    std::optional<WriteSandbox> sandbox;
    if (!writableFolders.empty() || !writableEntries.empty()) {
        sandbox.emplace(writableFolders, confinement ? WriteSandbox::Scope::FilesSignalsAndSockets : WriteSandbox::Scope::Files,
                        writableEntries);
        if (sandbox->descriptor() >= 0) launch.restrictWrites(sandbox->descriptor());
    }
    if (confinement) launch.confine(*confinement);
    launch.prepare();
    const pid_t idePid = getpid();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) raiseNative("Failed to execute command", "in Vx_Lang_ProgramRun_run_0");
    const bool separateError = captureStandardError && !mergeStandardError && !discardStandardError;
    int errFds[2] = {-1, -1};
    if (separateError && pipe2(errFds, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        raiseNative("Failed to execute command", "in Vx_Lang_ProgramRun_run_0");
    }
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {fds[0], fds[1], errFds[0], errFds[1]})
            if (fd >= 0) ::close(fd);
        raiseNative("Failed to execute command", "in Vx_Lang_ProgramRun_run_0");
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (fds[1] == STDOUT_FILENO)
            fcntl(STDOUT_FILENO, F_SETFD, 0);
        else
            dup2(fds[1], STDOUT_FILENO);
        if (separateError) {
            ::close(errFds[0]);
            if (errFds[1] == STDERR_FILENO)
                fcntl(STDERR_FILENO, F_SETFD, 0);
            else
                dup2(errFds[1], STDERR_FILENO);
        }
        if (supervised) Detail::superviseInChild(launch, idePid);
        launch.execInChild();
    }
    ::close(fds[1]);
    if (separateError) ::close(errFds[1]);
    int64_t deadline = bounded ? nowMillis() + timeoutMillis : 0;
    bool terminated = false;
    // The terminate signal now, the kill signal after the grace.
    // Only the intermediate is signalled: it ends the command's group and what it left. It
    // takes the grace itself, so the IDE allows it twice that before it steps in.
    auto stopGroup = [&] {
        terminated = true;
        bounded = true;
        kill(pid, SIGTERM);
        deadline = nowMillis() + 2 * Detail::supervisorGraceMillis;
    };
    char chunk[65536];
    // Both pipes are read until both close, so a program that fills one while the other waits
    // never blocks.
    struct pollfd watch[2] = {{fds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
    std::string* sinks[2] = {&outputBytes, &errorBytes};
    int openPipes = separateError ? 2 : 1;
    while (openPipes > 0) {
        int wait = -1;
        if (bounded) {
            int64_t left = deadline - nowMillis();
            if (left <= 0) {
                if (terminated) {
                    // Still open after the grace: the intermediate did not end.
                    kill(pid, SIGKILL);
                    break;
                }
                timedOut = true;
                stopGroup();
                continue;
            }
            wait = static_cast<int>(left);
        }
        if (stopRequested && !terminated) {
            if (stopRequested()) {
                stopped = true;
                stopGroup();
                continue;
            }
            if (wait < 0 || wait > stopPollMillis) wait = static_cast<int>(stopPollMillis);
        }
        int ready = poll(watch, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        for (int i = 0; i < 2; i++) {
            if (watch[i].fd < 0 || watch[i].revents == 0) continue;
            ssize_t n = ::read(watch[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                std::string& sink = *sinks[i];
                size_t take = static_cast<size_t>(n);
                if (maxOutputBytes > 0) {
                    size_t room = sink.size() < static_cast<size_t>(maxOutputBytes)
                                      ? static_cast<size_t>(maxOutputBytes) - sink.size()
                                      : 0;
                    if (take > room) {
                        take = room;
                        if (!terminated) {
                            outputCapped = true;
                            stopGroup();
                        }
                    }
                }
                sink.append(chunk, take);
            } else if (n == 0 || errno != EINTR) {
                // A negative descriptor is skipped by poll: this pipe is done.
                ::close(watch[i].fd);
                watch[i].fd = -1;
                openPipes--;
            }
        }
    }
    for (const struct pollfd& w : watch)
        if (w.fd >= 0) ::close(w.fd);
    if (terminated) {
        // The pipe closed, but the leader may linger: it gets the kill signal after the grace.
        int status = 0;
        int64_t end = nowMillis() + 2 * Detail::supervisorGraceMillis;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (nowMillis() >= end) {
                kill(pid, SIGKILL);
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
