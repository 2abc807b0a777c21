#include "foundation/process/Confinement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/process/ChildLaunch.h"

namespace Vx::Lang {

namespace {

// The build's kernel headers may not name it yet: a memory file that may be executed.
constexpr unsigned memfdExec = 0x0010U;
// Larger than any build of the helper: what is bigger is no helper.
constexpr off_t mostHelperBytes = 64 << 20;
int64_t probeBound = 0;

std::mutex& helperLock() {
    static std::mutex m;
    return m;
}

bool helperLoaded = false;
int sealedCopy = -1;
Confinement::Support loadState = Confinement::Support::Missing;
// The kernel's answer, and the process it was asked for.
pid_t probedFor = 0;
Confinement::Support probeAnswer = Confinement::Support::Refused;
int execError = 0;
// Why no executable copy could be made, when that is why it cannot run.
std::string copyProblem;
// The file read instead of the one beside the executable (useHelper).
std::string chosenSource;

int64_t confinementClockMillis() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Confinement::Support readHelperCopy() {
    const std::string path = chosenSource.empty() ? Confinement::helperPath() : chosenSource;
    if (path.empty()) return Confinement::Support::Missing;
    // Only a regular file is opened: a named pipe in the helper's place would hold the IDE.
    Vx::IO::ConfinedFolder::Descriptor opened;
    if (int error = Vx::IO::ConfinedFolder::openFileAnywhere(path, opened))
        return error == ENOENT || error == ENOTDIR ? Confinement::Support::Missing : Confinement::Support::NotExecutable;
    int file = opened.release();
    struct stat st {};
    if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0 || st.st_size > mostHelperBytes) {
        ::close(file);
        return Confinement::Support::NotExecutable;
    }
    int copy = static_cast<int>(syscall(SYS_memfd_create, "vxconfine", MFD_CLOEXEC | MFD_ALLOW_SEALING | memfdExec));
    if (copy < 0 && errno == EINVAL) copy = static_cast<int>(syscall(SYS_memfd_create, "vxconfine", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (copy < 0) {
        // A kernel told to make every memory file non-executable refuses the one asked for.
        copyProblem = errno == EACCES ? "this system forbids executable memory files (the setting vm.memfd_noexec is 2), "
                                        "and the IDE runs the helper only from a sealed copy in one; set it to 0 or 1"
                                      : std::string("no memory file for its sealed copy can be made (") +
                                            std::strerror(errno) + ")";
        ::close(file);
        return Confinement::Support::CannotRun;
    }
    char chunk[65536];
    bool whole = true;
    for (;;) {
        ssize_t n = ::read(file, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) whole = false;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            ssize_t put = ::write(copy, chunk + at, static_cast<size_t>(n - at));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                whole = false;
                break;
            }
            at += put;
        }
        if (!whole) break;
    }
    ::close(file);
    char start[2] = {};
    if (whole && pread(copy, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start) && start[0] == '#' &&
        start[1] == '!') {
        ::close(copy);
        return Confinement::Support::Script;
    }
    // Sealed: neither this process nor anything it starts can change the copy.
    if (!whole || fchmod(copy, 0555) != 0 ||
        fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(copy);
        return Confinement::Support::CannotRun;
    }
    sealedCopy = copy;
    return Confinement::Support::Ready;
}

void loadHelperOnce() {
    if (helperLoaded) return;
    helperLoaded = true;
    loadState = readHelperCopy();
}

// Runs the copy's probe: Ready, Refused, or CannotRun with execError set.
Confinement::Support probeKernel() {
    std::string name = "vxconfine", word = "probe";
    char* argv[] = {name.data(), word.data(), nullptr};
    char* envp[] = {nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return Confinement::Support::Refused;
    pid_t child = fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return Confinement::Support::Refused;
    }
    if (child == 0) {
        syscall(SYS_execveat, sealedCopy, "", argv, envp, AT_EMPTY_PATH);
        int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    ::close(report[1]);
    const int64_t end = confinementClockMillis() + (probeBound > 0 ? probeBound : Confinement::probeMillis);
    int error = 0;
    ssize_t got = 0;
    // The report ends at the exec (or says why it failed); a copy of its write end that a
    // process forked meanwhile keeps open must not hold the wait past the bound.
    for (;;) {
        const int64_t left = end - confinementClockMillis();
        struct pollfd ready {report[0], POLLIN, 0};
        int r = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) {
            do got = ::read(report[0], &error, sizeof error);
            while (got < 0 && errno == EINTR);
        }
        break;
    }
    ::close(report[0]);
    int status = 0;
    pid_t done;
    while ((done = waitpid(child, &status, WNOHANG)) == 0) {
        if (confinementClockMillis() >= end) {
            kill(child, SIGKILL);
            Detail::waitForExit(child);
            return Confinement::Support::TimedOut;
        }
        struct timespec pause {0, 5 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    if (got == static_cast<ssize_t>(sizeof error)) {
        execError = error;
        return Confinement::Support::CannotRun;
    }
    return done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Confinement::Support::Ready
                                                                           : Confinement::Support::Refused;
}

}  // namespace

namespace {

std::string folderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : file.substr(0, slash);
}

// The folder of the running program, read once: a build that replaces the program on disk
// leaves /proc/self/exe naming "... (deleted)", and the folder must stay the IDE's own after.
const std::string& runningProgramFolder() {
    static const std::string folder = [] {
        char* real = realpath("/proc/self/exe", nullptr);
        if (real) {
            std::string executable(real);
            std::free(real);
            return folderOf(executable);
        }
        char link[4096];
        ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
        if (n <= 0) return std::string();
        std::string executable(link, static_cast<size_t>(n));
        const std::string gone = " (deleted)";
        if (executable.size() > gone.size() && executable.compare(executable.size() - gone.size(), gone.size(), gone) == 0)
            executable.resize(executable.size() - gone.size());
        return folderOf(executable);
    }();
    return folder;
}

}  // namespace

std::string Confinement::programFolder() {
    // A helper chosen in place of the one beside the executable stands for its folder too.
    if (chosenSource.empty()) return runningProgramFolder();
    char* real = realpath(chosenSource.c_str(), nullptr);
    if (!real) return {};
    std::string helper(real);
    std::free(real);
    return folderOf(helper);
}

std::string Confinement::helperPath() {
    std::string folder = programFolder();
    if (folder.empty()) return {};
    return (folder == "/" ? folder : folder + "/") + "vxconfine";
}

void Confinement::loadHelper() noexcept {
    try {
        std::lock_guard<std::mutex> guard(helperLock());
        loadHelperOnce();
    } catch (...) {
    }
}

int Confinement::helperDescriptor() noexcept {
    loadHelper();
    return sealedCopy;
}

Confinement::Support Confinement::support() noexcept {
    try {
        std::lock_guard<std::mutex> guard(helperLock());
        loadHelperOnce();
        if (loadState != Support::Ready) return loadState;
        if (probedFor != getpid()) {
            probeAnswer = probeKernel();
            // An answer that never came is no answer: the next call asks again.
            probedFor = probeAnswer == Support::TimedOut ? 0 : getpid();
        }
        return probeAnswer;
    } catch (...) {
        return Support::Refused;
    }
}

void Confinement::useHelper(const std::string& path) noexcept {
    try {
        std::lock_guard<std::mutex> guard(helperLock());
        if (sealedCopy >= 0) ::close(sealedCopy);
        sealedCopy = -1;
        chosenSource = path;
        probedFor = 0;
        execError = 0;
        copyProblem.clear();
        helperLoaded = false;
        loadHelperOnce();
    } catch (...) {
    }
}

void Confinement::boundProbe(int64_t millis) noexcept {
    std::lock_guard<std::mutex> guard(helperLock());
    probeBound = millis;
}

namespace {

// A setting of the kernel as /proc/sys shows it ("" when it has none).
std::string kernelSetting(const char* path) {
    int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    char text[64] = {};
    ssize_t n = ::read(file, text, sizeof text - 1);
    ::close(file);
    std::string value(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return value;
}

// Why the system refuses the namespaces, where it is a setting the user can change; the cause
// comes first, so that a short view of the refusal shows it.
std::string refusalCause() {
    if (kernelSetting("/proc/sys/user/max_user_namespaces") == "0")
        return "user namespaces are turned off (the setting user.max_user_namespaces is 0; raise it, for instance with "
               "'sysctl user.max_user_namespaces=15000'), so ";
    if (geteuid() != 0 && kernelSetting("/proc/sys/kernel/apparmor_restrict_unprivileged_userns") == "1")
        return "AppArmor bars unprivileged user namespaces (kernel.apparmor_restrict_unprivileged_userns is 1; set it "
               "to 0, or give the IDE an AppArmor profile that allows 'userns'), so ";
    if (geteuid() != 0 && kernelSetting("/proc/sys/kernel/unprivileged_userns_clone") == "0")
        return "unprivileged user namespaces are turned off (kernel.unprivileged_userns_clone is 0; set it to 1), so ";
    return {};
}

}  // namespace

std::string Confinement::describe(Support support) {
    const std::string helper = "'" + (chosenSource.empty() ? helperPath() : chosenSource) + "'";
    switch (support) {
    case Support::Ready:
        return "the helper " + helper + " is ready";
    case Support::Missing:
        return "the helper that would set this up is missing: " + helper;
    case Support::NotExecutable:
        return "the helper that would set this up is not an executable program file: " + helper;
    case Support::Script:
        return "the helper that would set this up is a script, which cannot run from the sealed copy the IDE makes "
               "of it (it must be the built program): " + helper;
    case Support::CannotRun:
        if (!copyProblem.empty()) return "the helper that would set this up cannot be run: " + copyProblem + ": " + helper;
        return "the helper that would set this up cannot be run" +
               (execError ? std::string(" (") + std::strerror(execError) + ")" : std::string()) + ": " + helper;
    case Support::TimedOut: {
        const int64_t bound = probeBound > 0 ? probeBound : probeMillis;
        // The cause first: the chat's row of a tool shows the start of a refusal.
        return "the namespace check timed out after " +
               (bound % 1000 == 0 ? std::to_string(bound / 1000) + " s" : std::to_string(bound) + " ms") +
               " (a loaded machine?): whether this system lets the IDE make namespaces of its own is asked again at "
               "the next command";
    }
    case Support::Refused:
        break;
    }
    return refusalCause() + "this system lets the IDE make no user and mount namespace of its own";
}

}  // namespace Vx::Lang
