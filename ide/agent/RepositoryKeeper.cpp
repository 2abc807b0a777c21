#include "ide/agent/RepositoryKeeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string_view>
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

// What one kept file (or a hook) may hold, and a hooks folder in all.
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

// A folder opened to be emptied: made searchable, readable and writable first where it is this
// user's (a command may have closed one of its own folders to its owner).
Descriptor openToEmpty(int at, const std::string& name) {
    Descriptor inner = openFolderAt(at, name);
    if (!inner && errno == EACCES && fchmodat(at, name.c_str(), 0700, 0) == 0) inner = openFolderAt(at, name);
    if (inner) fchmod(inner.get(), 0700);
    return inner;
}

// Removes what is at the name in the folder, a folder with all it holds however deep, holding
// two descriptors at most (the way back up is ".."); 0 or the errno.
int removeAllAt(int folder, const std::string& name) {
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    // The names from `folder` down to the folder being emptied.
    std::vector<std::string> chain{name};
    Descriptor current = openToEmpty(folder, name);
    if (!current) return errno;
    std::vector<Entry> entries;
    for (;;) {
        if (int error = readEntries(current.get(), entries)) return error;
        const Entry* inner = nullptr;
        for (const Entry& entry : entries) {
            if (entry.type == DT_DIR) inner = inner ? inner : &entry;
            else if (unlinkat(current.get(), entry.name.c_str(), 0) != 0 && errno != ENOENT) return errno;
        }
        if (inner) {
            chain.push_back(inner->name);
            current = openToEmpty(current.get(), inner->name);
            if (!current) return errno;
            continue;
        }
        const std::string emptied = chain.back();
        chain.pop_back();
        Descriptor parent(chain.empty() ? fcntl(folder, F_DUPFD_CLOEXEC, 3)
                                        : openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parent) return errno;
        if (unlinkat(parent.get(), emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
        if (chain.empty()) return 0;
        current = std::move(parent);
    }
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
int readKept(int folder, const std::string& name, Kept& kept) {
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
        Descriptor file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file) return errno;
        if (int error = Vx::IO::ConfinedFolder::readAll(file.get(), kept.bytes, maxKeptBytes)) return error;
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

bool sampleName(const std::string& path) {
    return path.find('/') == std::string::npos && path.size() > 7 && path.compare(path.size() - 7, 7, ".sample") == 0;
}

// Everything beneath hooks/; 0 or the errno (EFBIG past the bounds).
int readHooks(int hooks, const std::string& prefix, int depth, std::vector<Hook>& out, int64_t& bytes) {
    std::vector<Entry> entries;
    if (int error = readEntries(hooks, entries)) return error;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
        const std::string path = join(prefix, entry.name);
        if (sampleName(path)) continue;
        Hook hook{path, {}};
        if (int error = readKept(hooks, entry.name, hook.kept)) return error;
        bytes += static_cast<int64_t>(hook.kept.bytes.size());
        if (out.size() >= maxHookEntries || bytes > maxHooksBytes || depth > maxHookDepth) return EFBIG;
        out.push_back(hook);
        if (hook.kept.kind == 'd') {
            Descriptor inner = openFolderAt(hooks, entry.name);
            if (!inner) return errno;
            if (int error = readHooks(inner.get(), path, depth + 1, out, bytes)) return error;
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
    // What the walks leave out (not kept on disk: a note put back later looks through it all).
    std::unordered_set<std::string> leftOut;
};

namespace {

using Snapshot = RepositoryKeeper::Snapshot;

// --- The walk ------------------------------------------------------------------------------

// Every folder beneath the root, depth first: `visit` sees each one's descriptor, its path
// relative to the root and its entries, and whether its inode number is one of `watched`.
class Walk {
public:
    using Visit = std::function<bool(int fd, const std::string& path, const std::vector<Entry>& entries, bool watched)>;

    // `leftOut` (may be null): folders, relative to the root, that are not gone into.
    Walk(const std::unordered_set<uint64_t>& watched, Visit visit, const std::unordered_set<std::string>* leftOut = nullptr)
        : watched_(watched), visit_(std::move(visit)), leftOut_(leftOut && !leftOut->empty() ? leftOut : nullptr) {}

    // false with the reason in `failure`.
    bool run(int root, std::string& failure) {
        deadline_ = Clock::now() + std::chrono::milliseconds(RepositoryKeeper::timeLimitMillis);
        struct statfs fs {};
        struct stat st {};
        if (fstatfs(root, &fs) == 0 && fstat(root, &st) == 0 &&
            (fs.f_type == 0xEF53 || fs.f_type == 0x58465342 || fs.f_type == 0x01021994))
            leafDevice_ = st.st_dev;
        std::vector<Frame> stack;
        Frame first;
        // Opened afresh: a copy of the descriptor would share its place in the listing.
        first.fd = Descriptor(openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!first.fd || !enter(first, false, failure)) return failure.empty() ? fail(failure, "", errno) : false;
        stack.push_back(std::move(first));
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.folders.size()) {
                Frame done = std::move(stack.back());
                stack.pop_back();
                if (!stack.empty() && !stack.back().fd) {
                    // The parent gave its descriptor up: it is found again from here.
                    Frame& parent = stack.back();
                    parent.fd = Descriptor(openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    if (!parent.fd || !same(identityOf(parent.fd.get()), parent.id)) {
                        failure = "the workspace's folder '" + parent.path + "' moved while its folders were looked through";
                        return false;
                    }
                }
                continue;
            }
            const Entry& entry = top.folders[top.next++];
            Frame next;
            next.path = join(top.path, entry.name);
            next.fd = openFolderAt(top.fd.get(), entry.name);
            if (!next.fd) {
                const int error = errno;
                if (error == ENOENT || error == ENOTDIR || error == ELOOP) continue;
                struct stat st {};
                // A folder of someone else's that this user cannot read, the user's commands
                // cannot write either; one of the user's own they could open up.
                if (error == EACCES && fstatat(top.fd.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    st.st_uid != geteuid())
                    continue;
                return fail(failure, next.path, error);
            }
            if (!enter(next, watched_.count(entry.ino) != 0, failure)) return false;
            stack.push_back(std::move(next));
            if (stack.size() > maxOpenFolders) {
                Frame& old = stack[stack.size() - maxOpenFolders - 1];
                if (old.fd) {
                    old.id = identityOf(old.fd.get());
                    old.fd = Descriptor();
                }
            }
        }
        return true;
    }

    size_t folders() const { return folders_; }

private:
    struct Frame {
        Descriptor fd;
        std::string path;
        std::vector<Entry> folders;
        size_t next = 0;
        Identity id;
    };

    static bool fail(std::string& failure, const std::string& path, int error) {
        failure = "the workspace's folder '" + (path.empty() ? std::string(".") : path) + "' cannot be read (" +
                  describe(error) + ")";
        return false;
    }

    // One more folder within the bounds.
    bool count(std::string& failure) {
        if (++folders_ > RepositoryKeeper::folderLimit) {
            failure = "the workspace holds more than " + std::to_string(RepositoryKeeper::folderLimit) + " folders";
            return false;
        }
        if (folders_ % 256 == 0 && Clock::now() > deadline_) {
            const int64_t limit = RepositoryKeeper::timeLimitMillis;
            failure = "looking through the workspace's folders for repositories took longer than " +
                      (limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms") + " (" +
                      std::to_string(folders_) + " folders were looked at)";
            return false;
        }
        return true;
    }

    // A folder without folders in it (on a file system that counts a folder's links: two), whose
    // .git is nothing: neither a work tree nor a git folder, so not opened. A worktree's git
    // folder may hold no folder, nor may a .git, and one watched for is always looked at.
    bool plainLeaf(const Frame& parent, const Entry& entry) const {
        // A git folder whose objects, refs, config and hooks are all links holds no folder either.
        if (!leafDevice_ || watched_.count(entry.ino) || entry.name == ".git") return false;
        if (parent.path == "worktrees" || (parent.path.size() > 10 && parent.path.compare(parent.path.size() - 10, 10, "/worktrees") == 0))
            return false;
        struct stat st {};
        if (fstatat(parent.fd.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_dev != *leafDevice_ || st.st_nlink != 2)
            return false;
        return fstatat(parent.fd.get(), (entry.name + "/.git").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    }

    bool enter(Frame& frame, bool watched, std::string& failure) {
        if (!count(failure)) return false;
        std::vector<Entry> entries;
        if (int error = readEntries(frame.fd.get(), entries)) return fail(failure, frame.path, error);
        if (!visit_(frame.fd.get(), frame.path, entries, watched)) return false;
        for (Entry& entry : entries) {
            if (entry.type != DT_DIR) continue;
            if (leftOut_ && leftOut_->count(join(frame.path, entry.name))) continue;
            if (!plainLeaf(frame, entry)) frame.folders.push_back(std::move(entry));
            else if (!count(failure)) return false;
        }
        return true;
    }

    const std::unordered_set<uint64_t>& watched_;
    Visit visit_;
    const std::unordered_set<std::string>* leftOut_;
    size_t folders_ = 0;
    // The device of the root where its file system counts a folder's links as one for itself,
    // one for its name and one for each folder in it (ext4, XFS, tmpfs).
    std::optional<dev_t> leafDevice_;
    Clock::time_point deadline_;
};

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

// The note of one git folder; 0 or the errno (EFBIG past the bounds).
int noteGitFolder(int fd, const std::string& workspace, const std::string& path, GitFolder& folder) {
    folder.path = path;
    folder.id = identityOf(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    folder.mode = st.st_mode & 07777;
    for (size_t i = 0; i < keptCount; i++)
        if (int error = readKept(fd, keptNames[i], folder.files[i])) return error;
    if (int error = readKept(fd, "hooks", folder.hooksFolder)) return error;
    if (folder.hooksFolder.kind == 'd') {
        Descriptor hooks = openFolderAt(fd, "hooks");
        if (!hooks) return errno;
        int64_t bytes = 0;
        if (int error = readHooks(hooks.get(), "", 0, folder.hooks, bytes)) return error;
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

// The first form of the note held no git folder's own mode.
constexpr std::string_view noteHeader = "dovra-kept-repositories 2\n";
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
    return out;
}

bool parse(std::string_view text, Snapshot& snapshot) {
    const bool first = text.substr(0, firstNoteHeader.size()) == firstNoteHeader;
    if (!first && text.substr(0, noteHeader.size()) != noteHeader) return false;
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
    PutBack(const Snapshot& snapshot, int workspace, Mode mode) : snapshot_(snapshot), workspace_(workspace), mode_(mode) {
        const time_t now = time(nullptr);
        struct tm local {};
        char text[32] = "";
        if (localtime_r(&now, &local)) strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
        stamp_ = text;
    }

    std::vector<std::string> run() {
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
        return std::move(notes_);
    }

    // The first thing that could not be put back, with the reason; "" when everything was.
    const std::string& unfinished() const { return unfinished_; }

private:
    std::string shown(const std::string& path) const {
        return path.empty() ? snapshot_.workspace : snapshot_.workspace + "/" + path;
    }
    // Who changed what is put back.
    std::string actor() const {
        return mode_ == Mode::AfterCommand ? "the command"
                                           : "an agent's command cut short when the IDE ended (or a change made since)";
    }
    // The path of a name in the folder of the one at `path`.
    static std::string beside(const std::string& path, const std::string& name) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
    }
    // Where what was there is kept, for a note; "" when it was removed.
    std::string keptAt(const std::string& path, const std::string& keptAs) const {
        return keptAs.empty() ? "" : ", and what was there is kept as '" + shown(beside(path, keptAs)) + "'";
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
        if (mode_ == Mode::AfterCommand) {
            const std::string temp = temporaryName();
            if (renameat(folder, name.c_str(), folder, temp.c_str()) != 0) return errno;
            aside = temp;
            return 0;
        }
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
    // After a command, what it left is removed once it is out of git's reach; `keptAs` names
    // what is kept instead.
    int clear(int folder, const std::string& name, const std::string& path, std::string& keptAs) {
        keptAs.clear();
        std::string aside;
        if (int error = moveAside(folder, name, aside)) return error;
        if (aside.empty()) return 0;
        if (mode_ == Mode::LeftBehind) {
            keptAs = aside;
            return 0;
        }
        drop(folder, aside, path);
        return 0;
    }
    void drop(int folder, const std::string& aside, const std::string& path) {
        if (int error = removeAllAt(folder, aside))
            notes_.push_back("(note: what the command left at '" + shown(path) + "' was moved out of git's reach, but '" +
                             shown(beside(path, aside)) +
                             "' could not be removed (" + describe(error) + "))\n");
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

    // Where a kept folder that is not at its place went: one walk of the workspace, the first
    // time one is missed.
    const std::string* movedTo(const Identity& id) {
        if (!looked_) {
            looked_ = true;
            std::unordered_set<uint64_t> watched;
            for (const GitFolder& folder : snapshot_.folders) watched.insert(folder.id.ino);
            for (const WorkTree& tree : snapshot_.trees) watched.insert(tree.id.ino);
            Walk walk(
                watched,
                [&](int fd, const std::string& path, const std::vector<Entry>&, bool hit) {
                    if (hit) found_.emplace_back(identityOf(fd), path);
                    return true;
                },
                &snapshot_.leftOut);
            std::string failure;
            if (!walk.run(workspace_, failure))
                notes_.push_back("(note: a repository that was in the workspace before the command is no longer at its "
                                 "place, and the workspace could not be looked through for it, since " + failure +
                                 "; where the command moved it, git could run hooks or settings the command wrote there: "
                                 "look at its hooks and settings outside the agent)\n");
        }
        for (const auto& [identity, path] : found_)
            if (same(identity, id)) return &path;
        return nullptr;
    }

    void failed(const std::string& path, int error) {
        if (unfinished_.empty()) unfinished_ = "'" + shown(path) + "' (" + describe(error) + ")";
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
                             "', " + what + " of a repository that was there before it; it was put back as it was" +
                             keptAt(path, keptAs) + ")\n");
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
            if (!aside.empty() && mode_ == Mode::AfterCommand) drop(fd, aside, hooksPath);
            present.clear();
            const std::string kept = mode_ == Mode::AfterCommand || aside.empty() ? "" : keptAt(hooksPath, aside);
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
                             "' of a repository that was there before it; it was put back as it was" + keptAt(at, keptAs) + ")\n");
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
                             "', which names the folder git takes the repository's settings and hooks from; it was put "
                             "back as it was" + keptAt(at, keptAs) + ")\n");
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
        }
        notes_.push_back(text + ")\n");
    }

    const Snapshot& snapshot_;
    int workspace_;
    Mode mode_;
    std::string stamp_;
    std::vector<std::string> notes_;
    std::string unfinished_;
    bool looked_ = false;
    std::vector<std::pair<Identity, std::string>> found_;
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
    auto writableIn = [&](const std::string& folder) {
        for (const std::string& writable : plan.writable)
            if (within(writable, folder) || within(folder, writable)) return true;
        return false;
    };
    for (const std::vector<std::string>* kept : {&plan.readOnly, &plan.hidden})
        for (const std::string& path : *kept) {
            const bool holdsWorkspace = within(workspace_, path);
            if (!holdsWorkspace && !within(path, workspace_)) continue;
            bool holdsWritable = false;
            for (const std::string& writable : plan.writable) holdsWritable = holdsWritable || within(writable, path);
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
        Descriptor file(open((notesFolder() + "/" + knownName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        std::string text;
        if (file && Vx::IO::ConfinedFolder::readAll(file.get(), text, 16 << 20) == 0) {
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
        snapshot_ = std::move(snapshot);
        return true;
    }
    Walk walk(watched, [&](int fd, const std::string& path, const std::vector<Entry>& entries, bool hit) {
        bool gitFolder = looksLikeGitFolder(entries);
        if (!gitFolder && hit) {
            const Identity id = identityOf(fd);
            for (const Identity& one : known) gitFolder = gitFolder || same(one, id);
        }
        if (gitFolder) {
            GitFolder folder;
            if (int error = noteGitFolder(fd, workspace_, path, folder)) {
                failure = error == EFBIG ? "the settings and hooks of the repository '" + join(workspace_, path) +
                                               "' are too large to keep (more than " + std::to_string(maxHookEntries) +
                                               " hooks or " + std::to_string(maxHooksBytes >> 20) + " MB)"
                                         : "the settings and hooks of the repository '" + join(workspace_, path) +
                                               "' cannot be read (" + describe(error) + ")";
                return false;
            }
            snapshot->folders.push_back(std::move(folder));
        }
        for (const Entry& entry : entries) {
            if (entry.name != ".git") continue;
            WorkTree tree;
            tree.path = path;
            tree.id = identityOf(fd);
            if (int error = readKept(fd, ".git", tree.dotGit)) {
                failure = "'" + join(join(workspace_, path), ".git") + "' cannot be read (" + describe(error) + ")";
                return false;
            }
            if (tree.dotGit.kind == 'd') {
                tree.gitId = identityAt(fd, ".git");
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
        return true;
    }, &leftOut_);
    if (!walk.run(workspaceFd_, failure)) {
        refusal = lead + failure + why + "; open a smaller folder as the workspace, or make that one readable, to run commands " +
                  "(the workspace is '" + workspace_ + "')";
        return false;
    }
    // A workspace without repositories, that had none kept before, has nothing to note.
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

// What could not be put back reaches the user too: the answer goes to the agent.
void logUnfinished(const std::vector<std::string>& notes) {
    for (const std::string& note : notes)
        if (note.find("' could not be put back as it was") != std::string::npos)
            Vx::Lang::LogLine::print("[agent] " + note.substr(0, note.size() - 1));
}

}  // namespace

std::vector<std::string> RepositoryKeeper::putBack() {
    if (!snapshot_) return {};
    PutBack putting(*snapshot_, workspaceFd_, PutBack::Mode::AfterCommand);
    std::vector<std::string> notes = putting.run();
    // Put back: the note on disk has done its work. Where something could not be, it stays,
    // its lock let go, for the next command or start to finish.
    if (noteFd_ >= 0) {
        if (putting.unfinished().empty()) unlink(notePath_.c_str());
        close(noteFd_);
        noteFd_ = -1;
    }
    if (!putting.unfinished().empty()) logUnfinished(notes);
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
                        logUnfinished(said);
                        *refusal = "commands are not run: what an agent's command changed in the settings and hooks of "
                                   "a repository could not all be put back, so git run there could run what it left: " +
                                   putting.unfinished() +
                                   "; make room or remove it outside the agent, for instance in a terminal (the IDE "
                                   "tries again before each command)";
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
