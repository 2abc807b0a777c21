// vxconfine: the first program an agent's command runs, which shuts the command in namespaces of
// its own and then becomes it. The process that forks a command holds the IDE's memory and is
// not dumpable, and the kernel keeps the /proc files that map a new user namespace from any
// process that is not dumpable (they belong to root then). A fresh program is dumpable again and
// holds nothing of the IDE, so this one makes the namespaces in its place. The IDE never runs it
// from a file an agent could write: it reads the file once at start-up into a sealed memory file
// and executes that copy.
//
//     vxconfine probe
//     vxconfine run RULESET FOLDER PLAN -- ARG...
//
// PLAN is the number of a descriptor this program is given (a memory file) that holds the lists
// READONLY, HIDDEN, PINNED, WRITABLE, PRIVATE, CARRIED and PROGRAM, each as its length and its
// entries, and then "devices" or nothing, every field ended by a NUL: a home folder of many
// entries would pass the bound of an argument vector.
//
// "probe" sets up what "run" sets up, with nothing to bind, and answers 0 when all of it worked,
// 1 when the kernel refused a namespace. "run":
//  1. a mount namespace of its own (root keeps the ids of every file: no user namespace; any
//     other user gets one in which it holds only its own ids), in which every mount is private;
//  2. with "devices", a /dev of the command's own: a read-only tmpfs holding only null, zero,
//     full, random, urandom and tty (bound from the machine's), a ptmx of a devpts instance of
//     its own, a private shm and the fd and standard stream links, granted in the Landlock
//     ruleset as /dev/null is; every other mount then takes nodev, so no disk, partition or
//     memory device opens anywhere, whatever the command's ids and groups are (root and a user
//     in group disk included); what the lists keep inside /dev is carried into it;
//     each PRIVATE folder covered by a fresh empty file system of its own (a private /tmp of at
//     most 1 GiB), into which every path of the lists below that lies in it, and each CARRIED
//     path, is bound back where it lay; then, from the shortest path to the longest: each PINNED
//     folder bound onto itself (a mount point can be neither renamed nor removed, so the folders
//     that lead to a read-only one stay where the IDE looks for them), each READONLY folder or
//     file bound onto itself read-only, each WRITABLE entry of a read-only folder bound onto
//     itself as writable as it was, each HIDDEN path covered (a folder by an empty read-only file
//     system, a file by /dev/null); a READONLY or HIDDEN link is kept where it leads, while a
//     PINNED or WRITABLE path that is a link (or a pinned one that is no folder) ends the run;
//  3. a PID namespace, whose first process (this program's code, which never runs the command)
//     mounts a /proc of its own there, in the namespace of the binds, and waits: the command
//     sees no process outside and, as the namespace's second process, takes every signal as
//     usual; when it ends, the kernel ends whatever it left in the namespace;
//  4. in the command's process, a further user namespace with the ids as they are (for root the
//     whole range, which the first process writes) and a further mount namespace: the mounts of
//     step 2 and the /proc of step 3 pass into a namespace of less privilege and are locked
//     there, so not even root can undo, unmount or make them writable again (mount_setattr
//     included), with Landlock or without;
//  5. still in the command's own process: FOLDER is entered (none when empty), the Landlock
//     ruleset whose descriptor is RULESET (none when "-") is applied, every descriptor above 2 is
//     closed, and the first of the PROGRAM paths that the kernel takes runs with ARG... (the
//     first one is the program's own name) and the environment this program was given.
// What cannot be done ends it before the command runs: status 126 for the confinement, 127 for
// the folder and the program, each with a line on standard error, as the child would have said
// it. A writable entry is bound from a copy of its folder's mount taken before any bind, which
// holds no mount of its own: a bind from the live folder copies through every bind made there
// already, so a folder of many entries would cost the square of their number. The command's status comes back as its exit status, or 128 plus the signal that ended it.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/process/LandlockRights.h"

extern char** environ;

namespace {

void say(const std::string& text) {
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

// A setting of the kernel as /proc/sys shows it ("" when it has none).
std::string kernelSetting(const char* path) {
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    char text[64] = {};
    ssize_t n = read(file, text, sizeof text - 1);
    close(file);
    std::string value(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return value;
}

[[noreturn]] void refuse(const std::string& why) {
    const int reason = errno;
    std::string cause = std::strerror(reason);
    // A plan of many places can reach the kernel's bound on the mounts of one namespace.
    if (reason == ENOSPC)
        cause += ": this system allows no more mounts in one namespace (the setting fs.mount-max is " +
                 kernelSetting("/proc/sys/fs/mount-max") + ")";
    say("cannot confine the program (" + why + ": " + cause + "); it is not run\n");
    _exit(126);
}

bool writeWhole(const std::string& path, std::string_view text) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    return written == static_cast<ssize_t>(text.size());
}

std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

enum class Keep { Pinned, Writable, ReadOnly, Hidden };

struct Place {
    std::string path;
    Keep keep;
    // A writable entry's mount was read-only before anything covered it.
    bool wasReadOnly = false;
};

size_t depth(const std::string& path) { return static_cast<size_t>(std::count(path.begin(), path.end(), '/')); }

bool within(const std::string& inner, const std::string& outer) {
    if (outer == "/") return !inner.empty() && inner[0] == '/';
    return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// The flags of the mount a path lies on that a file system mounted over it must keep: a namespace
// of less privilege may not drop nosuid, nodev or noexec.
unsigned long keptFlags(const std::string& path) {
    struct statvfs lying {};
    if (statvfs(path.c_str(), &lying) != 0) return 0;
    unsigned long kept = 0;
    const std::pair<unsigned long, unsigned long> flags[] = {
        {ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV}, {ST_NOEXEC, MS_NOEXEC}};
    for (const auto& [statFlag, mountFlag] : flags)
        if (lying.f_flag & statFlag) kept |= mountFlag;
    return kept;
}

enum class Access { AsItComes, ReadOnly, Writable };

// A copy of the mounts at `from` (with what lies in them) placed onto `onto`, read-only, writable
// or as it comes. Both are open descriptors and the copy is a descriptor until it is placed, so
// nothing is looked up by name between the check of what lies at a place and its bind (a bind
// by name would follow a link that took the entry's place). Only the copy's own mount changes,
// so it keeps nosuid, nodev and noexec, which a namespace of less privilege may not drop.
bool bindOnto(int from, int onto, Access access) {
    const int copy = open_tree(from, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE | AT_EMPTY_PATH);
    if (copy < 0) return false;
    mount_attr attr{};
    if (access == Access::ReadOnly) attr.attr_set = MOUNT_ATTR_RDONLY;
    if (access == Access::Writable) attr.attr_clr = MOUNT_ATTR_RDONLY;
    const bool done = (access == Access::AsItComes || mount_setattr(copy, "", AT_EMPTY_PATH, &attr, sizeof attr) == 0) &&
                      move_mount(copy, "", onto, "", MOVE_MOUNT_F_EMPTY_PATH | MOVE_MOUNT_T_EMPTY_PATH) == 0;
    close(copy);
    return done;
}

// Makes the folders that lead to the path in a fresh file system, and the path itself as the
// kind of mount point the original needs (a folder, or an empty file).
bool makeMountPoint(const std::string& path, bool folder) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (folder) return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
    int made = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (made < 0) return false;
    close(made);
    return true;
}

struct Carried {
    std::string path;
    int fd;
    bool folder;
};

// What of `kept` (sorted from the shortest path) lies in `folder`, the outermost of each, held
// open before the folder is covered.
std::vector<Carried> holdWithin(const std::string& folder, const std::vector<std::string>& kept) {
    std::vector<Carried> carried;
    for (const std::string& path : kept) {
        if (path == folder || !within(path, folder)) continue;
        // What lies in a path carried already comes with it.
        bool inside = false;
        for (const Carried& outer : carried) inside = inside || within(path, outer.path);
        if (inside) continue;
        int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            refuse("'" + path + "' cannot be kept in a private '" + folder + "'");
        }
        struct stat st {};
        fstat(fd, &st);
        carried.push_back({path, fd, S_ISDIR(st.st_mode)});
    }
    return carried;
}

// Binds what was held back where it lay, in the folder's new file system.
void bindBack(const std::vector<Carried>& carried, const std::string& folder) {
    for (const Carried& one : carried) {
        const std::string source = "/proc/self/fd/" + std::to_string(one.fd);
        if (!makeMountPoint(one.path, one.folder) ||
            mount(source.c_str(), one.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            refuse("'" + one.path + "' cannot be kept in a private '" + folder + "'");
        close(one.fd);
    }
}

std::vector<std::string> byDepth(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return depth(a) != depth(b) ? depth(a) < depth(b) : a < b;
    });
    return paths;
}

// Step 2's private folders: each covered by a fresh file system, and what lies in it bound back
// from the original, which is held open before it is covered.
void makePrivate(const std::vector<std::string>& privateFolders, const std::vector<std::string>& kept) {
    for (const std::string& folder : privateFolders) {
        const std::vector<Carried> carried = holdWithin(folder, kept);
        const unsigned long flags = keptFlags(folder);
        // Bounded, so that a command cannot fill the machine's memory through it.
        if (mount("none", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags, "mode=1777,size=1g") != 0)
            refuse("no private '" + folder + "'");
        bindBack(carried, folder);
    }
}

bool setAttributes(const char* path, uint64_t set, uint64_t clear, bool recursive) {
    mount_attr attr{};
    attr.attr_set = set;
    attr.attr_clr = clear;
    return mount_setattr(AT_FDCWD, path, recursive ? AT_RECURSIVE : 0, &attr, sizeof attr) == 0;
}

// Step 2's /dev of the command's own, and nodev everywhere else.
void makeDevices(const std::vector<std::string>& kept, int ruleset) {
    // The machine's harmless nodes, held before /dev is covered.
    std::vector<std::pair<std::string, int>> nodes;
    for (const char* name : {"null", "zero", "full", "random", "urandom", "tty"}) {
        const std::string path = std::string("/dev/") + name;
        int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) nodes.emplace_back(path, fd);
        else if (fd >= 0) close(fd);
        else if (std::string(name) == "null") refuse("no /dev/null");
    }
    const std::vector<Carried> carried = holdWithin("/dev", kept);
    if (mount("none", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC | keptFlags("/dev"), "mode=0755,size=64k") != 0)
        refuse("no /dev of its own");
    for (const auto& [path, fd] : nodes) {
        if (!makeMountPoint(path, false)) refuse("no '" + path + "' of its own");
        const int onto = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (onto < 0 || !bindOnto(fd, onto, Access::AsItComes)) refuse("no '" + path + "' of its own");
        close(onto);
        close(fd);
    }
    const std::pair<const char*, const char*> links[] = {{"/proc/self/fd", "/dev/fd"},   {"/proc/self/fd/0", "/dev/stdin"},
                                                         {"/proc/self/fd/1", "/dev/stdout"}, {"/proc/self/fd/2", "/dev/stderr"},
                                                         {"pts/ptmx", "/dev/ptmx"}};
    for (const auto& [target, link] : links)
        if (symlink(target, link) != 0) refuse(std::string("no '") + link + "' of its own");
    if (mkdir("/dev/pts", 0755) != 0 || mkdir("/dev/shm", 01777) != 0) refuse("no /dev/pts and /dev/shm of its own");
    // Terminals of its own, none of the session's. Where the kernel mounts no devpts here, the
    // command runs without them (a pty does not open), as it would on a machine without.
    mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=0620");
    // Bounded like a private /tmp.
    if (mount("none", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=1g") != 0) refuse("no /dev/shm of its own");
    bindBack(carried, "/dev");
    if (!setAttributes("/dev", MOUNT_ATTR_RDONLY, 0, false)) refuse("/dev cannot be made read-only");
    // No device node opens on any other mount: another devtmpfs (a chroot's /dev), a node made
    // on a disk. The locking namespace of step 4 takes nodev locked.
    if (!setAttributes("/", MOUNT_ATTR_NODEV, 0, true) || !setAttributes("/dev", 0, MOUNT_ATTR_NODEV, true))
        refuse("the device nodes cannot be kept from the command");
    // Landlock, which the IDE planned for the machine's /dev, grants the new one alike: its nodes
    // and terminals written (and their ioctls), its shm a folder of the command's own.
    if (ruleset >= 0) {
        namespace Rights = Vx::Lang::LandlockRights;
        const int abi = Rights::kernelAbi();
        const int dev = open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC), shm = open("/dev/shm", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dev < 0 || shm < 0 || !Rights::grant(ruleset, dev, Rights::fileRights(abi)) ||
            !Rights::grant(ruleset, shm, Rights::writeRights(abi)))
            refuse("the write sandbox takes no /dev of its own");
        close(dev);
        close(shm);
    }
}

// Where the mounts lie, from /proc/self/mountinfo (its octal escapes undone), sorted.
std::vector<std::string> mountPoints() {
    std::vector<std::string> points;
    int file = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (file < 0) return points;
    std::string text;
    char chunk[65536];
    for (ssize_t n; (n = read(file, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    close(file);
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        // The fifth field.
        size_t at = line;
        for (int field = 0; field < 4 && at < end; field++) at = text.find(' ', at) + 1;
        size_t stop = text.find(' ', at);
        if (at > line && stop != std::string::npos && stop < end) {
            std::string point;
            for (size_t i = at; i < stop; i++) {
                if (text[i] == '\\' && i + 3 < stop) {
                    point += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
                    i += 3;
                } else {
                    point += text[i];
                }
            }
            points.push_back(point);
        }
        line = end + 1;
    }
    std::sort(points.begin(), points.end());
    return points;
}

// Whether a mount lies at the path or beneath it.
bool holdsMounts(const std::vector<std::string>& points, const std::string& path) {
    auto at = std::lower_bound(points.begin(), points.end(), path);
    if (at != points.end() && *at == path) return true;
    at = std::lower_bound(points.begin(), points.end(), path + "/");
    return at != points.end() && within(*at, path);
}

// Steps 1 and 2: the namespace of the binds, and the binds.
void enterBinds(std::vector<Place> places, const std::vector<std::string>& privateFolders,
                const std::vector<std::string>& carried, bool ownDevices, int ruleset) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0) refuse("no mount namespace");
    } else {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) refuse("no user namespace");
        if (!writeWhole("/proc/self/setgroups", "deny") ||
            !writeWhole("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !writeWhole("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            refuse("the user namespace takes no ids");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) refuse("the mounts stay shared");
    // How writable each writable entry is before anything covers it: a bind of it made beneath a
    // read-only bind comes read-only.
    for (Place& place : places) {
        if (place.keep != Keep::Writable) continue;
        struct statvfs lying {};
        place.wasReadOnly = statvfs(place.path.c_str(), &lying) == 0 && (lying.f_flag & ST_RDONLY);
    }
    if (!privateFolders.empty() || ownDevices) {
        // What is to be hidden there is not there at all.
        std::vector<std::string> kept = carried;
        for (const Place& place : places)
            if (place.keep != Keep::Hidden) kept.push_back(place.path);
        kept = byDepth(std::move(kept));
        if (ownDevices) makeDevices(kept, ruleset);
        makePrivate(privateFolders, kept);
    }
    // A folder's own mounts first, then what lies in it; of one path the strongest keep wins.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        if (depth(a.path) != depth(b.path)) return depth(a.path) < depth(b.path);
        return a.path != b.path ? a.path < b.path : a.keep > b.keep;
    });
    // Each place is opened once, after the binds of the folders that lead to it (so that it lies
    // on them), and bound through its descriptor. A writable entry or a pinned folder must be
    // what was planned, not a link: bound where a link leads, a writable entry would make
    // writable what the link names (~/.gitconfig, say). A read-only or a hidden place follows a
    // link, as the plan means it to (a workspace's linked .dovra is kept where it leads): that
    // only takes from the command, never gives it more.
    const int devNull = open("/dev/null", O_PATH | O_CLOEXEC);
    if (devNull < 0) refuse("no /dev/null");
    // A writable entry that holds no mount is bound from a copy of its folder's mount, one per
    // folder, taken when its first entry comes (after the binds that lead to the folder).
    const std::vector<std::string> points = mountPoints();
    std::map<std::string, int> folderCopies;
    auto sourceOf = [&](const Place& place, const struct stat& st) {
        if (holdsMounts(points, place.path)) return -1;
        const std::string folder = parentOf(place.path);
        auto copy = folderCopies.find(folder);
        if (copy == folderCopies.end()) {
            const int made = open_tree(AT_FDCWD, folder.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
            copy = folderCopies.emplace(folder, made).first;
        }
        if (copy->second < 0) return -1;
        const int source = openat(copy->second, place.path.substr(place.path.rfind('/') + 1).c_str(),
                                  O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat seen {};
        if (source >= 0 && (fstat(source, &seen) != 0 || seen.st_dev != st.st_dev || seen.st_ino != st.st_ino)) {
            errno = ESTALE;
            refuse("'" + place.path + "' is no longer what the IDE found there");
        }
        return source;
    };
    for (size_t i = 0; i < places.size(); i++) {
        const Place& place = places[i];
        if (i > 0 && places[i - 1].path == place.path) continue;
        const bool follow = place.keep == Keep::ReadOnly || place.keep == Keep::Hidden;
        const int fd = open(place.path.c_str(), O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            // Nothing to hide; a place to keep must be there.
            if (place.keep == Keep::Hidden && errno == ENOENT) continue;
            refuse("'" + place.path + "' is not there");
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) refuse("'" + place.path + "' cannot be kept");
        if (S_ISLNK(st.st_mode) || (place.keep == Keep::Pinned && !S_ISDIR(st.st_mode))) {
            errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
            refuse("'" + place.path + "' is no longer what the IDE found there");
        }
        bool done = false;
        switch (place.keep) {
        case Keep::Pinned:
            done = bindOnto(fd, fd, Access::AsItComes);
            break;
        case Keep::Writable: {
            const int source = sourceOf(place, st);
            done = bindOnto(source >= 0 ? source : fd, fd, place.wasReadOnly ? Access::ReadOnly : Access::Writable);
            if (source >= 0) close(source);
            break;
        }
        case Keep::ReadOnly:
            done = bindOnto(fd, fd, Access::ReadOnly);
            break;
        case Keep::Hidden:
            if (S_ISDIR(st.st_mode))
                done = mount("none", ("/proc/self/fd/" + std::to_string(fd)).c_str(), "tmpfs",
                             MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k,mode=0555") == 0;
            else
                done = bindOnto(devNull, fd, Access::ReadOnly);
            break;
        }
        if (!done) refuse("'" + place.path + "' cannot be kept");
        close(fd);
    }
    close(devNull);
    for (const auto& [folder, copy] : folderCopies)
        if (copy >= 0) close(copy);
}

// Step 4 from the first process of the namespace: the ids of the further user namespace that
// `child` has entered, as they are. Root may map the whole range; any other user has only its
// own ids here. The child's folder in /proc is found by its pidfd, whichever /proc this is.
bool mapAsTheyAre(pid_t child) {
    pid_t shown = child;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        char info[4096];
        int file = open(("/proc/self/fdinfo/" + std::to_string(pidfd)).c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = file >= 0 ? read(file, info, sizeof info - 1) : -1;
        if (file >= 0) close(file);
        if (n > 0) {
            info[n] = 0;
            if (const char* line = std::strstr(info, "\nPid:")) shown = static_cast<pid_t>(std::atol(line + 5));
        }
        close(pidfd);
    }
    const std::string proc = "/proc/" + std::to_string(shown);
    if (geteuid() == 0)
        return writeWhole(proc + "/uid_map", "0 0 4294967295\n") && writeWhole(proc + "/gid_map", "0 0 4294967295\n");
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    return writeWhole(proc + "/setgroups", "deny") && writeWhole(proc + "/uid_map", uid + " " + uid + " 1\n") &&
           writeWhole(proc + "/gid_map", gid + " " + gid + " 1\n");
}

// Waits for the child and ends as it ended; orphans of a PID namespace's first process are
// reaped on the way.
[[noreturn]] void endAs(pid_t child) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(-1, &status, 0);
        if (done == child) break;
        if (done < 0 && errno != EINTR) _exit(126);
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    _exit(128 + WTERMSIG(status));
}

// The signals that end a run are meant for the command: the processes that only wait let them by.
void ignoreEndSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(signal, &ignore, nullptr);
}

struct Command {
    int ruleset = -1;
    std::string folder;
    std::vector<std::string> programs;
    char** args = nullptr;
};

// Step 5, in the command's own process.
[[noreturn]] void becomeCommand(const Command& command) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; signal++)
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!command.folder.empty() && chdir(command.folder.c_str()) != 0) {
        int reason = errno;
        std::string text = "cannot enter the folder \"" + command.folder + "\"";
        for (int known : {ENOENT, ENOTDIR, EACCES, ELOOP, ENAMETOOLONG, EIO})
            if (known == reason) text += std::string(": ") + std::strerror(reason);
        say(text + "\n");
        _exit(127);
    }
    if (command.ruleset >= 0) {
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_landlock_restrict_self, command.ruleset, 0) != 0) {
            say("cannot confine the program's writes; it is not run\n");
            _exit(126);
        }
    }
    // Nothing the IDE or this program held open reaches the command.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
        for (int fd = 3; fd < 65536; fd++) close(fd);
    if (command.programs.empty()) _exit(0);
    for (const std::string& program : command.programs) execve(program.c_str(), command.args, environ);
    _exit(127);
}

// Steps 3 and 4, then 5 in the namespace's second process.
[[noreturn]] void confineAndRun(const Command& command) {
    ignoreEndSignals();
    if (unshare(CLONE_NEWPID) != 0) refuse("no process namespace");
    pid_t first = fork();
    if (first < 0) refuse("no process");
    if (first > 0) endAs(first);
    // The namespace's first process: a /proc that shows only the namespace, mounted here among
    // the binds, so that the locking namespace takes it locked with them (where the kernel lets
    // this namespace mount one; the old one shows pids the command cannot reach).
    mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
    prctl(PR_SET_NAME, "vxconfine-init", 0, 0, 0);
    int ready[2], mapped[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(mapped, O_CLOEXEC) != 0) refuse("no pipe");
    pid_t commandPid = fork();
    if (commandPid < 0) refuse("no process");
    if (commandPid == 0) {
        close(ready[0]);
        close(mapped[1]);
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) refuse("the mounts cannot be locked");
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1 || read(mapped[0], &byte, 1) != 1 || byte != 1)
            refuse("the locking namespace takes no ids");
        close(ready[1]);
        close(mapped[0]);
        becomeCommand(command);
    }
    close(ready[1]);
    close(mapped[0]);
    char byte = 0;
    if (read(ready[0], &byte, 1) == 1) {
        byte = mapAsTheyAre(commandPid) ? 1 : 0;
        ssize_t ignored = write(mapped[1], &byte, 1);
        (void)ignored;
    }
    close(ready[0]);
    close(mapped[1]);
    if (command.ruleset >= 0) close(command.ruleset);
    endAs(commandPid);
}

// A descriptor number as the IDE writes it: digits only, within what a process may hold.
bool readNumber(const char* text, int& number) {
    if (!*text) return false;
    long value = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9' || value > 1 << 20) return false;
        value = value * 10 + (*c - '0');
    }
    if (value > 1 << 20) return false;
    number = static_cast<int>(value);
    return true;
}

// The plan's memory file, read whole: its NUL-ended fields.
bool readPlan(int fd, std::vector<std::string>& fields) {
    std::string bytes;
    char chunk[65536];
    for (ssize_t n; (n = pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    if (!bytes.empty() && bytes.back() != '\0') return false;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\0', at);
        fields.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

[[noreturn]] void usage() {
    say("usage: vxconfine probe | run RULESET FOLDER PLAN -- ARG...\n");
    _exit(126);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "probe") == 0) {
        // The probe's refusals are its answer, not a line for anyone to read.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            enterBinds({}, {}, {}, true, -1);
            confineAndRun(Command{});
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0)
            if (errno != EINTR) return 1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    if (argc < 7 || std::strcmp(argv[1], "run") != 0 || std::strcmp(argv[5], "--") != 0) usage();
    Command command;
    command.folder = argv[3];
    command.args = argv + 6;
    if (std::strcmp(argv[2], "-") != 0 && !readNumber(argv[2], command.ruleset)) usage();
    int planFd = -1;
    std::vector<std::string> fields;
    if (!readNumber(argv[4], planFd) || !readPlan(planFd, fields)) usage();
    size_t at = 0;
    // Each list is its length and its entries.
    auto list = [&](std::vector<std::string>& into) {
        if (at >= fields.size()) return false;
        int count = 0;
        if (!readNumber(fields[at].c_str(), count)) return false;
        at++;
        if (static_cast<size_t>(count) > fields.size() - at) return false;
        into.assign(fields.begin() + static_cast<long>(at), fields.begin() + static_cast<long>(at + count));
        at += static_cast<size_t>(count);
        return true;
    };
    std::vector<std::string> readOnly, hidden, pinned, writable, privateFolders, carried;
    if (!list(readOnly) || !list(hidden) || !list(pinned) || !list(writable) || !list(privateFolders) || !list(carried) ||
        !list(command.programs) || at + 1 != fields.size())
        usage();
    const bool ownDevices = fields[at] == "devices";
    std::vector<Place> places;
    for (const std::string& path : pinned) places.push_back({path, Keep::Pinned});
    for (const std::string& path : readOnly) places.push_back({path, Keep::ReadOnly});
    for (const std::string& path : hidden) places.push_back({path, Keep::Hidden});
    for (const std::string& path : writable) places.push_back({path, Keep::Writable});
    enterBinds(places, privateFolders, carried, ownDevices, command.ruleset);
    confineAndRun(command);
}
