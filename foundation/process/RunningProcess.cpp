#include "foundation/process/RunningProcess.h"

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/process/ChildLaunch.h"
#include "foundation/process/Supervisor.h"

namespace Vx::Lang {

namespace {

void makeNonBlocking(int fd) noexcept {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Later children must not hold this end open.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void signalGroup(pid_t pid, int signal) noexcept {
    if (kill(-pid, signal) != 0) kill(pid, signal);
}

void sleepMillis(long millis) noexcept {
    struct timespec pause {0, millis * 1000000L};
    nanosleep(&pause, nullptr);
}

// The child of a terminal launch, in the parent's memory until it execs: the terminal's slave
// side becomes its controlling terminal and its standard streams. With an owner (a forked
// child, not a vforked one), it becomes the intermediate that runs the command below it.
[[noreturn]] __attribute__((noinline)) void becomeTerminalChild(const Detail::ChildLaunch& child, int master,
                                                                int slave, pid_t owner,
                                                                LeftoversEnd leftovers) noexcept {
    ::close(master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) ::close(slave);
    if (owner > 0) Detail::superviseInChild(child, owner, leftovers);
    child.execInChild();
}

[[noreturn]] __attribute__((noinline)) void becomePipeChild(const Detail::ChildLaunch& child, const int pair[2]) noexcept {
    dup2(pair[1], STDIN_FILENO);
    dup2(pair[1], STDOUT_FILENO);
    if (pair[0] > 2) ::close(pair[0]);
    if (pair[1] > 2) ::close(pair[1]);
    child.execInChild();
}

// Children start with vfork: the parent's memory is lent to the child until it execs, so a
// start copies no page tables and the parent's next writes take no copy-on-write fault on
// every page (after a plain fork, the first paint of a large window pays one per page). The
// child only makes system calls on arrays built before. No signal is let in until the child
// has put every disposition back to the default, so no handler of the parent runs in it.
class SignalsHeld {
public:
    SignalsHeld() noexcept {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

}  // namespace

RunningProcess::~RunningProcess() {
    closeDescriptor();
    askToEnd();
}

void RunningProcess::enableBinaryMode() { binaryMode_ = true; }

void RunningProcess::setStackSize(int32_t bytes) { stackLimit_ = bytes; }

void RunningProcess::setVariable(const Ref<String>& name, const Ref<String>& value) {
    if (String::isNullOrEmpty(name)) return;
    variables_.emplace_back(name->toStdString(), value ? value->toStdString() : std::string());
}

void RunningProcess::startNative(const Ref<String>& command, const Ref<String>& dir) {
    VX_FRAME();
    auto child = Detail::ChildLaunch::shell(command);
    child.setDirectory(dir);
    launch(child, "in Vx_Lang_RunningProcess_startNative_0");
}

void RunningProcess::startProgramNative(const Ref<Array<Ref<String>>>& args,
                                        const Ref<String>& dir) {
    VX_FRAME();
    if (!args) Failures::nullReference("args");
    auto child = Detail::ChildLaunch::program(*args);
    child.setDirectory(dir);
    launch(child, "in Vx_Lang_RunningProcess_startProgramNative_0");
}

void RunningProcess::launch(Detail::ChildLaunch& child, const char* routine) {
    pid_t pid;
    int descriptor = -1;
    child.useEnvironment(environment_);
    for (const auto& [name, value] : variables_) child.setVariable(name.c_str(), value.c_str());
    if (!binaryMode_) {
        child.setVariable("TERM", "xterm-256color");
        child.raiseStackLimit(stackLimit_);
        if (supervised_) {
            child.startNewProcessGroup();
            child.takeTerminal();
        }
        child.prepare();
        struct winsize size {};
        size.ws_row = 24;
        size.ws_col = 80;
        int slave = -1;
        if (openpty(&descriptor, &slave, nullptr, nullptr, &size) != 0)
            raiseNative("RunningProcess: openpty failed", routine);
        // Later children must not hold this end open.
        fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        // Line editing erases with the byte the keyboard's Backspace sends, whatever the
        // defaults of the system's terminal driver are.
        struct termios attributes {};
        if (tcgetattr(slave, &attributes) == 0) {
            attributes.c_cc[VERASE] = eraseCharacter;
            tcsetattr(slave, TCSANOW, &attributes);
        }
        {
            SignalsHeld held;
            const pid_t owner = getpid();
            // The intermediate goes on running code of its own: it gets a copy of the memory.
            pid = supervised_ ? fork() : vfork();
            if (pid == 0) becomeTerminalChild(child, descriptor, slave, supervised_ ? owner : 0, leftovers_);
        }
        ::close(slave);
        if (pid < 0) {
            ::close(descriptor);
            raiseNative("RunningProcess: fork failed", routine);
        }
    } else {
        child.startNewProcessGroup();
        child.prepare();
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            raiseNative("RunningProcess: socketpair failed", routine);
        {
            SignalsHeld held;
            pid = vfork();
            if (pid == 0) becomePipeChild(child, pair);
        }
        if (pid < 0) {
            ::close(pair[0]);
            ::close(pair[1]);
            raiseNative("RunningProcess: fork failed", routine);
        }
        // Both sides set the group, so it exists before either goes on.
        setpgid(pid, pid);
        ::close(pair[1]);
        signal(SIGPIPE, SIG_IGN);
        descriptor = pair[0];
    }
    makeNonBlocking(descriptor);
    descriptor_ = descriptor;
    pid_ = pid;
    exited_ = false;
    exitCode_ = 0;
}

Ref<String> RunningProcess::tryReadOutput() {
    flushInput();
    char buffer[1023];
    if (!heldOutput_.empty()) {
        size_t held = takeHeld(buffer, sizeof buffer);
        return String::fromUtf8(buffer, static_cast<uint32_t>(strnlen(buffer, held)));
    }
    if (descriptor_ == -1) return String::empty();
    ssize_t n = ::read(descriptor_, buffer, sizeof buffer);
    if (n > 0)
        return String::fromUtf8(buffer,
                                static_cast<uint32_t>(strnlen(buffer, static_cast<size_t>(n))));
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closeDescriptor();
    return String::empty();
}

Ref<Array<uint8_t>> RunningProcess::tryReadOutputBytes() {
    uint8_t buffer[4096];
    size_t n = tryReadOutputInto(buffer, sizeof buffer);
    auto bytes = make<Array<uint8_t>>(static_cast<uint32_t>(n));
    if (n > 0) std::memcpy(bytes->data(), buffer, n);
    return bytes;
}

size_t RunningProcess::tryReadOutputInto(uint8_t* buffer, size_t capacity) {
    flushInput();
    if (!heldOutput_.empty() && capacity > 0) return takeHeld(reinterpret_cast<char*>(buffer), capacity);
    ssize_t n = descriptor_ == -1 || capacity == 0 ? 0 : ::read(descriptor_, buffer, capacity);
    if (n > 0) return static_cast<size_t>(n);
    if (descriptor_ != -1 && capacity > 0 && (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)))
        closeDescriptor();
    return 0;
}

void RunningProcess::writeInput(const Ref<String>& text) {
    if (descriptor_ == -1 || !text || text->byteLength() == 0) return;
    pendingInput_.append(text->bytes(), static_cast<size_t>(text->byteLength()));
    flushInput();
}

uint32_t RunningProcess::writeInputBytes(const Ref<Array<uint8_t>>& bytes, uint32_t offset,
                                         uint32_t count) {
    if (descriptor_ == -1 || exited_ || !bytes) return 0;
    if (static_cast<uint64_t>(offset) + count > bytes->length()) return 0;
    flushInput();
    if (descriptor_ == -1 || pendingStart_ < pendingInput_.size() || count == 0) return 0;
    ssize_t n = ::write(descriptor_, bytes->data() + offset, count);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

ssize_t RunningProcess::flushInput() noexcept {
    ssize_t wrote = 0;
    while (descriptor_ != -1 && pendingStart_ < pendingInput_.size()) {
        ssize_t n = ::write(descriptor_, pendingInput_.data() + pendingStart_,
                            pendingInput_.size() - pendingStart_);
        if (n > 0) {
            pendingStart_ += static_cast<size_t>(n);
            wrote += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return wrote;
        } else {
            // The child's input is gone; what is queued can never be delivered.
            pendingStart_ = pendingInput_.size();
            wrote = -1;
        }
    }
    pendingInput_.clear();
    pendingStart_ = 0;
    return wrote;
}

bool RunningProcess::waitForOutput(int32_t millis) {
    if (!heldOutput_.empty()) return true;
    if (descriptor_ == -1) return false;
    struct pollfd p {descriptor_, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, millis);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

bool RunningProcess::isAlive() {
    flushInput();
    if (pid_ > 0 && !exited_) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == 0) return true;
        if (r == pid_) recordExit(status);
    }
    if (!heldOutput_.empty()) return true;
    if (descriptor_ != -1) {
        struct pollfd p {descriptor_, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            if (p.revents & POLLIN) return true;
            // A terminal can report the hang-up of a child that has ended before it has handed
            // over the child's last output (a busy machine); a read waits for that output, and
            // what it gives is held for the next reads.
            if (!(p.revents & POLLNVAL) && holdLeftover()) return true;
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) closeDescriptor();
        }
    }
    return false;
}

bool RunningProcess::holdLeftover() {
    char buffer[4096];
    bool any = false;
    for (;;) {
        ssize_t n = ::read(descriptor_, buffer, sizeof buffer);
        if (n <= 0) break;
        heldOutput_.append(buffer, static_cast<size_t>(n));
        any = true;
    }
    return any;
}

size_t RunningProcess::takeHeld(char* buffer, size_t capacity) noexcept {
    size_t n = std::min(capacity, heldOutput_.size());
    std::memcpy(buffer, heldOutput_.data(), n);
    heldOutput_.erase(0, n);
    return n;
}

void RunningProcess::recordExit(int status) noexcept {
    exited_ = true;
    exitCode_ = WIFSIGNALED(status) ? -1 : WEXITSTATUS(status);
}

bool RunningProcess::isRawMode() const {
    struct termios attributes {};
    if (descriptor_ == -1 || tcgetattr(descriptor_, &attributes) != 0) return false;
    return (attributes.c_lflag & (ICANON | ECHO)) == 0;
}

void RunningProcess::setReportedSize(int32_t rows, int32_t columns) {
    if (rows < 1 || columns < 1 || descriptor_ == -1) return;
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(descriptor_, TIOCSWINSZ, &size);
    if (pid_ > 0 && !exited_) kill(pid_, SIGWINCH);
}

void RunningProcess::close() {
    closeDescriptor();
    if (pid_ > 0 && !exited_) {
        askToEnd();
        exited_ = true;
    }
}

void RunningProcess::closeDescriptor() noexcept {
    if (descriptor_ == -1) return;
    ::close(descriptor_);
    descriptor_ = -1;
    pendingInput_.clear();
    pendingStart_ = 0;
}

void RunningProcess::askToEnd() noexcept {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    // Nobody asks this object about the child again, so the child must not be left to end as
    // a zombie: it is reaped now when it has ended already, or else when it ends.
    Detail::reapWhenEnded(pid_);
}

void RunningProcess::terminateChild() {
    if (pid_ <= 0 || exited_) return;
    if (supervised_) {
        // Killing the intermediate early would leave what it has not ended yet to live on.
        kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int64_t waited = 0; !ended && waited < 2 * Detail::supervisorGraceMillis; waited += 10) {
            pid_t reaped = waitpid(pid_, &status, WNOHANG);
            ended = reaped == pid_ || (reaped < 0 && errno != EINTR);
            if (!ended) sleepMillis(10);
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        recordExit(status);
        return;
    }
    signalGroup(pid_, SIGTERM);
    bool reaped = false;
    int status = 0;
    // The child and whatever it started in its group get the grace period to finish.
    for (int waited = 0;; waited += 10) {
        if (!reaped && waitpid(pid_, &status, WNOHANG) == pid_) reaped = true;
        if (reaped && kill(-pid_, 0) != 0) break;
        if (waited >= terminateGraceMillis) {
            signalGroup(pid_, SIGKILL);
            if (!reaped)
                while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
            break;
        }
        sleepMillis(10);
    }
    recordExit(status);
}

void RunningProcess::setGlobalWake(int64_t, int32_t) {}

void RunningProcess::shutdownAllNative() {}

void RunningProcess::shutdownAllOnExit() { shutdownAllNative(); }

}  // namespace Vx::Lang
