#include "foundation/process/ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/process/ChildLaunch.h"
#include "foundation/process/WriteSandbox.h"

namespace Vx::Lang {

namespace {

int64_t nowMillis() noexcept {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The grace between the terminate and the kill signal.
constexpr int64_t killGraceMillis = 2000;
constexpr unsigned killGraceSeconds = 2;

// ---- the intermediate ----
// Everything below runs in the forked child of a threaded process, which never calls exec
// itself: only async-signal-safe calls, no allocation, no locks.

volatile sig_atomic_t endRequested = 0;
volatile sig_atomic_t graceOver = 0;

void onEndRequest(int) { endRequested = 1; }
void onGraceOver(int) { graceOver = 1; }
void onChildEvent(int) {}

void catchSignal(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The children of this process (a subreaper, so also the orphans of everything below it) from
// /proc/self/task/<tid>/children; how many were put in pids.
int listChildren(pid_t* pids, int most) {
    char path[64] = "/proc/self/task/";
    size_t at = std::strlen(path);
    char digits[16];
    int count = 0;
    for (long tid = static_cast<long>(getpid()); tid > 0 || count == 0; tid /= 10) digits[count++] = static_cast<char>('0' + tid % 10);
    while (count > 0) path[at++] = digits[--count];
    const char tail[] = "/children";
    for (size_t i = 0; i < sizeof tail; i++) path[at++] = tail[i];
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    int found = 0;
    long value = -1;
    for (;;) {
        ssize_t n = ::read(fd, text, sizeof text);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++) {
            if (text[i] >= '0' && text[i] <= '9') {
                value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
            } else if (value >= 0) {
                if (found < most) pids[found++] = static_cast<pid_t>(value);
                value = -1;
            }
        }
    }
    if (value >= 0 && found < most) pids[found++] = static_cast<pid_t>(value);
    ::close(fd);
    return found;
}

// Kills and reaps every process left below this one, until none is.
void endDescendants() {
    for (;;) {
        pid_t children[256];
        int count = listChildren(children, 256);
        for (int i = 0; i < count; i++) kill(children[i], SIGKILL);
        int status;
        pid_t reaped = waitpid(-1, &status, WNOHANG);
        if (reaped > 0) continue;
        if (reaped < 0 && errno == EINTR) continue;
        if (reaped < 0) return;  // ECHILD: nothing is left
        // Alive still (an orphan that arrived after the list was read): look again shortly.
        struct timespec pause {0, 2 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// The forked child of a run that may be stopped: it adopts every orphan of the command (a
// subreaper), ends with the IDE, runs the command in a process group of its own and waits.
// A terminate signal (the IDE's time limit, output cap or stop; or the IDE's end) goes to the
// command's group, the kill signal after the grace; once the command has ended, whatever it left
// behind is killed and reaped, and the command's own status is passed back: its exit status,
// or the very signal that ended it.
[[noreturn]] void superviseCommand(const Detail::ChildLaunch& launch, pid_t idePid) noexcept {
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
    // The IDE ended before the death signal was asked for: nobody waits for this run.
    if (getppid() != idePid) _exit(127);
    // No terminal for anything the command starts.
    setsid();
    sigset_t events, waiting;
    sigemptyset(&events);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGALRM}) sigaddset(&events, signal);
    sigprocmask(SIG_BLOCK, &events, &waiting);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGALRM}) sigdelset(&waiting, signal);
    catchSignal(SIGTERM, onEndRequest);
    catchSignal(SIGINT, onEndRequest);
    catchSignal(SIGHUP, onEndRequest);
    catchSignal(SIGALRM, onGraceOver);
    catchSignal(SIGCHLD, onChildEvent);
    pid_t command = fork();
    if (command == 0) launch.execInChild();
    if (command < 0) _exit(127);
    setpgid(command, command);
    int status = 127 << 8;
    bool forwarded = false, killed = false;
    for (;;) {
        pid_t done = waitpid(command, &status, WNOHANG);
        if (done == command) break;
        if (done < 0 && errno != EINTR) {
            status = 127 << 8;
            break;
        }
        if (endRequested && !forwarded) {
            forwarded = true;
            kill(-command, SIGTERM);
            alarm(killGraceSeconds);
        }
        if (graceOver && !killed) {
            killed = true;
            kill(-command, SIGKILL);
        }
        if (done == 0) sigsuspend(&waiting);
    }
    kill(-command, SIGKILL);
    endDescendants();
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        struct rlimit noCore {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        catchSignal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        kill(getpid(), signal);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}
// How often a stop request is looked at.
constexpr int64_t stopPollMillis = 100;

}  // namespace

ProgramRun::ProgramRun(Ref<Arguments> args) : args_(std::move(args)) {}

void ProgramRun::setVariable(const char* name, const char* value) {
    variables_.emplace_back(name, value);
}

bool ProgramRun::readOnlyFoldersWork() noexcept { return Detail::ChildLaunch::readOnlyBindsWork(); }

std::string ProgramRun::readOnlyFoldersHelper() { return Detail::ChildLaunch::confinementHelper(); }

Ref<String> ProgramRun::outputText() const { return String::fromUtf8(outputBytes); }

Ref<String> ProgramRun::errorText() const { return String::fromUtf8(errorBytes); }

void ProgramRun::run() {
    VX_FRAME();
    if (!args_) Failures::nullReference("args");
    auto launch = Detail::ChildLaunch::program(*args_);
    launch.setDirectory(directory);
    launch.useEnvironment(environment);
    for (const auto& [name, value] : variables_) launch.setVariable(name.c_str(), value.c_str());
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
    if (!writableFolders.empty()) {
        sandbox.emplace(writableFolders);
        if (sandbox->descriptor() >= 0) launch.restrictWrites(sandbox->descriptor());
    }
    if (!readOnlyFolders.empty()) launch.bindReadOnly(readOnlyFolders);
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
        if (supervised) superviseCommand(launch, idePid);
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
        deadline = nowMillis() + 2 * killGraceMillis;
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
        int64_t end = nowMillis() + 2 * killGraceMillis;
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
