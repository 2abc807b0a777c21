#include "foundation/process/Supervisor.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vx::Lang::Detail {

namespace {

constexpr unsigned graceSeconds = static_cast<unsigned>(supervisorGraceMillis / 1000);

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

}  // namespace

[[noreturn]] void superviseInChild(const ChildLaunch& launch, pid_t ownerPid, LeftoversEnd leftovers) noexcept {
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
    // The owner ended before the death signal was asked for: nobody waits for this run.
    if (getppid() != ownerPid) _exit(127);
    // No terminal for anything the command starts; a child that leads the session of its
    // terminal already (the call then fails) keeps it.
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
            alarm(graceSeconds);
        }
        if (graceOver && !killed) {
            killed = true;
            kill(-command, SIGKILL);
        }
        if (done == 0) sigsuspend(&waiting);
    }
    // A stop that came as the command ended still counts: the run was stopped.
    if (leftovers == LeftoversEnd::Always || endRequested) {
        kill(-command, SIGKILL);
        endDescendants();
    }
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

}  // namespace Vx::Lang::Detail
