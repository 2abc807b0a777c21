#include "foundation/process/ChildLaunch.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/process/Environment.h"
#include "foundation/process/ProgramSearch.h"

namespace Vx::Lang::Detail {

VX_FILE_CLASS("Vx.Lang.Process")

namespace {

// The build's kernel headers may not name it yet.
constexpr unsigned closeRangeCloexec = 1U << 2;
constexpr unsigned memfdNoExecSeal = 0x0008U;

std::string textOf(const Ref<String>& text, const char* what) {
    if (!text) Failures::nullReference(what);
    return text->toStdString();
}

}  // namespace

ChildLaunch ChildLaunch::shell(const Ref<String>& command) {
    ChildLaunch launch;
    launch.args_ = {"sh", "-c", textOf(command, "command")};
    launch.programs_ = {"/bin/sh"};
    launch.env_ = Environment::snapshot();
    return launch;
}

ChildLaunch ChildLaunch::program(const Array<Ref<String>>& args) {
    ChildLaunch launch;
    for (const Ref<String>& arg : args) launch.args_.push_back(textOf(arg, "argument"));
    if (launch.args_.empty() || launch.args_[0].empty()) VX_FAIL("Process: no program to run");
    launch.env_ = Environment::snapshot();
    const std::string& name = launch.args_[0];
    if (name.find('/') != std::string::npos)
        launch.programs_ = {name};
    else
        launch.programs_ = ProgramSearch::candidates(name, launch.pathOfChild());
    return launch;
}

std::string ChildLaunch::pathOfChild() const {
    for (const std::string& entry : env_)
        if (entry.compare(0, 5, "PATH=") == 0) return entry.substr(5);
    return "/bin:/usr/bin";
}

void ChildLaunch::findAtTrustedPlaces() {
    const std::string path = pathOfChild();
    const std::string& name = args_[0];
    std::string trusted;
    if (name.find('/') == std::string::npos) {
        ProgramSearch::Result found = ProgramSearch::find(name, path, hasDir_ ? dir_ : std::string());
        if (!found.refusal.empty())
            VX_FAIL(String::fromUtf8("the program \"" + name + "\" was not run: " + found.refusal));
        programs_.clear();
        if (!found.program.empty()) programs_.push_back(found.program);
        trusted = found.searchPath;
    } else {
        trusted = ProgramSearch::trustedPath(path);
    }
    // An empty PATH would stand for the child's folder; this one finds nothing.
    setVariable("PATH", trusted.empty() ? "/dev/null" : trusted.c_str());
}

void ChildLaunch::setDirectory(const Ref<String>& dir) {
    hasDir_ = dir && !dir->isEmpty();
    if (hasDir_) dir_ = dir->toStdString();
}

void ChildLaunch::setVariable(const char* name, const char* value) {
    size_t length = std::strlen(name);
    std::erase_if(env_, [&](const std::string& entry) {
        return entry.size() > length && entry.compare(0, length, name) == 0 && entry[length] == '=';
    });
    env_.push_back(std::string(name) + "=" + value);
}

void ChildLaunch::useEnvironment(ChildEnvironment environment) {
    if (environment == ChildEnvironment::Whole) return;
    const bool session = environment == ChildEnvironment::Confined;
    std::erase_if(env_, [session](const std::string& entry) {
        std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        return Environment::isSecretName(name) || (session && Environment::isSessionName(name));
    });
}

void ChildLaunch::raiseStackLimit(int64_t bytes) {
    struct rlimit current {};
    if (bytes <= 0 || getrlimit(RLIMIT_STACK, &current) != 0) return;
    rlim_t wanted = static_cast<rlim_t>(bytes);
    if (current.rlim_cur == RLIM_INFINITY || current.rlim_cur >= wanted) return;
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max < wanted) wanted = current.rlim_max;
    stack_ = current;
    stack_.rlim_cur = wanted;
    setStack_ = true;
}

void ChildLaunch::limitFileSize(int64_t bytes) {
    if (bytes <= 0) return;
    struct rlimit current {};
    if (getrlimit(RLIMIT_FSIZE, &current) != 0) return;
    rlim_t wanted = static_cast<rlim_t>(bytes);
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max < wanted) wanted = current.rlim_max;
    fileSize_.rlim_cur = wanted;
    fileSize_.rlim_max = wanted;
    setFileSize_ = true;
}

void ChildLaunch::prepare() {
    argv_.clear();
    envp_.clear();
    for (std::string& arg : args_) argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    for (std::string& entry : env_) envp_.push_back(entry.data());
    envp_.push_back(nullptr);
    helperArgs_.clear();
    helperArgv_.clear();
    struct rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0)
        descriptorLimit_ = files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 65536 ? 65536 : static_cast<int>(files.rlim_cur);
    if (confined_) {
        // The helper takes over from the folder on: the namespaces, the folder, Landlock and the
        // exec. The plan reaches it in a memory file the child writes, never on its argument
        // vector, whose bound a home folder of many entries would pass: each list is its length
        // and its entries, every field ended by a NUL.
        helper_ = Vx::Lang::Confinement::helperDescriptor();
        planBytes_.clear();
        auto field = [&](const std::string& text) {
            planBytes_ += text;
            planBytes_ += '\0';
        };
        for (const std::vector<std::string>* list : {&plan_.readOnly, &plan_.hidden, &plan_.pinned, &plan_.writable,
                                                     &plan_.privateFolders, &plan_.carried, &programs_}) {
            field(std::to_string(list->size()));
            for (const std::string& entry : *list) field(entry);
        }
        field(plan_.ownDevices ? "devices" : "");
        // The plan's descriptor number is written into its place in the child.
        helperArgs_ = {"vxconfine", "run", ruleset_ >= 0 ? std::to_string(ruleset_) : "-", hasDir_ ? dir_ : "",
                       std::string(12, '\0'), "--"};
        helperArgs_.insert(helperArgs_.end(), args_.begin(), args_.end());
        for (std::string& arg : helperArgs_) helperArgv_.push_back(arg.data());
        helperArgv_.push_back(nullptr);
        helperMissing_ = "cannot confine the program: " +
                         Vx::Lang::Confinement::describe(Vx::Lang::Confinement::Support::Missing) + "; it is not run\n";
        // Why a helper that is there did not start, by errno: the cause, never "missing".
        helperFailures_.clear();
        for (int reason : {E2BIG, ENOMEM, EMFILE, ENFILE, EAGAIN, EACCES, EPERM})
            helperFailures_.emplace_back(reason, std::string("cannot confine the program: the helper could not be started (") +
                                                     std::strerror(reason) +
                                                     (reason == E2BIG ? ": the command's arguments are too long" : "") +
                                                     "); it is not run\n");
        helperFailures_.emplace_back(0, "cannot confine the program: the helper could not be started; it is not run\n");
    }
    dirFailures_.clear();
    if (hasDir_) {
        std::string lead = "cannot enter the folder \"" + dir_ + "\"";
        for (int reason : {ENOENT, ENOTDIR, EACCES, ELOOP, ENAMETOOLONG, EIO})
            dirFailures_.emplace_back(reason, lead + ": " + std::strerror(reason) + "\n");
        dirFailures_.emplace_back(0, lead + "\n");
    }
}

void ChildLaunch::execInChild() const noexcept {
    // A handler the parent installed, or an ignored signal, must not reach the program: exec
    // keeps ignored signals ignored and the blocked mask blocked.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; signal++)
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &action, nullptr);
    if (newSession_) {
        setsid();
    } else if (newGroup_) {
        setpgid(0, 0);
        if (takeTerminal_) {
            // Asked from the background of the terminal's session: blocked, the terminal's stop
            // signal lets the call through instead of stopping the child (the mask is emptied
            // below).
            sigset_t output;
            sigemptyset(&output);
            sigaddset(&output, SIGTTOU);
            sigprocmask(SIG_BLOCK, &output, nullptr);
            tcsetpgrp(STDIN_FILENO, getpid());
        }
    }
    if (nullInput_) {
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0 && null != STDIN_FILENO) {
            dup2(null, STDIN_FILENO);
            close(null);
        }
    }
    if (mergeError_) {
        dup2(STDOUT_FILENO, STDERR_FILENO);
    } else if (discardError_) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && null != STDERR_FILENO) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    if (setStack_) setrlimit(RLIMIT_STACK, &stack_);
    if (setFileSize_) setrlimit(RLIMIT_FSIZE, &fileSize_);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Every descriptor above 2 closes at the exec; what the launch itself needs is opened again
    // below.
    if (syscall(SYS_close_range, 3U, ~0U, closeRangeCloexec) != 0)
        for (int fd = 3; fd < descriptorLimit_; fd++) fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (confined_) {
        // Dumpable again after this exec, and holding nothing of this process, the helper may
        // map the user namespace that this process may not (its /proc files belong to root); it
        // enters the folder and Landlock after the namespaces, and then executes the program.
        if (ruleset_ >= 0) fcntl(ruleset_, F_SETFD, 0);
        if (helper_ < 0) {
            ssize_t ignored = write(STDERR_FILENO, helperMissing_.data(), helperMissing_.size());
            (void)ignored;
            _exit(126);
        }
        // The plan, in a memory file that only this child and the helper hold.
        // Data, never executed: a system that forbids executable memory files takes it sealed so.
        int plan = static_cast<int>(syscall(SYS_memfd_create, "vxconfine-plan", memfdNoExecSeal));
        if (plan < 0 && errno == EINVAL) plan = static_cast<int>(syscall(SYS_memfd_create, "vxconfine-plan", 0U));
        bool written = plan >= 0;
        for (size_t at = 0; written && at < planBytes_.size();) {
            ssize_t put = write(plan, planBytes_.data() + at, planBytes_.size() - at);
            if (put < 0 && errno == EINTR) continue;
            written = put > 0;
            if (written) at += static_cast<size_t>(put);
        }
        if (written) {
            // The number into its place, without allocating: digits backwards, then moved up.
            char* text = helperArgv_[4];
            char digits[12];
            int n = 0;
            for (unsigned value = static_cast<unsigned>(plan); n == 0 || value > 0; value /= 10)
                digits[n++] = static_cast<char>('0' + value % 10);
            for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
            text[n] = '\0';
            syscall(SYS_execveat, helper_, "", helperArgv_.data(), envp_.data(), AT_EMPTY_PATH);
        }
        const int reason = errno;
        const std::string* text = &helperFailures_.back().second;
        for (const auto& [code, message] : helperFailures_)
            if (code == reason) text = &message;
        ssize_t ignored = write(STDERR_FILENO, text->data(), text->size());
        (void)ignored;
        _exit(126);
    }
    if (hasDir_ && chdir(dir_.c_str()) != 0) {
        int reason = errno;
        const std::string* text = dirFailures_.empty() ? nullptr : &dirFailures_.back().second;
        for (const auto& [code, message] : dirFailures_)
            if (code == reason) text = &message;
        if (text) {
            ssize_t ignored = write(STDERR_FILENO, text->data(), text->size());
            (void)ignored;
        }
        _exit(127);
    }
    if (ruleset_ >= 0 && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                          syscall(SYS_landlock_restrict_self, ruleset_, 0) != 0)) {
        static const char refused[] = "cannot confine the program's writes; it is not run\n";
        ssize_t ignored = write(STDERR_FILENO, refused, sizeof refused - 1);
        (void)ignored;
        _exit(126);
    }
    for (const std::string& path : programs_) execve(path.c_str(), argv_.data(), envp_.data());
    _exit(127);
}

int shellStatus(int waitStatus) noexcept {
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return WEXITSTATUS(waitStatus);
}

int waitForExit(pid_t pid) noexcept {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return shellStatus(status);
}

namespace {

void* waitInBackground(void* raw) {
    waitForExit(static_cast<pid_t>(reinterpret_cast<intptr_t>(raw)));
    return nullptr;
}

}  // namespace

void reapWhenEnded(pid_t pid) noexcept {
    if (pid <= 0) return;
    int status = 0;
    // Reaped now, or not a child of this process to wait for.
    if (waitpid(pid, &status, WNOHANG) != 0) return;
    // A thread that only waits needs little stack, and takes no signal meant for the program:
    // it starts with every signal blocked.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t waiter;
    int rc = pthread_create(&waiter, &attributes, &waitInBackground,
                            reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        std::fprintf(stderr, "RunningProcess: no thread to wait for child %d (rc=%d); it stays a zombie when it ends\n",
                     static_cast<int>(pid), rc);
        std::fflush(stderr);
    }
}

}  // namespace Vx::Lang::Detail
