#include "ide/agent/RepositoryKeeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/io/File.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/String.h"
#include "ide/agent/AgentConfinement.h"
#include "ide/git/GitOperation.h"
#include "ide/program/Program.h"

namespace RiDir {

namespace {

using Descriptor = Vx::IO::ConfinedFolder::Descriptor;
using Clock = std::chrono::steady_clock;

// The files of a git folder that git takes settings from, or names a folder to take them from.
constexpr const char* keptNames[] = {"config", "config.worktree", "commondir", "gitdir"};
constexpr size_t keptCount = 4;
constexpr int commondirIndex = 2;
constexpr int gitdirIndex = 3;

// What one kept setting file may hold, and a hooks folder in all (a single hook too: a large
// program of the user's is kept as the rest are).
constexpr int64_t maxKeptBytes = 4 << 20;
constexpr int64_t maxHooksBytes = 32 << 20;
constexpr size_t maxHookEntries = 2000;
constexpr int maxHookDepth = 16;
// The descriptors a walk holds open at most; deeper folders are found again through "..".
constexpr size_t maxOpenFolders = 64;

std::string describe(int error) { return std::string(Vx::IO::ConfinedFolder::describe(error)->view()); }

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// --- Identities ------------------------------------------------------------------------------

struct Identity {
    uint64_t dev = 0;
    uint64_t ino = 0;
    // Birth time in nanoseconds, 0 where the file system keeps none: an inode number used
    // again for a new folder has another.
    int64_t born = 0;
    bool known() const { return ino != 0; }
};

bool same(const Identity& a, const Identity& b) {
    return a.known() && a.dev == b.dev && a.ino == b.ino && (a.born == 0 || b.born == 0 || a.born == b.born);
}

Identity identityAt(int folder, const char* name) {
    struct statx sx {};
    Identity id;
    const int flags = AT_SYMLINK_NOFOLLOW | (name[0] ? 0 : AT_EMPTY_PATH);
    if (statx(folder, name, flags, STATX_INO | STATX_BTIME, &sx) != 0) return id;
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME)
        id.born = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    return id;
}

Identity identityOf(int fd) { return identityAt(fd, ""); }

// --- Folders by descriptor -----------------------------------------------------------------

struct Entry {
    std::string name;
    unsigned char type;
    uint64_t ino;
};

// The entries of an open folder ("." and ".." left out), each with its type (DT_UNKNOWN looked
// up); 0 or the errno.
int readEntries(int fd, std::vector<Entry>& out) {
    out.clear();
    alignas(8) char buffer[32768];
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        for (long at = 0; at < got;) {
            uint64_t ino = 0;
            unsigned short length = 0;
            std::memcpy(&ino, buffer + at, sizeof ino);
            std::memcpy(&length, buffer + at + 16, sizeof length);
            unsigned char type = static_cast<unsigned char>(buffer[at + 18]);
            std::string name(buffer + at + 19);
            at += length;
            if (name == "." || name == "..") continue;
            out.push_back({std::move(name), type, ino});
        }
    }
    for (Entry& entry : out) {
        if (entry.type != DT_UNKNOWN) continue;
        struct stat st {};
        if (fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entry.type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
    }
    return 0;
}

Descriptor openFolderAt(int at, const std::string& name) {
    return Descriptor(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder at a path of folders beneath `root` ("" is root itself), no step a link.
Descriptor openBeneath(int root, const std::string& path) {
    Descriptor at(fcntl(root, F_DUPFD_CLOEXEC, 3));
    size_t start = 0;
    while (at && start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        at = openFolderAt(at.get(), path.substr(start, slash - start));
        start = slash + 1;
    }
    return at;
}

std::string temporaryName() {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = std::random_device{}();
    return ".dovra-put-back-" + std::to_string(getpid()) + "-" + std::to_string(seed ^ counter++);
}

// Puts a file or a link at the name in the folder, where nothing is any more, by a rename; 0 or
// the errno.
int placeAt(int folder, const std::string& name, char kind, const std::string& bytes, mode_t mode, uid_t uid, gid_t gid) {
    const std::string temp = temporaryName();
    if (kind == 'l') {
        if (symlinkat(bytes.c_str(), folder, temp.c_str()) != 0) return errno;
        if (geteuid() == 0) fchownat(folder, temp.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW);
    } else {
        Descriptor file(openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) return errno;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t wrote = write(file.get(), bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                int error = wrote < 0 ? errno : EIO;
                unlinkat(folder, temp.c_str(), 0);
                return error;
            }
            done += static_cast<size_t>(wrote);
        }
        if (geteuid() == 0) fchown(file.get(), uid, gid);
        fchmod(file.get(), mode & 07777);
    }
    if (renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        int error = errno;
        unlinkat(folder, temp.c_str(), 0);
        return error;
    }
    return 0;
}

// --- What is kept ----------------------------------------------------------------------------

// One file as git finds it: absent, a regular file (bytes and mode), a link (its target in
// bytes), a folder or something else.
struct Kept {
    char kind = 0;
    std::string bytes;
    uint32_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    bool operator==(const Kept& other) const {
        return kind == other.kind && bytes == other.bytes && (kind != 'f' || (mode & 07777) == (other.mode & 07777));
    }
};

// The file at the name in the folder; 0 or the errno (EFBIG past the bound).
int readKept(int folder, const std::string& name, Kept& kept, int64_t bound = maxKeptBytes) {
    kept = Kept{};
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    kept.mode = st.st_mode;
    kept.uid = st.st_uid;
    kept.gid = st.st_gid;
    if (S_ISDIR(st.st_mode)) {
        kept.kind = 'd';
    } else if (S_ISLNK(st.st_mode)) {
        kept.kind = 'l';
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t got = readlinkat(folder, name.c_str(), target.data(), target.size());
        if (got < 0) return errno;
        kept.bytes.assign(target.data(), static_cast<size_t>(got));
    } else if (S_ISREG(st.st_mode)) {
        kept.kind = 'f';
        // Opened as a regular file only: a pipe or device put in its place since the look is not.
        Descriptor file;
        if (int error = Vx::IO::ConfinedFolder::openFileAt(folder, name, file)) return error;
        if (int error = Vx::IO::ConfinedFolder::readAll(file.get(), kept.bytes, bound)) return error;
    } else {
        kept.kind = 'o';
    }
    return 0;
}

struct Hook {
    std::string path;
    Kept kept;
};

struct GitFolder {
    std::string path;
    Identity id;
    // Its own mode: a command that closes the folder to its owner keeps nothing out of git's
    // reach once the user opens it again. 0 where it is not known.
    uint32_t mode = 0;
    Kept files[keptCount];
    Kept hooksFolder;
    // Beneath hooks/, in path order (a folder before what it holds); the samples git never runs
    // are left out.
    std::vector<Hook> hooks;
    // Where its commondir leads, as an absolute path; "" without one.
    std::string common;
    GitOperation operation;
};

struct WorkTree {
    std::string path;
    Identity id;
    // The ".git" there, and for a folder its identity.
    Kept dotGit;
    Identity gitId;
    // The git folder it leads to, relative to the workspace; "" when none there is kept.
    std::string gitFolder;
};

// The samples git never runs, and what a put-back set aside under a name git never reads: not
// kept, and never taken for a command's.
bool sampleName(const std::string& path) {
    if (path.find(".dovra-set-aside-") != std::string::npos) return true;
    return path.find('/') == std::string::npos && path.size() > 7 && path.compare(path.size() - 7, 7, ".sample") == 0;
}

// Everything beneath hooks/; 0 or the errno (EFBIG past the bounds, with the one passed in
// `passed`).
int readHooks(int hooks, const std::string& prefix, int depth, std::vector<Hook>& out, int64_t& bytes, std::string* passed = nullptr) {
    std::vector<Entry> entries;
    if (int error = readEntries(hooks, entries)) return error;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    auto bound = [&](std::string why) {
        if (passed) *passed = std::move(why);
        return EFBIG;
    };
    for (const Entry& entry : entries) {
        const std::string path = join(prefix, entry.name);
        if (sampleName(path)) continue;
        if (depth > maxHookDepth) return bound("its hooks folder holds folders more than " + std::to_string(maxHookDepth) + " deep");
        if (out.size() >= maxHookEntries) return bound("its hooks folder holds more than " + std::to_string(maxHookEntries) + " entries");
        Hook hook{path, {}};
        int error = readKept(hooks, entry.name, hook.kept, maxHooksBytes - bytes);
        if (error == EFBIG || bytes + static_cast<int64_t>(hook.kept.bytes.size()) > maxHooksBytes)
            return bound("its hooks hold more than " + std::to_string(maxHooksBytes >> 20) + " MB");
        if (error) return error;
        bytes += static_cast<int64_t>(hook.kept.bytes.size());
        out.push_back(hook);
        if (hook.kept.kind == 'd') {
            Descriptor inner = openFolderAt(hooks, entry.name);
            if (!inner) return errno;
            if (int error = readHooks(inner.get(), path, depth + 1, out, bytes, passed)) return error;
        }
    }
    return 0;
}

// The absolute path a path names from a folder, "." and ".." taken as written.
std::string lexical(const std::string& from, const std::string& path) {
    std::vector<std::string> parts;
    std::string all = path.empty() || path[0] != '/' ? from + "/" + path : path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t slash = all.find('/', start);
        if (slash == std::string::npos) slash = all.size();
        std::string part = all.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

struct RepositoryKeeper::Snapshot {
    std::string workspace;
    std::vector<GitFolder> folders;
    std::vector<WorkTree> trees;
    // What the walks leave out: what the command could not change, which a put-back leaves as it
    // is, later ones too (a home folder's .git is there, and it may be a work tree's).
    std::unordered_set<std::string> leftOut;
    // The workspace lies in a repository whose git folder is outside it (not kept on disk).
    bool inRepository = false;
};

namespace {

using Snapshot = RepositoryKeeper::Snapshot;

// A git folder by what it holds: HEAD beside objects/ and refs/, or beside a commondir.
bool looksLikeGitFolder(const std::vector<Entry>& entries) {
    bool head = false, objects = false, refs = false, common = false;
    for (const Entry& entry : entries) {
        if (entry.name == "HEAD") head = entry.type == DT_REG || entry.type == DT_LNK;
        else if (entry.name == "objects") objects = entry.type == DT_DIR || entry.type == DT_LNK;
        else if (entry.name == "refs") refs = entry.type == DT_DIR || entry.type == DT_LNK;
        else if (entry.name == "commondir") common = entry.type == DT_REG;
    }
    return head && ((objects && refs) || common);
}

// --- The look through the workspace -----------------------------------------------------------

// One folder of the workspace as the latest look found it.
struct Folder {
    std::string name;
    Folder* parent = nullptr;
    Identity id;
    // What its entries make it: a git folder, a folder that holds a ".git".
    bool gitFolder = false;
    bool dotGit = false;
    // The look that first found it (see Look::fresh).
    uint64_t found = 0;
    // Looked at from its parent only: a plain leaf (see Look::plainLeaf).
    bool leaf = false;
    // Its entries may have changed since they were read (never read, or the kernel said so), or
    // those of a folder beneath it may have.
    bool dirty = true;
    bool dirtyBelow = false;
    int watch = -1;
    std::vector<std::unique_ptr<Folder>> children;
};

std::string pathOf(const Folder* folder) {
    std::vector<const std::string*> names;
    for (; folder && folder->parent; folder = folder->parent) names.push_back(&folder->name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += (path.empty() ? "" : "/") + **it;
    return path;
}

// Every folder beneath the workspace, kept from one look to the next. A look reads again only
// the folders whose entries changed since the one before, as the kernel tells of every folder
// it watches (whoever changed it, in whichever mount namespace), and goes down only where one
// changed; what it cannot watch (a file system whose changes the kernel may not see, more folders
// than its share of the user's watches, notices lost to a full queue) it reads whole each time,
// as a first look does. Links are never followed, and every folder is opened from its parent's
// descriptor (no path is too long); the descriptors held open have a bound, deeper ones are found
// again through "..".
class Look {
public:
    Look() = default;
    ~Look() {
        drop(std::move(root_));
        if (notices_ >= 0) close(notices_);
    }
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;

    // A folder that was there at the look before and whose entries now make it a repository's
    // (a ".git" in it, or it a git folder), found by the latest look.
    struct Gained {
        std::string path;
        Identity id;
        bool dotGit;
    };

    // Brings what it holds up to date. Bounded (the look before a command): false with the
    // reason at the first folder that cannot be read or past the bounds. Unbounded (the look
    // after one, which must find whatever the command made, however much): goes on past what
    // cannot be read, the first such reason in `failure`, and false then.
    bool update(int root, const std::unordered_set<std::string>& leftOut, const std::unordered_set<uint64_t>& watched,
                bool bounded, std::string& failure) {
        failure.clear();
        gained_.clear();
        dropped_.clear();
        generation_++;
        bounded_ = bounded;
        watched_ = &watched;
        leftOut_ = leftOut.empty() ? nullptr : &leftOut;
        deadline_ = Clock::now() + std::chrono::milliseconds(RepositoryKeeper::timeLimitMillis);
        opened_ = 0;
        Descriptor top(openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!top) return fail(failure, "", errno);
        struct statfs fs {};
        struct stat st {};
        // File systems whose every change of a folder the kernel tells of, and whose folders count
        // their links (ext4, XFS, tmpfs, btrfs).
        const bool local = fstatfs(top.get(), &fs) == 0 && fstat(top.get(), &st) == 0 &&
                           (fs.f_type == 0xEF53 || fs.f_type == 0x58465342 || fs.f_type == 0x01021994 || fs.f_type == 0x9123683E);
        device_ = local ? std::optional<dev_t>(st.st_dev) : std::nullopt;
        const Identity rootId = identityOf(top.get());
        // Read whole where nothing of the look before can be trusted.
        bool whole = !valid_ || !root_ || !same(root_->id, rootId) || leftOut != leftOutBefore_ || notices_ < 0;
        if (notices_ >= 0 && !takeNotices()) whole = true;
        if (!local && notices_ >= 0) stopWatching();
        if (local && notices_ < 0 && !watchingStopped_) notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (!root_ || !same(root_->id, rootId)) {
            drop(std::move(root_));
            root_ = std::make_unique<Folder>();
            root_->id = rootId;
            count_ = 1;
        }
        leftOutBefore_ = leftOut;
        valid_ = false;
        const bool done = walk(std::move(top), whole, failure);
        // Where the look stopped short, it reads everything again next time.
        valid_ = done && failure.empty();
        return valid_;
    }

    Folder* top() const { return root_.get(); }
    const std::vector<Gained>& gained() const { return gained_; }
    size_t count() const { return count_; }
    // Found by the latest look and not by the one before: made (or moved in from outside the
    // workspace) since.
    bool fresh(const Folder& folder) const { return folder.found == generation_; }

    // Every folder, depth first, parents before what they hold; `visit` false ends it.
    template <typename Visit>
    static void each(Folder* from, Visit visit) {
        if (!from) return;
        std::vector<Folder*> pending{from};
        while (!pending.empty()) {
            Folder* folder = pending.back();
            pending.pop_back();
            if (!visit(*folder)) return;
            for (auto it = folder->children.rbegin(); it != folder->children.rend(); ++it) pending.push_back(it->get());
        }
    }
    // The folder at a path, when it still has the identity; else wherever it is now.
    Folder* find(const Identity& id, const std::string& path) const {
        Folder* folder = root_.get();
        for (size_t start = 0; folder && start < path.size();) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            const std::string_view name(path.data() + start, slash - start);
            Folder* next = nullptr;
            for (auto& child : folder->children)
                if (child->name == name) next = child.get();
            folder = next;
            start = slash + 1;
        }
        return folder && same(folder->id, id) ? folder : find(id);
    }
    Folder* find(const Identity& id) const {
        Folder* found = nullptr;
        each(root_.get(), [&](Folder& folder) {
            if (same(folder.id, id)) found = &folder;
            return !found;
        });
        return found;
    }

private:
    struct Frame {
        Folder* folder = nullptr;
        Descriptor fd;
        size_t next = 0;
        // Everything beneath is read again.
        bool whole = false;
    };
    struct PairHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& p) const { return std::hash<uint64_t>()(p.first * 1000003 ^ p.second); }
    };

    static bool fail(std::string& failure, const std::string& path, int error) {
        if (failure.empty())
            failure = "the workspace's folder '" + (path.empty() ? std::string(".") : path) + "' cannot be read (" +
                      describe(error) + ")";
        return false;
    }

    bool overBounds(std::string& failure) {
        if (count_ > RepositoryKeeper::folderLimit) {
            failure = "the workspace holds more than " + std::to_string(RepositoryKeeper::folderLimit) + " folders";
            return true;
        }
        if (++opened_ % 256 == 0 && Clock::now() > deadline_) {
            const int64_t limit = RepositoryKeeper::timeLimitMillis;
            failure = "looking through the workspace's folders for repositories took longer than " +
                      (limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms") + " (" +
                      std::to_string(opened_) + " folders were looked at)";
            return true;
        }
        return false;
    }

    // The notices the kernel queued since the look before; false where some were lost.
    bool takeNotices() {
        alignas(struct inotify_event) char buffer[65536];
        bool complete = true;
        for (;;) {
            ssize_t got = ::read(notices_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                struct inotify_event notice {};
                std::memcpy(&notice, buffer + at, sizeof notice);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + notice.len);
                if (notice.mask & (IN_Q_OVERFLOW | IN_UNMOUNT)) complete = false;
                auto it = watches_.find(notice.wd);
                if (it == watches_.end()) continue;
                Folder* folder = it->second;
                if (notice.mask & IN_IGNORED) {
                    folder->watch = -1;
                    watches_.erase(it);
                }
                changed(folder);
                if ((notice.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) && folder->parent) changed(folder->parent);
            }
        }
        return complete;
    }
    static void changed(Folder* folder) {
        folder->dirty = true;
        for (Folder* up = folder->parent; up && !up->dirtyBelow; up = up->parent) up->dirtyBelow = true;
    }
    void stopWatching() {
        if (notices_ >= 0) close(notices_);
        notices_ = -1;
        watchingStopped_ = true;
        watches_.clear();
        each(root_.get(), [](Folder& folder) {
            folder.watch = -1;
            return true;
        });
    }
    // Asks the kernel to tell of every change of the folder's entries; where it cannot (more
    // folders than half the watches this user may have, which other programs need too), the
    // looks read everything from then on.
    void watch(Folder& folder, int fd) {
        if (notices_ < 0 || folder.watch >= 0) return;
        static const size_t share = [] {
            Descriptor limits(open("/proc/sys/fs/inotify/max_user_watches", O_RDONLY | O_CLOEXEC));
            std::string text;
            if (!limits || Vx::IO::ConfinedFolder::readAll(limits.get(), text, 64) != 0) return size_t{4096};
            return static_cast<size_t>(std::strtoull(text.c_str(), nullptr, 10) / 2);
        }();
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int wd = watches_.size() < share
                           ? inotify_add_watch(notices_, self.c_str(),
                                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                                   IN_MOVE_SELF | IN_ONLYDIR)
                           : -1;
        if (wd < 0) return stopWatching();
        folder.watch = wd;
        watches_[wd] = &folder;
    }

    // Takes a folder out with all it holds, without recursion (a command may make a chain of any
    // depth). What was there at the look before is remembered by identity, so that one found
    // elsewhere is known as moved, not made.
    void drop(std::unique_ptr<Folder> folder) {
        std::vector<std::unique_ptr<Folder>> pending;
        if (folder) pending.push_back(std::move(folder));
        while (!pending.empty()) {
            std::unique_ptr<Folder> one = std::move(pending.back());
            pending.pop_back();
            for (auto& child : one->children)
                if (child) pending.push_back(std::move(child));
            if (one->watch >= 0) {
                auto it = watches_.find(one->watch);
                // The same folder moved within the workspace may already be watched under its new name.
                if (it != watches_.end() && it->second == one.get()) {
                    watches_.erase(it);
                    inotify_rm_watch(notices_, one->watch);
                }
            }
            if (!fresh(*one) && one->id.known())
                dropped_[{one->id.dev, one->id.ino}] = (one->dotGit ? 1 : 0) | (one->gitFolder ? 2 : 0);
            if (count_) count_--;
        }
    }
    void dropChildren(Folder& folder) {
        for (auto& gone : folder.children)
            if (gone) drop(std::move(gone));
        folder.children.clear();
    }

    // A folder without folders in it (on a file system that counts a folder's links: two), whose
    // .git is nothing: neither a work tree nor a git folder, so not opened where nothing watches
    // it. A worktree's git folder may hold no folder, nor may a .git, and one watched for is
    // always looked at.
    bool plainLeaf(int parent, const Folder& above, const std::string& name, uint64_t ino, Identity& id) const {
        if (!device_ || notices_ >= 0 || watched_->count(ino) || name == ".git" || above.name == "worktrees") return false;
        struct statx sx {};
        if (statx(parent, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_NLINK | STATX_INO | STATX_BTIME, &sx) != 0 ||
            !S_ISDIR(sx.stx_mode) || makedev(sx.stx_dev_major, sx.stx_dev_minor) != *device_ || sx.stx_nlink != 2)
            return false;
        struct stat st {};
        if (fstatat(parent, (name + "/.git").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
        id.dev = *device_;
        id.ino = sx.stx_ino;
        if (sx.stx_mask & STATX_BTIME) id.born = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
        return true;
    }

    // Reads the folder's entries into it: what it is, and its folders (those still there kept,
    // with what is known of them).
    bool read(Folder& folder, int fd, std::string& failure) {
        std::vector<Entry> entries;
        if (int error = readEntries(fd, entries)) return fail(failure, pathOf(&folder), error);
        const bool wasGit = folder.gitFolder, hadDotGit = folder.dotGit;
        folder.gitFolder = looksLikeGitFolder(entries);
        folder.dotGit = false;
        for (const Entry& entry : entries) folder.dotGit = folder.dotGit || entry.name == ".git";
        if (!fresh(folder) && ((folder.gitFolder && !wasGit) || (folder.dotGit && !hadDotGit)))
            gained_.push_back({pathOf(&folder), folder.id, folder.dotGit && !hadDotGit});
        std::unordered_map<std::string_view, size_t> before;
        for (size_t i = 0; i < folder.children.size(); i++) before.emplace(folder.children[i]->name, i);
        std::vector<std::unique_ptr<Folder>> now;
        const std::string path = leftOut_ ? pathOf(&folder) : std::string();
        for (Entry& entry : entries) {
            if (entry.type != DT_DIR) continue;
            if (leftOut_ && leftOut_->count(join(path, entry.name))) continue;
            auto it = before.find(entry.name);
            std::unique_ptr<Folder> child;
            if (it != before.end() && folder.children[it->second]->id.ino == entry.ino) {
                child = std::move(folder.children[it->second]);
            } else {
                child = std::make_unique<Folder>();
                child->name = std::move(entry.name);
                child->parent = &folder;
                child->id.ino = entry.ino;
                child->found = generation_;
                count_++;
            }
            Identity leaf;
            child->leaf = plainLeaf(fd, folder, child->name, child->id.ino, leaf);
            if (child->leaf) {
                if (!fresh(*child) && !same(child->id, leaf)) child->found = generation_;
                child->id = leaf;
                child->gitFolder = child->dotGit = false;
                child->dirty = false;
                dropChildren(*child);
            }
            now.push_back(std::move(child));
        }
        dropChildren(folder);
        folder.children = std::move(now);
        folder.dirty = false;
        watch(folder, fd);
        return true;
    }

    bool walk(Descriptor top, bool whole, std::string& failure) {
        std::vector<Frame> stack;
        Frame first;
        first.folder = root_.get();
        first.fd = std::move(top);
        first.whole = whole;
        if ((whole || root_->dirty) && !read(*root_, first.fd.get(), failure)) return false;
        stack.push_back(std::move(first));
        while (!stack.empty()) {
            Frame& frame = stack.back();
            Folder& folder = *frame.folder;
            if (frame.next == folder.children.size()) {
                folder.dirtyBelow = false;
                Frame done = std::move(stack.back());
                stack.pop_back();
                if (!stack.empty() && !stack.back().fd) {
                    // The parent gave its descriptor up: it is found again from here.
                    Frame& parent = stack.back();
                    parent.fd = Descriptor(openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    if (!parent.fd || !same(identityOf(parent.fd.get()), parent.folder->id)) {
                        failure = "the workspace's folder '" + pathOf(parent.folder) + "' moved while its folders were looked through";
                        return false;
                    }
                }
                continue;
            }
            Folder& child = *folder.children[frame.next++];
            if (child.leaf) continue;
            // Unchanged, and nothing beneath it changed, as the kernel tells.
            if (!frame.whole && !fresh(child) && !child.dirty && !child.dirtyBelow) continue;
            Descriptor fd = openFolderAt(frame.fd.get(), child.name);
            if (!fd) {
                const int error = errno;
                struct stat st {};
                const bool vanished = error == ENOENT || error == ENOTDIR || error == ELOOP;
                // A folder of someone else's that this user cannot read, the user's commands
                // cannot write either; one of the user's own they could open up.
                const bool others = error == EACCES && fstatat(frame.fd.get(), child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    st.st_uid != geteuid();
                if (vanished) changed(&folder);
                if (vanished || others) continue;
                changed(&child);
                fail(failure, pathOf(&child), error);
                if (bounded_) return false;
                continue;
            }
            if (bounded_ && overBounds(failure)) return false;
            const Identity id = identityOf(fd.get());
            if (!fresh(child) && !same(child.id, id)) {
                // Another folder by the same name: nothing known of the one before holds.
                dropped_[{child.id.dev, child.id.ino}] = (child.dotGit ? 1 : 0) | (child.gitFolder ? 2 : 0);
                child.found = generation_;
                dropChildren(child);
                child.gitFolder = child.dotGit = false;
            }
            child.id = id;
            const bool below = frame.whole || fresh(child);
            if ((below || child.dirty) && !read(child, fd.get(), failure)) {
                changed(&child);
                if (bounded_) return false;
                continue;
            }
            Frame next;
            next.folder = &child;
            next.fd = std::move(fd);
            next.whole = below;
            stack.push_back(std::move(next));
            if (stack.size() > maxOpenFolders) stack[stack.size() - maxOpenFolders - 1].fd = Descriptor();
        }
        if (!dropped_.empty()) {
            // Found again elsewhere: moved, not made.
            each(root_.get(), [&](Folder& folder) {
                auto it = fresh(folder) ? dropped_.find({folder.id.dev, folder.id.ino}) : dropped_.end();
                if (it == dropped_.end()) return true;
                folder.found = 0;
                const bool hadDotGit = it->second & 1, wasGit = it->second & 2;
                if ((folder.gitFolder && !wasGit) || (folder.dotGit && !hadDotGit))
                    gained_.push_back({pathOf(&folder), folder.id, folder.dotGit && !hadDotGit});
                return true;
            });
        }
        return failure.empty();
    }

    std::unique_ptr<Folder> root_;
    size_t count_ = 0;
    uint64_t generation_ = 0;
    bool valid_ = false;
    bool bounded_ = true;
    std::unordered_set<std::string> leftOutBefore_;
    const std::unordered_set<std::string>* leftOut_ = nullptr;
    const std::unordered_set<uint64_t>* watched_ = nullptr;
    std::optional<dev_t> device_;
    int notices_ = -1;
    bool watchingStopped_ = false;
    std::unordered_map<int, Folder*> watches_;
    std::vector<Gained> gained_;
    std::unordered_map<std::pair<uint64_t, uint64_t>, int, PairHash> dropped_;
    Clock::time_point deadline_;
    size_t opened_ = 0;
};

// The note of one git folder; 0 or the errno (EFBIG past the bounds, with the one passed in
// `passed`).
int noteGitFolder(int fd, const std::string& workspace, const std::string& path, GitFolder& folder, std::string& passed) {
    folder.path = path;
    folder.id = identityOf(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    folder.mode = st.st_mode & 07777;
    for (size_t i = 0; i < keptCount; i++) {
        int error = readKept(fd, keptNames[i], folder.files[i]);
        if (error == EFBIG)
            passed = "its file '" + std::string(keptNames[i]) + "' is larger than the " + std::to_string(maxKeptBytes >> 20) +
                     " MB kept of a setting file";
        if (error) return error;
    }
    if (int error = readKept(fd, "hooks", folder.hooksFolder)) {
        if (error == EFBIG) passed = "its file 'hooks' is larger than the " + std::to_string(maxKeptBytes >> 20) + " MB kept of a setting file";
        return error;
    }
    if (folder.hooksFolder.kind == 'd') {
        Descriptor hooks = openFolderAt(fd, "hooks");
        if (!hooks) return errno;
        int64_t bytes = 0;
        if (int error = readHooks(hooks.get(), "", 0, folder.hooks, bytes, &passed)) return error;
    }
    const Kept& common = folder.files[commondirIndex];
    if (common.kind == 'f' && !firstLine(common.bytes).empty())
        folder.common = lexical(join(workspace, path), firstLine(common.bytes));
    folder.operation = GitOperation::ofGitFolder(fd);
    return 0;
}

// --- Notes on disk ---------------------------------------------------------------------------

void put(std::string& out, std::string_view text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
    out += ',';
}
void put(std::string& out, uint64_t number) { put(out, std::to_string(number)); }
void put(std::string& out, const Kept& kept) {
    put(out, std::string(1, kept.kind ? kept.kind : '-'));
    put(out, kept.bytes);
    put(out, kept.mode);
    put(out, kept.uid);
    put(out, kept.gid);
}
void put(std::string& out, const Identity& id) {
    put(out, id.dev);
    put(out, id.ino);
    put(out, static_cast<uint64_t>(id.born));
}

struct Reader {
    std::string_view rest;
    bool ok = true;
    std::string text() {
        size_t colon = rest.find(':');
        if (!ok || colon == std::string_view::npos || colon == 0 || colon > 12) return fail();
        size_t length = 0;
        for (char c : rest.substr(0, colon)) {
            if (c < '0' || c > '9') return fail();
            length = length * 10 + static_cast<size_t>(c - '0');
        }
        if (rest.size() < colon + 1 + length + 1 || rest[colon + 1 + length] != ',') return fail();
        std::string value(rest.substr(colon + 1, length));
        rest.remove_prefix(colon + 2 + length);
        return value;
    }
    uint64_t number() {
        std::string digits = text();
        if (digits.empty() || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string::npos) {
            fail();
            return 0;
        }
        return std::stoull(digits);
    }
    Kept kept() {
        Kept k;
        std::string kind = text();
        k.kind = kind == "-" || kind.size() != 1 ? 0 : kind[0];
        k.bytes = text();
        k.mode = static_cast<uint32_t>(number());
        k.uid = static_cast<uint32_t>(number());
        k.gid = static_cast<uint32_t>(number());
        return k;
    }
    Identity identity() {
        Identity id;
        id.dev = number();
        id.ino = number();
        id.born = static_cast<int64_t>(number());
        return id;
    }
    std::string fail() {
        ok = false;
        return {};
    }
};

// The first form of the note held no git folder's own mode, the second nothing of what the
// walks left out.
constexpr std::string_view noteHeader = "dovra-kept-repositories 3\n";
constexpr std::string_view secondNoteHeader = "dovra-kept-repositories 2\n";
constexpr std::string_view firstNoteHeader = "dovra-kept-repositories 1\n";

std::string serialise(const Snapshot& snapshot) {
    std::string out(noteHeader);
    put(out, snapshot.workspace);
    put(out, snapshot.folders.size());
    for (const GitFolder& folder : snapshot.folders) {
        put(out, folder.path);
        put(out, folder.id);
        put(out, folder.mode);
        for (const Kept& kept : folder.files) put(out, kept);
        put(out, folder.hooksFolder);
        put(out, folder.hooks.size());
        for (const Hook& hook : folder.hooks) {
            put(out, hook.path);
            put(out, hook.kept);
        }
        put(out, folder.common);
    }
    put(out, snapshot.trees.size());
    for (const WorkTree& tree : snapshot.trees) {
        put(out, tree.path);
        put(out, tree.id);
        put(out, tree.dotGit);
        put(out, tree.gitId);
        put(out, tree.gitFolder);
    }
    std::vector<std::string> leftOut(snapshot.leftOut.begin(), snapshot.leftOut.end());
    std::sort(leftOut.begin(), leftOut.end());
    put(out, leftOut.size());
    for (const std::string& path : leftOut) put(out, path);
    return out;
}

bool parse(std::string_view text, Snapshot& snapshot) {
    const bool first = text.substr(0, firstNoteHeader.size()) == firstNoteHeader;
    const bool second = text.substr(0, secondNoteHeader.size()) == secondNoteHeader;
    if (!first && !second && text.substr(0, noteHeader.size()) != noteHeader) return false;
    Reader in{text.substr(noteHeader.size())};
    snapshot.workspace = in.text();
    const uint64_t folders = in.number();
    for (uint64_t i = 0; in.ok && i < folders; i++) {
        GitFolder folder;
        folder.path = in.text();
        folder.id = in.identity();
        if (!first) folder.mode = static_cast<uint32_t>(in.number()) & 07777;
        for (Kept& kept : folder.files) kept = in.kept();
        folder.hooksFolder = in.kept();
        const uint64_t hooks = in.number();
        for (uint64_t h = 0; in.ok && h < hooks; h++) {
            Hook hook;
            hook.path = in.text();
            hook.kept = in.kept();
            folder.hooks.push_back(std::move(hook));
        }
        folder.common = in.text();
        snapshot.folders.push_back(std::move(folder));
    }
    const uint64_t trees = in.number();
    for (uint64_t i = 0; in.ok && i < trees; i++) {
        WorkTree tree;
        tree.path = in.text();
        tree.id = in.identity();
        tree.dotGit = in.kept();
        tree.gitId = in.identity();
        tree.gitFolder = in.text();
        snapshot.trees.push_back(std::move(tree));
    }
    const uint64_t leftOut = first || second ? 0 : in.number();
    for (uint64_t i = 0; in.ok && i < leftOut; i++) snapshot.leftOut.insert(in.text());
    return in.ok && in.rest.empty() && !snapshot.workspace.empty();
}

// A stable name for a workspace's remembered git folders (FNV-1a of its path).
std::string workspaceKey(const std::string& workspace) {
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : workspace) hash = (hash ^ c) * 1099511628211ULL;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Makes the private folder (mode 0700) if need be; its descriptor.
Descriptor openNotesFolder(std::string& failure) {
    const std::string folder = RepositoryKeeper::notesFolder();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        failure = "'" + folder + "' cannot be made (" + describe(errno) + ")";
        return Descriptor();
    }
    Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) failure = "'" + folder + "' cannot be opened (" + describe(errno) + ")";
    return fd;
}

int writeWhole(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? errno : EIO;
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

// --- Putting back ----------------------------------------------------------------------------

// What is there in place of what was noted first goes out of git's reach by a rename to a name
// git never reads, beside it (a rename needs no space and no walk, however full the disk or deep
// the folder), and only then is the noted version written. Right after a command of this run
// what was moved aside is the command's and is removed. A note of an IDE that ended meanwhile
// is put back later, when what is there may be the user's own work since: it is kept, under a
// name that says so, not executable.
class PutBack {
public:
    enum class Mode { AfterCommand, LeftBehind };
    // `look`: the look before the command, brought up to date here; none for a note on disk,
    // which is looked through afresh where a repository is missed.
    PutBack(const Snapshot& snapshot, int workspace, Mode mode, Look* look = nullptr)
        : snapshot_(snapshot), workspace_(workspace), mode_(mode), look_(look) {
        const time_t now = time(nullptr);
        struct tm local {};
        char text[32] = "";
        if (localtime_r(&now, &local)) strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
        stamp_ = text;
    }

    std::vector<std::string> run() {
        // What the command changed is found by the look after it; it has no bound, since it must
        // find whatever the command made in its time.
        if (look_) {
            lookFailure_.clear();
            look_->update(workspace_, snapshot_.leftOut, watched(), false, lookFailure_);
            looked_ = true;
        }
        for (const GitFolder& folder : snapshot_.folders) {
            openUp(folder);
            Descriptor here = openBeneath(workspace_, folder.path);
            Identity now = here ? identityOf(here.get()) : Identity{};
            if (here && same(now, folder.id)) {
                restore(here.get(), folder.path, folder, false);
                continue;
            }
            // Another git folder in its place, which git takes as that repository's: it gets
            // its settings, unless it is another kept folder moved there (that one has its own).
            if (here && !keptFolder(now) && isGitFolder(here.get())) restore(here.get(), folder.path, folder, true);
            if (const std::string* moved = movedTo(folder.id)) {
                Descriptor there = openBeneath(workspace_, *moved);
                if (there && same(identityOf(there.get()), folder.id)) restore(there.get(), *moved, folder, false);
            } else if (!lookFailure_.empty()) {
                missed(folder);
            }
        }
        for (const WorkTree& tree : snapshot_.trees) {
            Descriptor here = openBeneath(workspace_, tree.path);
            if (here) checkDotGit(here.get(), tree.path, tree);
            if (here && same(identityOf(here.get()), tree.id)) continue;
            if (const std::string* moved = movedTo(tree.id)) {
                Descriptor there = openBeneath(workspace_, *moved);
                if (there && same(identityOf(there.get()), tree.id)) checkDotGit(there.get(), *moved, tree);
            }
        }
        if (look_) {
            madeInGitFolders();
            madeInTheUsersFolders();
        }
        return std::move(notes_);
    }

    // The first thing that could not be put back, with the reason; "" when everything was. And
    // what the user can do about it.
    const std::string& unfinished() const { return unfinished_; }
    const std::string& advice() const { return advice_; }

private:
    std::string shown(const std::string& path) const {
        return path.empty() ? snapshot_.workspace : snapshot_.workspace + "/" + path;
    }
    // Who changed what is put back: while a command runs, the user (or another program) may
    // change a repository's settings too, so what is replaced is set aside, never lost.
    std::string actor() const {
        return mode_ == Mode::AfterCommand ? "the command (or another program while it ran)"
                                           : "an agent's command cut short when the IDE ended (or a change made since)";
    }
    // The path of a name in the folder of the one at `path`.
    static std::string beside(const std::string& path, const std::string& name) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
    }
    // Where what was there is kept, for a note; "" when nothing was there.
    std::string keptAt(const std::string& path, const std::string& keptAs) const {
        return keptAs.empty() ? "" : ", and what was there is set aside as '" + shown(beside(path, keptAs)) + "'";
    }

    // The git folder's own mode back before it is opened: closed to its owner by the command, it
    // would keep its settings and hooks from being put back until the user opens it again.
    void openUp(const GitFolder& folder) {
        if (!folder.mode) return;
        const size_t slash = folder.path.rfind('/');
        Descriptor parent = openBeneath(workspace_, slash == std::string::npos ? "" : folder.path.substr(0, slash));
        const std::string name = folder.path.substr(slash == std::string::npos ? 0 : slash + 1);
        struct stat st {};
        if (!parent || name.empty() || fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || (st.st_mode & 07777) == folder.mode || !same(identityAt(parent.get(), name.c_str()), folder.id))
            return;
        fchmodat(parent.get(), name.c_str(), folder.mode, 0);
    }

    // Moves what is at the name out of git's reach, beside it; `aside` is its new name ("" when
    // nothing was there). Kept for the user, a file loses its execute bits.
    int moveAside(int folder, const std::string& name, std::string& aside) {
        aside.clear();
        struct stat st {};
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
        for (int n = 0;; n++) {
            const std::string kept = name.substr(0, 160) + ".dovra-set-aside-" + stamp_ + (n ? "-" + std::to_string(n) : "");
            if (renameat2(folder, name.c_str(), folder, kept.c_str(), RENAME_NOREPLACE) == 0) {
                if (S_ISREG(st.st_mode) && (st.st_mode & 0111)) fchmodat(folder, kept.c_str(), st.st_mode & 07666, 0);
                aside = kept;
                return 0;
            }
            if (errno != EEXIST || n >= 100) return errno;
        }
    }
    // What is there goes out of git's reach, kept beside its place (`keptAs`): it may be the
    // user's own work of the meantime.
    int clear(int folder, const std::string& name, const std::string&, std::string& keptAs) {
        return moveAside(folder, name, keptAs);
    }
    static bool isGitFolder(int fd) {
        std::vector<Entry> entries;
        return readEntries(fd, entries) == 0 && looksLikeGitFolder(entries);
    }
    bool keptFolder(const Identity& id) const {
        for (const GitFolder& folder : snapshot_.folders)
            if (same(folder.id, id)) return true;
        return false;
    }
    const GitFolder* keptFolderAt(const std::string& path) const {
        for (const GitFolder& folder : snapshot_.folders)
            if (folder.path == path) return &folder;
        return nullptr;
    }

    // The folders a look goes into even where they look like nothing (see Look::plainLeaf).
    std::unordered_set<uint64_t> watched() const {
        std::unordered_set<uint64_t> ids;
        for (const GitFolder& folder : snapshot_.folders) ids.insert(folder.id.ino);
        for (const WorkTree& tree : snapshot_.trees) ids.insert(tree.id.ino);
        return ids;
    }

    // Where a kept folder that is not at its place went: what the look after the command found
    // (for a note on disk, a look of its own the first time one is missed).
    const std::string* movedTo(const Identity& id) {
        if (!looked_) {
            looked_ = true;
            ownLook_ = std::make_unique<Look>();
            look_ = ownLook_.get();
            look_->update(workspace_, snapshot_.leftOut, watched(), false, lookFailure_);
        }
        const Folder* found = look_->find(id);
        if (!found) return nullptr;
        movedPaths_.push_back(pathOf(found));
        return &movedPaths_.back();
    }

    // A kept repository that is not at its place and could not be looked for: where the command
    // moved it, git could run what it planted there, so the put-back is unfinished until it is
    // found (or known gone).
    void missed(const GitFolder& folder) {
        std::string repository = folder.path;
        if (repository == ".git" || (repository.size() > 5 && repository.compare(repository.size() - 5, 5, "/.git") == 0))
            repository = repository.size() == 4 ? "" : repository.substr(0, repository.size() - 5);
        const std::string cause = "the repository '" + shown(repository) + "' is no longer at its place, and the workspace "
                                  "could not be looked through for it, since " + lookFailure_;
        if (unfinished_.empty()) {
            unfinished_ = cause;
            advice_ = "make that folder readable, or move the repository back, outside the agent, for instance in a "
                      "terminal (the IDE looks again before each command)";
        }
        notes_.push_back("(note: " + cause + "; where it was moved, git could run hooks or settings the command wrote "
                         "there, so until it is found the IDE runs no command and looks again before each one: make that "
                         "folder readable, or move the repository back, outside the agent)\n");
    }

    // A git folder the command made inside a kept one's (a submodule's in modules/, a worktree's
    // in worktrees/) is taken by git as that repository's: it keeps what a new one has, and the
    // hooks and settings the command gave it are set aside. A worktree's commondir that leads back
    // to the kept folder stays (it takes that one's settings, which are kept), and so does the
    // gitdir that names the worktree.
    void madeInGitFolders() {
        for (const GitFolder& kept : snapshot_.folders) {
            Folder* holder = look_->find(kept.id, kept.path);
            if (!holder) continue;
            const std::string holderPath = pathOf(holder);
            std::vector<std::string> made;
            Look::each(holder, [&](Folder& folder) {
                if (&folder != holder && folder.gitFolder && !keptFolder(folder.id)) made.push_back(pathOf(&folder));
                return true;
            });
            for (const std::string& path : made) {
                Descriptor fd = openBeneath(workspace_, path);
                if (!fd) continue;
                GitFolder fresh;
                fresh.path = path;
                std::string passed;
                for (size_t i = 0; i < keptCount; i++) readKept(fd.get(), keptNames[i], fresh.files[i]);
                readKept(fd.get(), "hooks", fresh.hooksFolder);
                fresh.files[0] = Kept{};
                fresh.files[1] = Kept{};
                const Kept& common = fresh.files[commondirIndex];
                if (common.kind != 'f' || lexical(join(snapshot_.workspace, path), firstLine(common.bytes)) !=
                                              join(snapshot_.workspace, holderPath))
                    fresh.files[commondirIndex] = Kept{};
                if (fresh.files[gitdirIndex].kind != 'f') fresh.files[gitdirIndex] = Kept{};
                if (fresh.hooksFolder.kind != 'd') fresh.hooksFolder = Kept{};
                const size_t before = notes_.size();
                restore(fd.get(), path, fresh, false);
                if (notes_.size() > before)
                    notes_.insert(notes_.begin() + static_cast<std::ptrdiff_t>(before),
                                  "(note: " + actor() + " made the git folder '" + shown(path) + "' inside the git folder '" +
                                      shown(holderPath) + "' of a repository that was there before it, where git takes it "
                                      "as that repository's, so it keeps none of the hooks and settings it was given:)\n");
            }
        }
    }

    // A ".git" the command made in a folder that was there before, within a repository's work
    // tree that was (or within the repository that holds the workspace), would have the user's
    // git there run the command's repository, hooks, fsmonitor and all: it is set aside. So are
    // the hooks and settings of such a folder the command made a git folder itself. A repository
    // made in a folder the command made itself is the command's own.
    void madeInTheUsersFolders() {
        for (const Look::Gained& gained : look_->gained()) {
            // A git folder in a kept one's place (its inode number used again) is put back above.
            if (keptFolder(gained.id) || keptFolderAt(gained.path)) continue;
            if (!gained.dotGit && (gained.path == ".git" || (gained.path.size() > 5 &&
                                                             gained.path.compare(gained.path.size() - 5, 5, "/.git") == 0)))
                continue;
            bool guarded = snapshot_.inRepository;
            for (const WorkTree& tree : snapshot_.trees)
                guarded = guarded || (gained.path != tree.path && (tree.path.empty() || (gained.path.size() > tree.path.size() &&
                                                                   gained.path.compare(0, tree.path.size(), tree.path) == 0 &&
                                                                   gained.path[tree.path.size()] == '/')));
            if (!guarded) continue;
            Descriptor fd = openBeneath(workspace_, gained.path);
            if (!fd || !same(identityOf(fd.get()), gained.id)) continue;
            if (!gained.dotGit) {
                GitFolder none;
                none.path = gained.path;
                readKept(fd.get(), "hooks", none.hooksFolder);
                if (none.hooksFolder.kind != 'd') none.hooksFolder = Kept{};
                const size_t before = notes_.size();
                restore(fd.get(), gained.path, none, false);
                if (notes_.size() > before)
                    notes_.insert(notes_.begin() + static_cast<std::ptrdiff_t>(before),
                                  "(note: " + actor() + " made the folder '" + shown(gained.path) + "', which was there "
                                      "before it in a repository of the user's, a git folder, so it keeps none of the hooks "
                                      "and settings it was given:)\n");
                continue;
            }
            const std::string at = join(gained.path, ".git");
            std::string keptAs;
            if (int error = clear(fd.get(), ".git", at, keptAs)) {
                failed(at, error);
                continue;
            }
            const std::string note = actor() + " made '" + shown(at) + "' in the folder '" + shown(gained.path) +
                                     "', which was there before it in a repository of the user's, so that git run there "
                                     "would take it as a repository of the command's, with its hooks and settings; it was "
                                     "set aside as '" + shown(beside(at, keptAs)) + "'";
            notes_.push_back("(note: " + note + ")\n");
            RepositoryKeeper::noteSetAside(snapshot_.workspace, note);
        }
    }

    void failed(const std::string& path, int error) {
        if (unfinished_.empty()) {
            unfinished_ = "'" + shown(path) + "' (" + describe(error) + ")";
            advice_ = "make room or remove it outside the agent, for instance in a terminal (the IDE tries again before "
                      "each command)";
        }
        notes_.push_back("(note: '" + shown(path) + "' could not be put back as it was before the command (" + describe(error) +
                         "), so git run in that repository could run what the command left there: remove it outside the "
                         "agent, for instance in a terminal, before running git there; until it is put back the IDE runs "
                         "no command and tries again before each one)\n");
    }

    // One kept file of a git folder (or a work tree's .git) back as noted.
    void restoreFile(int folder, const std::string& name, const std::string& path, const Kept& want, const char* what) {
        Kept now;
        if (int error = readKept(folder, name, now); error && error != EFBIG) return failed(path, error);
        if (now == want || (want.kind == 'd' && now.kind == 'd') || (want.kind == 'o' && now.kind == 'o')) return;
        if (want.kind && want.kind != 'f' && want.kind != 'l') return;
        std::string keptAs;
        int error = clear(folder, name, path, keptAs);
        if (!error && want.kind) error = placeAt(folder, name, want.kind, want.bytes, want.mode, want.uid, want.gid);
        if (error) return failed(path, error);
        if (!want.kind && (name == "commondir" || name == "config.worktree"))
            notes_.push_back("(note: " + actor() + " made '" + shown(path) +
                             "', which would have git take the repository's settings and hooks from another folder, so "
                             "it was " + (keptAs.empty() ? "removed" : "set aside as '" + shown(beside(path, keptAs)) + "'") +
                             ")\n");
        else if (!want.kind)
            notes_.push_back("(note: " + actor() + " made '" + shown(path) + "' in a repository that was there before it, " +
                             what + "; it was " +
                             (keptAs.empty() ? "removed" : "set aside as '" + shown(beside(path, keptAs)) + "'") + ")\n");
        else
            notes_.push_back("(note: " + actor() + " " + std::string(now.kind ? "changed" : "removed") + " '" + shown(path) +
                             "', " + what + " of a repository that was there before it; its version from before is back in "
                             "place" + keptAt(path, keptAs) + ")\n");
    }

    void restore(int fd, const std::string& path, const GitFolder& folder, bool replacement) {
        for (size_t i = 0; i < keptCount; i++) {
            Kept want = folder.files[i];
            if (replacement && static_cast<int>(i) == gitdirIndex) continue;
            // Taken into another folder, the common folder is named by its whole path.
            if (replacement && static_cast<int>(i) == commondirIndex && !folder.common.empty()) want.bytes = folder.common + "\n";
            restoreFile(fd, keptNames[i], join(path, keptNames[i]), want,
                        i == 0 || i == 1 ? "a setting file" : "which names the folder git takes the settings from");
        }
        restoreHooks(fd, path, folder);
        // A note on disk does not say what was in progress before its command.
        if (mode_ != Mode::AfterCommand) return;
        GitOperation operation = GitOperation::ofGitFolder(fd);
        if (operation.inProgress() && !(operation == folder.operation)) sayOperation(path, operation);
    }

    void restoreHooks(int fd, const std::string& path, const GitFolder& folder) {
        const std::string hooksPath = join(path, "hooks");
        if (folder.hooksFolder.kind != 'd') {
            restoreFile(fd, "hooks", hooksPath, folder.hooksFolder, "a folder of hooks git runs");
            return;
        }
        Kept now;
        if (int error = readKept(fd, "hooks", now)) return failed(hooksPath, error);
        // Its mode back before it is gone through: one the command closed to its owner is no
        // empty folder.
        if (now.kind == 'd' && (now.mode & 07777) != (folder.hooksFolder.mode & 07777))
            fchmodat(fd, "hooks", folder.hooksFolder.mode & 07777, 0);
        std::vector<Hook> present;
        Descriptor hooks;
        int readError = 0;
        if (now.kind == 'd') {
            hooks = openFolderAt(fd, "hooks");
            int64_t bytes = 0;
            readError = hooks ? readHooks(hooks.get(), "", 0, present, bytes) : errno;
        }
        if (now.kind != 'd' || readError) {
            // No folder, or one that cannot be gone through (too full or too deep, or closed):
            // made again as it was, with the samples git never runs that were there.
            std::string aside;
            if (int error = moveAside(fd, "hooks", aside)) return failed(hooksPath, error);
            if (mkdirat(fd, "hooks", 0700) != 0) return failed(hooksPath, errno);
            if (geteuid() == 0) fchownat(fd, "hooks", folder.hooksFolder.uid, folder.hooksFolder.gid, AT_SYMLINK_NOFOLLOW);
            fchmodat(fd, "hooks", folder.hooksFolder.mode & 07777, 0);
            hooks = openFolderAt(fd, "hooks");
            if (!hooks) return failed(hooksPath, errno);
            if (Descriptor was = aside.empty() ? Descriptor() : openFolderAt(fd, aside)) {
                std::vector<Entry> entries;
                if (readEntries(was.get(), entries) == 0)
                    for (const Entry& entry : entries)
                        if (entry.type == DT_REG && sampleName(entry.name))
                            renameat(was.get(), entry.name.c_str(), hooks.get(), entry.name.c_str());
            }
            present.clear();
            const std::string kept = keptAt(hooksPath, aside);
            if (readError && readError != EFBIG)
                notes_.push_back("(note: the hooks folder '" + shown(hooksPath) + "' of a repository that was there before " +
                                 actor() + " could not be gone through after it (" + describe(readError) +
                                 "); it was made again as it was" + kept + ")\n");
            else if (now.kind)
                notes_.push_back("(note: " + actor() + " replaced the hooks folder '" + shown(hooksPath) +
                                 "' of a repository that was there before it; it was made again as it was" + kept + ")\n");
        }
        std::map<std::string, const Kept*> wanted;
        for (const Hook& hook : folder.hooks) wanted[hook.path] = &hook.kept;
        // What the command added goes (a folder with all it holds), then what it changed or
        // removed comes back, each folder before what it holds.
        std::string removedFolder;
        for (const Hook& hook : present) {
            std::string_view below;
            if (Vx::IO::File::isWithin(hook.path, removedFolder, &below) && !below.empty()) continue;
            if (wanted.count(hook.path)) continue;
            const std::string at = join(hooksPath, hook.path);
            size_t slash = hook.path.rfind('/');
            Descriptor parent = openBeneath(hooks.get(), slash == std::string::npos ? "" : hook.path.substr(0, slash));
            std::string keptAs;
            int error = parent ? clear(parent.get(), hook.path.substr(slash + 1), at, keptAs) : errno;
            if (error) {
                failed(at, error);
                continue;
            }
            if (hook.kept.kind == 'd') removedFolder = hook.path;
            notes_.push_back("(note: " + actor() + " made the hook '" + shown(at) + "' in a repository that was there before it; it was " +
                             (keptAs.empty() ? "removed" : "set aside as '" + shown(beside(at, keptAs)) + "'") +
                             ", since git would run it with the user's rights)\n");
        }
        std::map<std::string, const Kept*> had;
        for (const Hook& hook : present) had[hook.path] = &hook.kept;
        for (const Hook& hook : folder.hooks) {
            auto it = had.find(hook.path);
            const bool missing = it == had.end();
            if (!missing && (*it->second == hook.kept || (hook.kept.kind == 'd' && it->second->kind == 'd' &&
                                                          (it->second->mode & 07777) == (hook.kept.mode & 07777))))
                continue;
            const std::string at = join(hooksPath, hook.path);
            size_t slash = hook.path.rfind('/');
            const std::string name = hook.path.substr(slash == std::string::npos ? 0 : slash + 1);
            Descriptor parent = openBeneath(hooks.get(), slash == std::string::npos ? "" : hook.path.substr(0, slash));
            if (!parent) {
                failed(at, errno);
                continue;
            }
            int error = 0;
            std::string keptAs;
            if (hook.kept.kind == 'd') {
                if (!missing && it->second->kind != 'd') error = clear(parent.get(), name, at, keptAs);
                if (!error && (missing || it->second->kind != 'd')) {
                    if (mkdirat(parent.get(), name.c_str(), 0700) != 0) error = errno;
                    else if (geteuid() == 0) fchownat(parent.get(), name.c_str(), hook.kept.uid, hook.kept.gid, AT_SYMLINK_NOFOLLOW);
                }
                if (!error && fchmodat(parent.get(), name.c_str(), hook.kept.mode & 07777, 0) != 0) error = errno;
            } else if (hook.kept.kind == 'f' || hook.kept.kind == 'l') {
                error = clear(parent.get(), name, at, keptAs);
                if (!error)
                    error = placeAt(parent.get(), name, hook.kept.kind, hook.kept.bytes, hook.kept.mode, hook.kept.uid, hook.kept.gid);
            } else {
                continue;
            }
            if (error) {
                failed(at, error);
                continue;
            }
            notes_.push_back("(note: " + actor() + " " + std::string(missing ? "removed" : "changed") + " the hook '" + shown(at) +
                             "' of a repository that was there before it; its version from before is back in place" +
                             keptAt(at, keptAs) + ")\n");
        }
    }

    // The ".git" of a work tree as noted: a file or link the command put there in its place
    // goes or is put back, a git folder there takes the settings of the one it stands for.
    void checkDotGit(int fd, const std::string& path, const WorkTree& tree) {
        Kept now;
        if (readKept(fd, ".git", now) != 0 || !now.kind) return;
        const std::string at = join(path, ".git");
        if (now.kind == 'd') {
            Descriptor git = openFolderAt(fd, ".git");
            if (!git) return;
            const Identity id = identityOf(git.get());
            if (keptFolder(id) || !isGitFolder(git.get())) return;
            // The git folder that was there, kept from the command (a home folder's .git): the
            // walks left it out, so its settings were never noted, and they are the user's.
            if (same(id, tree.gitId) && snapshot_.leftOut.count(tree.gitFolder)) return;
            // A git folder the command put where the user had one, or had a .git file or link:
            // git takes it as that repository's.
            const GitFolder* was = keptFolderAt(tree.gitFolder);
            GitFolder none;
            none.hooksFolder.kind = 0;
            restore(git.get(), at, was ? *was : none, true);
            return;
        }
        std::string keptAs;
        if (tree.dotGit.kind == 'f' || tree.dotGit.kind == 'l') {
            if (now == tree.dotGit) return;
            int error = clear(fd, ".git", at, keptAs);
            if (!error)
                error = placeAt(fd, ".git", tree.dotGit.kind, tree.dotGit.bytes, tree.dotGit.mode, tree.dotGit.uid, tree.dotGit.gid);
            if (error) return failed(at, error);
            notes_.push_back("(note: " + actor() + " changed '" + shown(at) +
                             "', which names the folder git takes the repository's settings and hooks from; its version "
                             "from before is back in place" + keptAt(at, keptAs) + ")\n");
            return;
        }
        if (tree.dotGit.kind == 'd') {
            if (int error = clear(fd, ".git", at, keptAs)) return failed(at, error);
            notes_.push_back("(note: " + actor() + " put '" + shown(at) +
                             "' where a repository's git folder was, naming another folder for git to take its settings "
                             "and hooks from; it was " +
                             (keptAs.empty() ? "removed" : "set aside as '" + shown(beside(at, keptAs)) + "'") + ")\n");
        }
    }

    void sayOperation(const std::string& path, const GitOperation& operation) {
        std::string repository = path;
        if (repository == ".git" || (repository.size() > 5 && repository.compare(repository.size() - 5, 5, "/.git") == 0))
            repository = repository.size() == 4 ? "" : repository.substr(0, repository.size() - 5);
        std::string text = "(note: the command left " + std::string(operation.kind == "am" ? "a series of patches (git am)"
                                                                                          : "a " + operation.kind) +
                           " in progress in the repository '" + shown(repository) + "'";
        if (!operation.queued.empty()) {
            text += ", with these lines still queued in '" + shown(join(path, operation.todo)) + "':";
            for (const std::string& line : operation.queued) text += "\n    " + line;
            text += "\nContinuing it (git " + (operation.kind == "am" ? std::string("am") : operation.kind) +
                    " --continue) runs them with the user's rights, outside the agent's confinement";
        } else if (!operation.todoUnread.empty()) {
            text += "; its list '" + shown(join(path, operation.todo)) + "' is not read: " + operation.todoUnread;
        }
        notes_.push_back(text + ")\n");
    }

    const Snapshot& snapshot_;
    int workspace_;
    Mode mode_;
    std::string stamp_;
    std::vector<std::string> notes_;
    std::string unfinished_;
    std::string advice_;
    Look* look_ = nullptr;
    std::unique_ptr<Look> ownLook_;
    bool looked_ = false;
    std::string lookFailure_;
    std::deque<std::string> movedPaths_;
};

// Takes the note's lock; the note's text when it is free (its command is over), else false.
bool takeLeftBehind(int folder, const std::string& name, Descriptor& fd, std::string& text) {
    fd = Descriptor(openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    struct stat st {};
    // Removed meanwhile by the IDE that wrote it: nothing is left to put back.
    if (fstat(fd.get(), &st) != 0 || st.st_nlink == 0) return false;
    return Vx::IO::ConfinedFolder::readAll(fd.get(), text, 0) == 0;
}

}  // namespace

// The look of a workspace, kept from one command to the next; taken by one command at a time.
struct RepositoryKeeper::Looking {
    std::mutex lock;
    Look look;
};

namespace {

std::mutex& looksLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
// Never torn down: a worker that ends after main returned still finds it.
std::map<std::string, std::shared_ptr<RepositoryKeeper::Looking>>& looks() {
    static auto* all = new std::map<std::string, std::shared_ptr<RepositoryKeeper::Looking>>;
    return *all;
}

// Whether a folder above the workspace holds a ".git" or is a git folder: git run in the
// workspace takes that repository, whose git folder no command reaches, as the one it is in.
bool inRepository(const std::string& workspace) {
    for (size_t slash = workspace.rfind('/'); slash != std::string::npos; slash = slash ? workspace.rfind('/', slash - 1) : std::string::npos) {
        const std::string above = slash ? workspace.substr(0, slash) : "/";
        struct stat st {};
        if (lstat((above == "/" ? "/.git" : above + "/.git").c_str(), &st) == 0) return true;
        Descriptor fd(open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<Entry> entries;
        if (fd && readEntries(fd.get(), entries) == 0 && looksLikeGitFolder(entries)) return true;
        if (slash == 0) break;
    }
    return false;
}

std::mutex& setAsideLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::map<std::string, std::vector<std::string>>& setAsideNotes() {
    static auto* all = new std::map<std::string, std::vector<std::string>>;
    return *all;
}

}  // namespace

std::shared_ptr<RepositoryKeeper::Looking> RepositoryKeeper::lookOf(const std::string& workspace) {
    std::lock_guard<std::mutex> hold(looksLock());
    auto& all = looks();
    auto& slot = all[workspace];
    if (!slot) {
        // The looks of a few workspaces are kept; one no command uses now goes first.
        for (auto it = all.begin(); all.size() > 4 && it != all.end();)
            it = it->second && it->second.use_count() == 1 && it->first != workspace ? all.erase(it) : std::next(it);
        slot = std::make_shared<Looking>();
    }
    return slot;
}

void RepositoryKeeper::forgetLook(const std::string& workspace) {
    std::lock_guard<std::mutex> hold(looksLock());
    looks().erase(workspace);
}

void RepositoryKeeper::noteSetAside(const std::string& workspace, const std::string& note) {
    std::lock_guard<std::mutex> hold(setAsideLock());
    auto& notes = setAsideNotes()[workspace];
    notes.push_back(note);
    if (notes.size() > 20) notes.erase(notes.begin());
}

std::vector<std::string> RepositoryKeeper::setAside(const std::string& workspace) {
    std::lock_guard<std::mutex> hold(setAsideLock());
    std::vector<std::string> out;
    for (const auto& [folder, notes] : setAsideNotes())
        if (AgentConfinement::within(folder, workspace) || AgentConfinement::within(workspace, folder))
            out.insert(out.end(), notes.begin(), notes.end());
    return out;
}

std::string RepositoryKeeper::notesFolder() {
    std::string config(Program::fromStartupDir(VX_STR("config"))->view());
    std::string real = Vx::IO::File::realPathOf(config);
    return (real.empty() ? config : real) + "/kept-repositories";
}

RepositoryKeeper::RepositoryKeeper(std::string workspace) : workspace_(std::move(workspace)) {}

void RepositoryKeeper::leaveOut(const Vx::Lang::ConfinementPlan& plan) {
    const auto within = AgentConfinement::within;
    auto relative = [&](const std::string& real) {
        return real == workspace_ ? std::string() : real.substr(workspace_ == "/" ? 1 : workspace_.size() + 1);
    };
    // The writable entries sorted, so that a home folder of many entries costs no square of
    // their number: what lies at or beneath a folder, and whether one of them holds it.
    std::vector<std::string> writable = plan.writable;
    std::sort(writable.begin(), writable.end());
    auto holdsWritableAt = [&](const std::string& folder) {
        if (std::binary_search(writable.begin(), writable.end(), folder)) return true;
        auto next = std::lower_bound(writable.begin(), writable.end(), folder == "/" ? folder : folder + "/");
        return next != writable.end() && within(*next, folder);
    };
    auto writableIn = [&](const std::string& folder) {
        if (holdsWritableAt(folder)) return true;
        for (std::string at = folder; at.size() > 1;) {
            const size_t slash = at.rfind('/');
            at = slash == 0 ? std::string("/") : at.substr(0, slash);
            if (std::binary_search(writable.begin(), writable.end(), at)) return true;
        }
        return false;
    };
    for (const std::vector<std::string>* kept : {&plan.readOnly, &plan.hidden})
        for (const std::string& path : *kept) {
            const bool holdsWorkspace = within(workspace_, path);
            if (!holdsWorkspace && !within(path, workspace_)) continue;
            const bool holdsWritable = holdsWritableAt(path);
            if (!holdsWritable) {
                if (holdsWorkspace) allLeftOut_ = true;
                else leftOut_.insert(relative(path));
                continue;
            }
            // A home folder's top: its entries that are not bound writable again stay read-only.
            if (holdsWorkspace && path != workspace_) continue;
            Descriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            std::vector<Entry> entries;
            if (!folder || readEntries(folder.get(), entries) != 0) continue;
            for (const Entry& entry : entries) {
                const std::string child = join(path, entry.name);
                if (entry.type == DT_DIR && !writableIn(child)) leftOut_.insert(relative(child));
            }
        }
}

RepositoryKeeper::~RepositoryKeeper() {
    if (noteFd_ >= 0) close(noteFd_);
    if (workspaceFd_ >= 0) close(workspaceFd_);
}

bool RepositoryKeeper::keep(std::string& refusal) {
    // The cause first: the chat's row of a tool shows the start of a refusal.
    const std::string lead = "commands are not run: ";
    const std::string why = ", and before each command the IDE notes the settings and hooks of every repository in the "
                            "workspace, to put back what the command changes";
    workspaceFd_ = open(workspace_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (workspaceFd_ < 0) {
        refusal = lead + "the workspace '" + workspace_ + "' cannot be opened (" + describe(errno) + ")";
        return false;
    }
    std::string failure;
    // The git folders kept before, by identity: one that no longer looks like one is still kept.
    const std::string knownName = "known-" + workspaceKey(workspace_);
    std::vector<Identity> known;
    std::unordered_set<uint64_t> watched;
    {
        Descriptor file;
        std::string text;
        if (Vx::IO::ConfinedFolder::openFileAt(AT_FDCWD, notesFolder() + "/" + knownName, file) == 0 &&
            Vx::IO::ConfinedFolder::readAll(file.get(), text, 16 << 20) == 0) {
            Reader in{text};
            while (in.ok && !in.rest.empty()) {
                Identity id = in.identity();
                if (in.ok && id.born != 0) {
                    known.push_back(id);
                    watched.insert(id.ino);
                }
            }
        }
    }
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->workspace = workspace_;
    snapshot->leftOut = leftOut_;
    // Nothing in the workspace is the command's to write: nothing there can change.
    if (allLeftOut_) {
        looking_.reset();
        snapshot_ = std::move(snapshot);
        return true;
    }
    looking_ = lookOf(workspace_);
    lookHeld_ = std::unique_lock<std::mutex>(looking_->lock);
    Look& look = looking_->look;
    if (!look.update(workspaceFd_, leftOut_, watched, true, failure)) {
        refusal = lead + failure + why + "; open a smaller folder as the workspace, or make that one readable, to run commands " +
                  "(the workspace is '" + workspace_ + "')";
        return false;
    }
    std::vector<std::pair<std::string, bool>> found;
    Look::each(look.top(), [&](Folder& folder) {
        bool gitFolder = folder.gitFolder;
        if (!gitFolder && watched.count(folder.id.ino))
            for (const Identity& one : known) gitFolder = gitFolder || same(one, folder.id);
        if (gitFolder || folder.dotGit) found.emplace_back(pathOf(&folder), gitFolder);
        return true;
    });
    for (const auto& [path, gitFolder] : found) {
        Descriptor fd = openBeneath(workspaceFd_, path);
        if (!fd) {
            refusal = lead + "the workspace's folder '" + (path.empty() ? "." : path) + "' cannot be read (" + describe(errno) +
                      ")" + why;
            return false;
        }
        if (gitFolder) {
            GitFolder folder;
            std::string passed;
            if (int error = noteGitFolder(fd.get(), workspace_, path, folder, passed)) {
                failure = error == EFBIG ? "the settings and hooks of the repository '" + join(workspace_, path) +
                                               "' are too large to keep: " + passed
                                         : "the settings and hooks of the repository '" + join(workspace_, path) +
                                               "' cannot be read (" + describe(error) + ")";
                refusal = lead + failure + why;
                return false;
            }
            snapshot->folders.push_back(std::move(folder));
        }
        struct stat st {};
        if (fstatat(fd.get(), ".git", &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        WorkTree tree;
        tree.path = path;
        tree.id = identityOf(fd.get());
        if (int error = readKept(fd.get(), ".git", tree.dotGit)) {
            refusal = lead + "'" + join(join(workspace_, path), ".git") + "' cannot be read (" + describe(error) + ")" + why;
            return false;
        }
        if (tree.dotGit.kind == 'd') {
            tree.gitId = identityAt(fd.get(), ".git");
            tree.gitFolder = join(path, ".git");
        } else if (tree.dotGit.kind == 'f' && firstLine(tree.dotGit.bytes).rfind("gitdir: ", 0) == 0) {
            std::string named = lexical(join(workspace_, path), firstLine(tree.dotGit.bytes).substr(8));
            if (std::string_view below; Vx::IO::File::isWithin(named, workspace_, &below) && !below.empty())
                tree.gitFolder = std::string(below);
        } else if (tree.dotGit.kind == 'l') {
            std::string named = lexical(join(workspace_, path), tree.dotGit.bytes);
            if (std::string_view below; Vx::IO::File::isWithin(named, workspace_, &below) && !below.empty())
                tree.gitFolder = std::string(below);
        }
        snapshot->trees.push_back(std::move(tree));
    }
    snapshot->inRepository = inRepository(workspace_);
    // A workspace without repositories, that had none kept before, has nothing to note (but the
    // look after the command still finds what it made in the repository that holds the workspace).
    if (snapshot->folders.empty() && snapshot->trees.empty() && known.empty()) {
        snapshot_ = std::move(snapshot);
        return true;
    }
    Descriptor notes = openNotesFolder(failure);
    if (!notes) {
        refusal = lead + "the folder for the notes of the workspace's repositories' settings, " + failure + why;
        return false;
    }
    // The note on disk first, under a lock held while the command runs: an IDE that ends
    // meanwhile leaves it for the next start to put back.
    const std::string name = "command-" + std::to_string(getpid()) + "-" + temporaryName().substr(16) + ".kept";
    Descriptor note(openat(notes.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    int error = note ? 0 : errno;
    if (!error && flock(note.get(), LOCK_EX) != 0) error = errno;
    if (!error) error = writeWhole(note.get(), serialise(*snapshot));
    if (error) {
        if (note) unlinkat(notes.get(), name.c_str(), 0);
        refusal = lead + "the note of the workspace's repositories' settings cannot be written in '" + notesFolder() + "' (" +
                  describe(error) + ")" + why;
        return false;
    }
    std::string knownText;
    for (const GitFolder& folder : snapshot->folders)
        if (folder.id.born != 0) put(knownText, folder.id);
    if (knownText.empty()) {
        unlinkat(notes.get(), knownName.c_str(), 0);
    } else {
        const std::string knownTemp = knownName + temporaryName().substr(15);
        Descriptor knownFile(openat(notes.get(), knownTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (knownFile && writeWhole(knownFile.get(), knownText) == 0)
            renameat(notes.get(), knownTemp.c_str(), notes.get(), knownName.c_str());
        else
            unlinkat(notes.get(), knownTemp.c_str(), 0);
    }
    noteFd_ = note.release();
    notePath_ = notesFolder() + "/" + name;
    snapshot_ = std::move(snapshot);
    return true;
}

namespace {

// The notes of a put-back, each on the IDE's log (escaped, as the paths are a command's).
void logNotes(const std::vector<std::string>& notes) {
    for (const std::string& note : notes)
        if (note.find("in progress in the repository") == std::string::npos)
            Vx::Lang::LogLine::print("[agent] " + note.substr(0, note.size() - 1));
}

}  // namespace

std::vector<std::string> RepositoryKeeper::putBack() {
    if (!snapshot_) return {};
    PutBack putting(*snapshot_, workspaceFd_, PutBack::Mode::AfterCommand, looking_ ? &looking_->look : nullptr);
    std::vector<std::string> notes = putting.run();
    if (looking_ && looking_->look.count() > folderLimit) {
        // What the command made passes what a look keeps: the next one reads afresh.
        lookHeld_.unlock();
        forgetLook(workspace_);
        looking_.reset();
    }
    if (lookHeld_.owns_lock()) lookHeld_.unlock();
    // Put back: the note on disk has done its work. Where something could not be, it stays,
    // its lock let go, for the next command or start to finish.
    if (noteFd_ >= 0) {
        if (putting.unfinished().empty()) unlink(notePath_.c_str());
        close(noteFd_);
        noteFd_ = -1;
    }
    // What was set aside or could not be put back reaches the user too: the answer goes to the
    // agent.
    logNotes(notes);
    snapshot_.reset();
    return notes;
}

std::vector<std::string> RepositoryKeeper::putBackLeftBehind(std::string* refusal) {
    std::vector<std::string> notes;
    const std::string folder = notesFolder();
    Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return notes;
    std::vector<Entry> entries;
    if (readEntries(fd.get(), entries) != 0) return notes;
    for (const Entry& entry : entries) {
        if (entry.name.rfind("command-", 0) != 0 || entry.name.size() < 6 ||
            entry.name.compare(entry.name.size() - 5, 5, ".kept") != 0)
            continue;
        Descriptor note;
        std::string text;
        if (!takeLeftBehind(fd.get(), entry.name, note, text)) continue;
        Snapshot snapshot;
        if (parse(text, snapshot)) {
            Descriptor workspace(open(snapshot.workspace.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (workspace) {
                PutBack putting(snapshot, workspace.get(), PutBack::Mode::LeftBehind);
                std::vector<std::string> said = putting.run();
                notes.insert(notes.end(), said.begin(), said.end());
                if (!putting.unfinished().empty()) {
                    // Kept for the next try.
                    if (refusal && refusal->empty()) {
                        logNotes(said);
                        *refusal = "commands are not run: what an agent's command changed in the settings and hooks of "
                                   "a repository could not all be put back, so git run there could run what it left: " +
                                   putting.unfinished() + "; " + putting.advice();
                    }
                    continue;
                }
            }
        }
        unlinkat(fd.get(), entry.name.c_str(), 0);
    }
    return notes;
}

}  // namespace RiDir
