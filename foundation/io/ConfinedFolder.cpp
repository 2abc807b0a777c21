#include "foundation/io/ConfinedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "foundation/lang/Exception.h"

namespace Vx::IO {

using Lang::String;

namespace {

constexpr int maxConfinedLinkHops = 40;
// A rename anywhere on the system while the kernel resolves a ".." makes it answer EAGAIN.
constexpr int maxRaceRetries = 8;

std::atomic<ConfinedFolder::Resolver> chosenResolver{ConfinedFolder::Resolver::Kernel};

// openat2 beneath dirfd, with no magic links (/proc/self/fd/N would lead anywhere).
int openBeneath(int dirfd, const std::string& path, int flags) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; attempt++) {
        long fd = syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno != EAGAIN || attempt == maxRaceRetries) return -1;
    }
}

// The target of the link name in dirfd ("" for a descriptor of the link itself); false with
// errno set.
bool readLinkAt(int dirfd, const char* name, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlinkat(dirfd, name, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        if (buffer.size() > PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The rest of path after prefix when path is prefix itself or lies beneath it.
bool stripPrefix(std::string_view path, const std::string& prefix, std::string& rest) {
    if (prefix.empty()) return false;
    std::string_view base = prefix;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (base == "/") base = "";
    else if (path.substr(0, base.size()) != base) return false;
    std::string_view after = path.substr(base.size());
    if (!after.empty() && after[0] != '/') return false;
    if (base.empty() && after.empty()) return false;
    // "root//f" is "f" in root, as the system reads it.
    while (!after.empty() && after[0] == '/') after.remove_prefix(1);
    rest = std::string(after);
    return true;
}

void pushFront(std::deque<std::string>& todo, std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) todo.push_front(*part);
}

}  // namespace

ConfinedFolder::Descriptor& ConfinedFolder::Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

ConfinedFolder::Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

void ConfinedFolder::useResolver(Resolver resolver) noexcept { chosenResolver = resolver; }

ConfinedFolder::ConfinedFolder(const Ref<String>& folder) {
    VX_FRAME();
    givenPath_ = folder ? folder->toStdString() : std::string();
    if (givenPath_.empty() || givenPath_.find('\0') != std::string::npos) fail(VX_STR("Cannot open the folder"), ENOENT);
    char* real = ::realpath(givenPath_.c_str(), nullptr);
    if (!real) fail(String::fromUtf8("Cannot open the folder '" + givenPath_ + "'"), errno);
    realPath_ = real;
    std::free(real);
    if (char* here = ::getcwd(nullptr, 0)) {
        workingFolder_ = here;
        std::free(here);
    }
    absoluteGiven_ = givenPath_;
    if (absoluteGiven_[0] != '/') absoluteGiven_ = workingFolder_.empty() ? realPath_ : workingFolder_ + "/" + givenPath_;
    root_ = Descriptor(::open(realPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_) fail(String::fromUtf8("Cannot open the folder '" + givenPath_ + "'"), errno);
}

bool ConfinedFolder::relativeOf(std::string_view path, std::string& relative) const {
    if (path.empty() || path[0] != '/') {
        relative = std::string(path);
        return true;
    }
    return stripPrefix(path, realPath_, relative) || stripPrefix(path, absoluteGiven_, relative);
}

bool ConfinedFolder::relativeOfNamed(std::string_view path, std::string& relative) const {
    if (!path.empty() && path[0] == '/') return relativeOf(path, relative);
    // Without a working folder a relative name cannot be placed: it counts as outside.
    if (workingFolder_.empty()) return false;
    return relativeOf(workingFolder_ + "/" + std::string(path), relative);
}

int ConfinedFolder::locate(std::string_view path, Place& place, LastLink last) const {
    if (path.find('\0') != std::string_view::npos) return EINVAL;
    std::string rel;
    if (!relativeOf(path, rel)) return outside;
    if (chosenResolver == Resolver::Walk) return walk(rel, place, last);
    for (int hops = 0;; hops++) {
        while (rel.size() > 1 && rel.back() == '/') rel.pop_back();
        size_t slash = rel.rfind('/');
        std::string parent = slash == std::string::npos ? std::string(".") : rel.substr(0, slash);
        std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") {
            parent = rel.empty() ? std::string(".") : rel;
            name = ".";
        }
        if (parent.empty()) parent = ".";
        Descriptor folder(openBeneath(root_.get(), parent, O_PATH | O_DIRECTORY));
        if (!folder) {
            int error = errno;
            // No openat2 here, a filter refusing it, a link it will not follow, or renames
            // elsewhere that kept racing every retry: the walk decides.
            if (error == ENOSYS || error == EPERM || error == EXDEV || error == EAGAIN) return walk(rel, place, last);
            return error;
        }
        bool link = false;
        if (name != "." && last == LastLink::Follow) {
            struct stat st;
            if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                link = S_ISLNK(st.st_mode);
            else if (errno != ENOENT)
                return errno;
        }
        if (!link) {
            place.folder = std::move(folder);
            place.name = name;
            return 0;
        }
        if (hops >= maxConfinedLinkHops) return ELOOP;
        std::string target;
        if (!readLinkAt(folder.get(), name.c_str(), target)) return errno;
        if (target.empty()) return ENOENT;
        if (target[0] == '/') {
            if (!stripPrefix(target, realPath_, rel)) return outside;
        } else {
            rel = parent == "." ? target : parent + "/" + target;
        }
    }
}

int ConfinedFolder::walk(std::string_view path, Place& place, LastLink last) const {
    std::vector<Descriptor> stack;  // the folders walked into beneath the root
    std::deque<std::string> todo;
    pushFront(todo, path);
    int hops = 0;
    auto top = [&] { return stack.empty() ? root_.get() : stack.back().get(); };
    std::string name = ".";
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        bool final = todo.empty();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (stack.empty()) return outside;
            stack.pop_back();
            continue;
        }
        Descriptor entry(::openat(top(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry) {
            if (final && errno == ENOENT) {
                name = part;
                break;
            }
            return errno;
        }
        struct stat st;
        if (fstat(entry.get(), &st) != 0) return errno;
        if (S_ISLNK(st.st_mode)) {
            if (final && last == LastLink::Keep) {
                name = part;
                break;
            }
            if (++hops > maxConfinedLinkHops) return ELOOP;
            std::string target;
            if (!readLinkAt(entry.get(), "", target)) return errno;
            if (target.empty()) return ENOENT;
            if (target[0] == '/') {
                std::string rest;
                if (!stripPrefix(target, realPath_, rest)) return outside;
                stack.clear();
                target = rest;
            }
            pushFront(todo, target);
            continue;
        }
        if (final) {
            name = part;
            break;
        }
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        stack.push_back(std::move(entry));
    }
    int folder = ::fcntl(top(), F_DUPFD_CLOEXEC, 0);
    if (folder < 0) return errno;
    place.folder = Descriptor(folder);
    place.name = name;
    return 0;
}

int ConfinedFolder::open(std::string_view path, int flags, mode_t mode) const {
    Place place;
    if (int error = locate(path, place, (flags & O_NOFOLLOW) ? LastLink::Keep : LastLink::Follow)) return -error;
    int extra = O_CLOEXEC | (place.name == "." ? 0 : O_NOFOLLOW);
    int fd = ::openat(place.folder.get(), place.name.c_str(), flags | extra, mode);
    return fd < 0 ? -errno : fd;
}

int ConfinedFolder::status(std::string_view path, struct stat& st, LastLink last) const {
    Place place;
    if (int error = locate(path, place, last)) return error;
    return fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

namespace {

// Opens name in dirfd for reading when it is a regular file.
int openRegularAt(int dirfd, const char* name, int flags, ConfinedFolder::Descriptor& file) {
    // What the name leads to is looked at before it is opened: opening a device can act on it
    // (a serial line raises its control lines, which resets many boards; a watchdog arms), and
    // opening a named pipe shows its writer a reader. A link kept by O_NOFOLLOW is left to the
    // open, which refuses it.
    const int lookFlags = (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
    struct stat named;
    if (fstatat(dirfd, name, &named, lookFlags) == 0 && !S_ISREG(named.st_mode) && !S_ISLNK(named.st_mode))
        return S_ISDIR(named.st_mode) ? EISDIR : EINVAL;
    // O_NONBLOCK keeps the open itself from waiting for a writer of a named pipe put in the
    // file's place after that look.
    ConfinedFolder::Descriptor opened(::openat(dirfd, name, flags | O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened) {
        int error = errno;
        // A socket cannot be opened at all (ENXIO): it is no regular file either.
        struct stat st;
        if (error == ENXIO && fstatat(dirfd, name, &st, lookFlags) == 0 && !S_ISREG(st.st_mode))
            return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return error;
    }
    // The descriptor decides what was opened.
    struct stat st;
    if (fstat(opened.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // A regular file reads as any other once it is known to be one.
    if (int error = ConfinedFolder::clearNonBlocking(opened.get())) return error;
    file = std::move(opened);
    return 0;
}

}  // namespace

int ConfinedFolder::openFile(std::string_view path, Descriptor& file) const {
    Place place;
    if (int error = locate(path, place)) return error;
    return openRegularAt(place.folder.get(), place.name.c_str(), place.name == "." ? 0 : O_NOFOLLOW, file);
}

int ConfinedFolder::clearNonBlocking(int fd) {
    int status = ::fcntl(fd, F_GETFL);
    return status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 ? 0 : errno;
}

int ConfinedFolder::openFileAnywhere(const std::string& path, Descriptor& file) {
    if (path.empty()) return ENOENT;
    if (path.find('\0') != std::string::npos) return EINVAL;
    return openRegularAt(AT_FDCWD, path.c_str(), 0, file);
}

int ConfinedFolder::openFileAt(int folder, const std::string& name, Descriptor& file, LastLink last) {
    if (name.empty()) return ENOENT;
    if (name.find('\0') != std::string::npos) return EINVAL;
    return openRegularAt(folder, name.c_str(), last == LastLink::Keep ? O_NOFOLLOW : 0, file);
}

int ConfinedFolder::readAll(int fd, std::string& bytes, int64_t maxBytes) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (maxBytes > 0 && st.st_size > maxBytes) return EFBIG;
    bytes.clear();
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.append(chunk, static_cast<size_t>(n));
        if (maxBytes > 0 && static_cast<int64_t>(bytes.size()) > maxBytes) return EFBIG;
    }
}

int ConfinedFolder::readBytes(std::string_view path, std::string& bytes, int64_t maxBytes) const {
    Descriptor file;
    if (int error = openFile(path, file)) return error;
    return readAll(file.get(), bytes, maxBytes);
}

int ConfinedFolder::readFileAnywhere(const std::string& path, std::string& bytes, int64_t maxBytes) {
    Descriptor file;
    if (int error = openFileAnywhere(path, file)) return error;
    return readAll(file.get(), bytes, maxBytes);
}

int ConfinedFolder::list(std::string_view path, std::vector<std::string>& names) const {
    int fd = open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -fd;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        ::close(fd);
        return error;
    }
    names.clear();
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return 0;
}

int ConfinedFolder::makeFolder(std::string_view path, mode_t mode) const {
    Place place;
    if (int error = locate(path, place, LastLink::Keep)) return error;
    if (place.name == ".") return EEXIST;
    return mkdirat(place.folder.get(), place.name.c_str(), mode) == 0 ? 0 : errno;
}

int ConfinedFolder::remove(std::string_view path) const {
    Place place;
    if (int error = locate(path, place, LastLink::Keep)) return error;
    if (place.name == ".") return EBUSY;
    if (unlinkat(place.folder.get(), place.name.c_str(), 0) == 0) return 0;
    if (errno != EISDIR) return errno;
    return unlinkat(place.folder.get(), place.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

namespace {

using Descriptor = ConfinedFolder::Descriptor;

Descriptor openFolderAt(int at, const std::string& name) {
    return Descriptor(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A folder opened to be emptied: made searchable, readable and writable first where it is this
// user's (a command may have closed one of its own folders to its owner).
Descriptor openToEmpty(int at, const std::string& name) {
    Descriptor inner = openFolderAt(at, name);
    if (!inner && errno == EACCES && fchmodat(at, name.c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0) inner = openFolderAt(at, name);
    if (inner) fchmod(inner.get(), 0700);
    return inner;
}

// The names in an open folder, each with whether it is a folder (links never are); 0 or the
// errno.
int entriesOf(int fd, std::vector<std::pair<std::string, bool>>& entries) {
    entries.clear();
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return errno;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    rewinddir(dir);
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(name, folder);
    }
    const int error = errno;
    closedir(dir);
    return error;
}

}  // namespace

int ConfinedFolder::removeAllAt(int folder, const std::string& name) {
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    // The folders from `folder` down to the one being emptied, each with the names of its
    // folders still to go: every folder is listed once (and once more before it is removed, for
    // what came meanwhile), so a folder of many entries costs no square of their number.
    // Each level keeps the identity of its folder: the walk climbs back by "..", and a folder
    // moved elsewhere meanwhile must not lead it into another place's folders of the same names.
    struct Level {
        std::string name;
        std::vector<std::string> folders;
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::vector<Level> chain{{name, {}}};
    Descriptor current = openToEmpty(folder, name);
    if (!current) return errno;
    auto identify = [&](Level& level) {
        struct stat own {};
        if (fstat(current.get(), &own) != 0) return false;
        level.device = own.st_dev;
        level.inode = own.st_ino;
        return true;
    };
    if (!identify(chain.back())) return errno;
    std::vector<std::pair<std::string, bool>> entries;
    // Removes what is not a folder in the current one and notes its folders; whether there were any.
    auto empty = [&](int& error) {
        error = entriesOf(current.get(), entries);
        for (const auto& [entry, isFolder] : entries) {
            if (isFolder) chain.back().folders.push_back(entry);
            else if (error == 0 && unlinkat(current.get(), entry.c_str(), 0) != 0 && errno != ENOENT) error = errno;
        }
        return !entries.empty();
    };
    int error = 0;
    empty(error);
    while (error == 0) {
        if (!chain.back().folders.empty()) {
            const std::string inner = chain.back().folders.back();
            chain.back().folders.pop_back();
            current = openToEmpty(current.get(), inner);
            if (!current) return errno;
            chain.push_back({inner, {}});
            if (!identify(chain.back())) return errno;
            empty(error);
            continue;
        }
        if (empty(error)) continue;
        if (error) break;
        const std::string emptied = chain.back().name;
        chain.pop_back();
        Descriptor parent(chain.empty() ? fcntl(folder, F_DUPFD_CLOEXEC, 3)
                                        : openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parent) return errno;
        struct stat above {};
        if (!chain.empty() && (fstat(parent.get(), &above) != 0 || above.st_dev != chain.back().device ||
                               above.st_ino != chain.back().inode))
            return ESTALE;
        if (unlinkat(parent.get(), emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
        if (chain.empty()) return 0;
        current = std::move(parent);
    }
    return error;
}

Ref<String> ConfinedFolder::describe(int error) {
    if (error == outside) return VX_STR("outside the folder");
    if (error == ENAMETOOLONG) return VX_STR("name too long");
    return String::fromUtf8(std::strerror(error));
}

Ref<String> ConfinedFolder::describe(int error, int64_t maxBytes) {
    if (error == EFBIG && maxBytes > 0) return String::fromUtf8("larger than " + std::to_string(maxBytes) + " bytes");
    return describe(error);
}

void ConfinedFolder::fail(const Ref<String>& what, int error) {
    VX_FAIL(String::concat({what.get(), VX_STR(": ").get(), describe(error).get()}));
}

}  // namespace Vx::IO
