// vxconfine: the first program a child runs when it must not change some folders. The process
// that forks a command holds the IDE's memory and is not dumpable, and the kernel keeps the
// /proc files that map a new user namespace from any process that is not dumpable (they belong
// to root then). A fresh program is dumpable again and holds nothing of the IDE, so this one makes
// the namespaces in its place and then becomes the command:
//
//     vxconfine probe
//     vxconfine run RULESET FOLDER NFOLDERS READONLY... NPROGRAMS PROGRAM... -- ARG...
//
// "probe" answers 0 when this kernel lets the user make such namespaces (it binds / read-only in
// them and ends), 1 when it does not. "run" enters a user namespace and a mount namespace of its
// own, binds each READONLY folder (a real path) onto itself read-only, enters FOLDER (none when
// empty), applies the Landlock ruleset whose descriptor is RULESET (none when "-"), and then
// executes the first of the PROGRAM paths that the kernel takes with the arguments ARG... (the
// first one is the program's own name) and the environment it was given itself. What it cannot
// do ends it before the command runs: status 126 for the namespaces and Landlock, 127 for the
// folder and the program, each with a line on standard error, as the child would have said it.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace {

void say(const std::string& text) {
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

bool writeWhole(const char* path, std::string_view text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    return written == static_cast<ssize_t>(text.size());
}

// A user namespace in which the process holds only its own user and group, and a mount namespace
// of that namespace whose mounts no longer pass changes back, in which each folder is bound onto
// itself and made read-only. The bind keeps the flags of the mount it lies on (a namespace of less
// privilege may not drop nosuid, nodev or noexec).
bool enterReadOnlyBinds(const std::vector<std::string>& folders) {
    const std::string uidMap = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n";
    const std::string gidMap = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n";
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!writeWhole("/proc/self/setgroups", "deny") || !writeWhole("/proc/self/uid_map", uidMap) ||
        !writeWhole("/proc/self/gid_map", gidMap))
        return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    for (const std::string& folder : folders) {
        struct statvfs lying {};
        if (statvfs(folder.c_str(), &lying) != 0) return false;
        unsigned long kept = 0;
        const std::pair<unsigned long, unsigned long> flags[] = {
            {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
            {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
        for (const auto& [statFlag, mountFlag] : flags)
            if (lying.f_flag & statFlag) kept |= mountFlag;
        if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
        if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | kept, nullptr) != 0) return false;
    }
    return true;
}

// A count argument: digits only, and no more than the arguments left.
bool readCount(const char* text, int left, int& count) {
    if (!*text) return false;
    long value = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9' || value > left) return false;
        value = value * 10 + (*c - '0');
    }
    if (value > left) return false;
    count = static_cast<int>(value);
    return true;
}

[[noreturn]] void usage() {
    say("usage: vxconfine probe | run RULESET FOLDER NFOLDERS READONLY... NPROGRAMS PROGRAM... -- ARG...\n");
    _exit(126);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "probe") == 0) return enterReadOnlyBinds({"/"}) ? 0 : 1;
    if (argc < 7 || std::strcmp(argv[1], "run") != 0) usage();
    const char* rulesetText = argv[2];
    const std::string folder = argv[3];
    int at = 4, count = 0;
    // The folders, then the programs: each list is its length and its entries.
    auto list = [&](std::vector<std::string>& into) {
        if (at >= argc) return false;
        const char* length = argv[at];
        at++;
        if (!readCount(length, argc - at, count)) return false;
        into.assign(argv + at, argv + at + count);
        at += count;
        return true;
    };
    std::vector<std::string> readOnly, programs;
    if (!list(readOnly) || !list(programs)) usage();
    if (at >= argc || std::strcmp(argv[at], "--") != 0 || at + 1 >= argc) usage();
    at++;
    char** args = argv + at;
    int ruleset = -1;
    if (std::strcmp(rulesetText, "-") != 0) {
        char* end = nullptr;
        long value = std::strtol(rulesetText, &end, 10);
        if (!*rulesetText || *end || value < 0 || value > 1 << 20) usage();
        ruleset = static_cast<int>(value);
    }

    if (!enterReadOnlyBinds(readOnly)) {
        say("cannot make the protected folders read-only for the program; it is not run\n");
        _exit(126);
    }
    // Entered after the binds, so that a folder among them is entered read-only as well.
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        int reason = errno;
        std::string text = "cannot enter the folder \"" + folder + "\"";
        for (int known : {ENOENT, ENOTDIR, EACCES, ELOOP, ENAMETOOLONG, EIO})
            if (known == reason) text += std::string(": ") + std::strerror(reason);
        say(text + "\n");
        _exit(127);
    }
    // After the binds: a process under Landlock may not mount, and the command may not unmount.
    if (ruleset >= 0) {
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
            say("cannot confine the program's writes; it is not run\n");
            _exit(126);
        }
        close(ruleset);
    }
    for (const std::string& program : programs) execve(program.c_str(), args, environ);
    _exit(127);
}
