#include "foundation/io/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/FileNativeHelper.h"
#include "foundation/io/FolderEntry.h"
#include "foundation/lang/Exception.h"

namespace Vx::IO {

using Lang::Array;
using Lang::String;

namespace {

Ref<String> text(std::string_view bytes) { return String::fromUtf8(bytes); }

// Reads a directory's entries other than "." and ".."; raises when it cannot be opened.
template <class Visit>
void readDirectory(const std::string& path, const char* routine, Visit&& visit) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        char message[1024];
        std::snprintf(message, sizeof message, "Failed to open directory '%s': %s", path.c_str(),
                      std::strerror(errno));
        Lang::raiseNative(message, routine);
    }
    try {
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            visit(*entry);
        }
    } catch (...) {
        closedir(dir);
        throw;
    }
    closedir(dir);
}

// Opens `path` (its links followed) for reading when it is a regular file, with its status; the
// descriptor, or -1 with errno set (EINVAL for anything that is no regular file).
int openRegularForCopy(const std::string& path, struct stat& st) {
    ConfinedFolder::Descriptor file;
    int error = ConfinedFolder::openFileAnywhere(path, file);
    if (error == 0 && fstat(file.get(), &st) != 0) error = errno;
    if (error == 0) return file.release();
    errno = error;
    return -1;
}

// Writes all of `count` bytes at `offset`, across short writes and interruptions.
bool writeAllAt(int fd, const char* bytes, size_t count, off_t offset) {
    while (count > 0) {
        ssize_t n = pwrite(fd, bytes, count, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Copies bytes [from, to) of `in` to the same place in `out` (to < 0: up to the end); adds what
// it copied to `copied` and stops with EFBIG past maxBytes (File::noBound: none). 0 or the errno.
int copyRange(int in, int out, off_t from, off_t to, int64_t maxBytes, int64_t& copied) {
    char buffer[65536];
    for (off_t at = from; to < 0 || at < to;) {
        size_t want = sizeof buffer;
        if (to >= 0 && static_cast<off_t>(want) > to - at) want = static_cast<size_t>(to - at);
        ssize_t n = pread(in, buffer, want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        copied += n;
        if (maxBytes != File::noBound && copied > maxBytes) return EFBIG;
        if (!writeAllAt(out, buffer, static_cast<size_t>(n), at)) return errno ? errno : EIO;
        at += n;
    }
    return 0;
}

// The contents of the regular file `in` (of status st) into the empty file `out`. A file with
// holes (fewer blocks than its size needs) keeps them: only its data is read and written, and
// the copy is cut to the source's size, so a sparse file of a terabyte copies as its few data
// blocks. maxBytes (File::noBound: none) counts the bytes the copy holds, holes included. 0 or
// the errno (EFBIG past the bound).
int copyContents(int in, const struct stat& st, int out, int64_t maxBytes) {
    if (maxBytes != File::noBound && st.st_size > maxBytes) return EFBIG;
    int64_t copied = 0;
    bool sparse = st.st_size > 0 && static_cast<int64_t>(st.st_blocks) * 512 < static_cast<int64_t>(st.st_size);
    if (!sparse) {
        int error = copyRange(in, out, 0, -1, maxBytes, copied);
        return error != 0 ? error : ftruncate(out, static_cast<off_t>(copied)) == 0 ? 0 : errno;
    }
    off_t size = st.st_size;
    for (off_t at = 0; at < size;) {
        off_t data = lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // the rest is a hole
        if (data < 0) data = at;                // no holes told: all of it is data
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        if (hole <= data) hole = size;
        // The holes count as bytes of the copy, as its size shows them.
        copied = data;
        if (int error = copyRange(in, out, data, hole, maxBytes, copied)) return error;
        at = hole;
    }
    return ftruncate(out, size) == 0 ? 0 : errno;
}

}  // namespace

File::File(Ref<String> path) : path_(path ? std::move(path) : String::empty()) {}

File::~File() {
    if (!temporary_) return;
    // An abandoned temporary file goes with its object; one moved to its place is not found.
    std::string p = pathText();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode))
        rmdir(p.c_str());
    else
        unlink(p.c_str());
}

bool File::endsInSeparator(std::string_view p) noexcept {
    if (p.empty()) return false;
    if (p.back() == '/') return true;
    return p.back() == ':' && p.find('/') == std::string_view::npos;
}

size_t File::volumeLength(std::string_view p) noexcept {
    size_t colon = p.find(':');
    if (colon == std::string_view::npos || p.find('/') < colon) return 0;
    return colon + 1;
}

bool File::isAbsolutePath(std::string_view p) noexcept {
    return (!p.empty() && p.front() == '/') || volumeLength(p) > 0;
}

namespace {

// The component of `p` that starts at or after `at` (separators skipped), and `at` moved past
// it; empty at the end.
std::string_view nextComponent(std::string_view p, size_t& at) noexcept {
    while (at < p.size() && p[at] == '/') at++;
    size_t start = at;
    while (at < p.size() && p[at] != '/') at++;
    return p.substr(start, at - start);
}

}  // namespace

bool File::isWithin(std::string_view path, std::string_view folder, std::string_view* rest) noexcept {
    if (path.empty() || folder.empty()) return false;
    size_t pathVolume = volumeLength(path), folderVolume = volumeLength(folder);
    if (path.substr(0, pathVolume) != folder.substr(0, folderVolume)) return false;
    // Both begin at the root, or neither does.
    if ((path.size() > pathVolume && path[pathVolume] == '/') != (folder.size() > folderVolume && folder[folderVolume] == '/'))
        return false;
    size_t inPath = pathVolume, inFolder = folderVolume;
    for (std::string_view part = nextComponent(folder, inFolder); !part.empty(); part = nextComponent(folder, inFolder))
        if (nextComponent(path, inPath) != part) return false;
    size_t restStart = inPath;
    while (restStart < path.size() && path[restStart] == '/') restStart++;
    for (size_t at = restStart;;) {
        std::string_view part = nextComponent(path, at);
        if (part.empty()) break;
        if (part == "..") return false;
    }
    if (rest) *rest = path.substr(restStart);
    return true;
}

Ref<String> File::joinPath(const Ref<String>& a, const Ref<String>& b) {
    VX_FRAME();
    if (!a || a->isEmpty()) return b ? b : String::empty();
    if (endsInSeparator(a->view())) return String::concat({a.get(), b.get()});
    return String::concat({a.get(), VX_STR("/").get(), b.get()});
}

Ref<String> File::getName() const {
    VX_FRAME();
    // "/" and ":" are single bytes that never occur inside a multi-byte character, so cutting
    // at their byte position is cutting at their unit position.
    std::string_view p = path_->view();
    size_t cut = p.rfind('/');
    if (cut == std::string_view::npos) cut = p.rfind(':');
    if (cut == std::string_view::npos) return path_;
    return text(p.substr(cut + 1));
}

bool File::exists() const {
    struct stat st;
    return stat(pathText().c_str(), &st) == 0;
}

bool File::isDirectory() const {
    VX_FRAME();
    struct stat st;
    if (stat(pathText().c_str(), &st) != 0)
        Lang::raiseNative("Failed to check if file is directory", "in Vx_IO_File_isDirectory_0");
    return S_ISDIR(st.st_mode);
}

File::Kind File::getKind() const {
    struct stat st;
    if (stat(pathText().c_str(), &st) != 0) return Kind::Missing;
    return kindOfMode(st.st_mode);
}

File::Kind File::kindOfMode(unsigned mode) noexcept {
    if (S_ISREG(mode)) return Kind::RegularFile;
    if (S_ISDIR(mode)) return Kind::Directory;
    if (S_ISFIFO(mode)) return Kind::NamedPipe;
    if (S_ISSOCK(mode)) return Kind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::Device;
    return Kind::Other;
}

const char* File::describeKind(Kind kind) noexcept {
    switch (kind) {
        case Kind::RegularFile: return "a regular file";
        case Kind::Directory: return "a folder";
        case Kind::NamedPipe: return "a named pipe";
        case Kind::Socket: return "a socket";
        case Kind::Device: return "a device";
        case Kind::Missing: return "missing";
        default: return "not a regular file";
    }
}

std::string File::notRegularReason(Kind kind, std::string_view subject) {
    std::string reason(subject);
    switch (kind) {
        case Kind::Directory:
        case Kind::NamedPipe:
        case Kind::Socket:
        case Kind::Device: return reason + " is " + describeKind(kind) + ", not a regular file";
        case Kind::Missing: return reason + " is missing";
        default: return reason + " is not a regular file";
    }
}

bool File::isSymbolicLink() const {
    struct stat st;
    return lstat(pathText().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Ref<String> File::readLink() const {
    VX_FRAME();
    // A link's text may be as long as a path: a buffer it fills may have cut it, so it grows.
    std::vector<char> target(4096);
    for (;;) {
        ssize_t n = readlink(pathText().c_str(), target.data(), target.size());
        if (n < 0) return nullptr;
        if (static_cast<size_t>(n) < target.size()) return text(std::string_view(target.data(), static_cast<size_t>(n)));
        target.resize(target.size() * 2);
    }
}

int64_t File::getSize() const {
    struct stat st;
    if (stat(pathText().c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t File::getLastModified() const {
    struct stat st;
    if (stat(pathText().c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_mtime) * 1000;
}

bool File::canRead() const { return access(pathText().c_str(), R_OK) == 0; }

bool File::canWrite() const { return access(pathText().c_str(), W_OK) == 0; }

Ref<Array<Ref<String>>> File::list() const {
    VX_FRAME();
    std::string p = pathText();
    bool direct = endsInSeparator(p);
    std::vector<std::string> names;
    readDirectory(p, "in Vx_IO_File_listNative_0", [&](const dirent& entry) {
        names.push_back(direct ? p + entry.d_name : p + "/" + entry.d_name);
    });
    auto result = make<Array<Ref<String>>>(static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); i++) result->set(static_cast<uint32_t>(i), text(names[i]));
    return result;
}

Ref<Array<Ref<FolderEntry>>> File::listEntries() const {
    VX_FRAME();
    std::string p = pathText();
    bool direct = endsInSeparator(p);
    std::vector<Ref<FolderEntry>> entries;
    readDirectory(p, "in Vx_IO_File_listNative_0", [&](const dirent& entry) {
        FolderEntry::Type type = FolderEntry::Type::Other;
        switch (entry.d_type) {
            case DT_DIR: type = FolderEntry::Type::Directory; break;
            case DT_REG: type = FolderEntry::Type::RegularFile; break;
            case DT_LNK: type = FolderEntry::Type::Link; break;
            case DT_UNKNOWN: type = FolderEntry::Type::Unknown; break;
            default: break;
        }
        std::string full = direct ? p + entry.d_name : p + "/" + entry.d_name;
        entries.push_back(make<FolderEntry>(text(full), text(entry.d_name), type));
    });
    auto result = make<Array<Ref<FolderEntry>>>(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); i++) result->set(static_cast<uint32_t>(i), entries[i]);
    return result;
}

Ref<Array<Ref<File>>> File::listFiles() const {
    VX_FRAME();
    Ref<Array<Ref<String>>> paths = list();
    auto result = make<Array<Ref<File>>>(paths->length());
    for (uint32_t i = 0; i < paths->length(); i++) result->set(i, make<File>(paths->get(i)));
    return result;
}

Ref<Array<Ref<String>>> File::listDirectoryNames() const {
    VX_FRAME();
    std::string p = pathText();
    std::vector<std::string> names;
    readDirectory(p, "in Vx_IO_File_listDirsNative_0", [&](const dirent& entry) {
        if (entry.d_type == DT_DIR) {
            names.emplace_back(entry.d_name);
        } else if (entry.d_type == DT_UNKNOWN) {
            char joined[1024];
            int n = std::snprintf(joined, sizeof joined, "%s/%s", p.c_str(), entry.d_name);
            struct stat st;
            if (n > 0 && n < static_cast<int>(sizeof joined) && stat(joined, &st) == 0 && S_ISDIR(st.st_mode))
                names.emplace_back(entry.d_name);
        }
    });
    auto result = make<Array<Ref<String>>>(static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); i++) result->set(static_cast<uint32_t>(i), text(names[i]));
    return result;
}

bool File::createDirectory(const Ref<String>& path) {
    std::string p = path ? path->toStdString() : std::string();
    return mkdir(p.c_str(), 0755) == 0;
}

bool File::createDirectories(const Ref<String>& path) {
    VX_FRAME();
    auto file = make<File>(path);
    if (file->exists()) {
        try {
            return file->isDirectory();
        } catch (Raised<Lang::Exception>&) {
            return false;
        }
    }
    std::string_view p = file->path_->view();
    size_t slash = p.rfind('/');
    if (slash != std::string_view::npos && slash > 0) {
        std::string_view parent = p.substr(0, slash);
        // A volume ("RAM:") is never created.
        if (!(parent.back() == ':' && endsInSeparator(parent))) createDirectories(text(parent));
    }
    if (createDirectory(file->path_)) return true;
    return file->exists();
}

bool File::deleteFile() const {
    std::string p = pathText();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return rmdir(p.c_str()) == 0;
    return unlink(p.c_str()) == 0;
}

bool File::deleteFile(const Ref<String>& path) { return make<File>(path)->deleteFile(); }

bool File::deleteRecursive() const {
    VX_FRAME();
    std::string path = pathText();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    // Removed from its folder's descriptor, links never followed; a folder a program closed to
    // its owner (a chmod 000) is opened again, so it goes too.
    ConfinedFolder::Descriptor parent(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return errno == ENOENT;
    return ConfinedFolder::removeAllAt(parent.get(), name) == 0;
}

bool File::copy(const Ref<String>& destPath) const {
    std::string from = pathText();
    std::string to = destPath ? destPath->toStdString() : std::string();
    struct stat sourceStat;
    int source = openRegularForCopy(from, sourceStat);
    if (source < 0) return false;
    // Copying a file onto itself would truncate it before the first read; what is at the
    // destination and is no regular file (a device, a named pipe) is never opened.
    struct stat destStat;
    bool named = stat(to.c_str(), &destStat) == 0;
    if (named && ((sourceStat.st_dev == destStat.st_dev && sourceStat.st_ino == destStat.st_ino) ||
                  !S_ISREG(destStat.st_mode))) {
        close(source);
        return false;
    }
    // Not waiting either for what is put at the destination after that look: a named pipe there
    // is refused.
    int dest = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat made;
    if (dest >= 0 && (fstat(dest, &made) != 0 || !S_ISREG(made.st_mode) || ConfinedFolder::clearNonBlocking(dest) != 0)) {
        close(dest);
        dest = -1;
    }
    if (dest < 0) {
        close(source);
        return false;
    }
    bool complete = copyContents(source, sourceStat, dest, noBound) == 0;
    close(source);
    // A full disk may show only at close, on a file system that writes late.
    if (close(dest) != 0) complete = false;
    return complete;
}

bool File::copyLinkTo(const Ref<String>& destPath) const {
    VX_FRAME();
    if (!isSymbolicLink()) return false;
    Ref<String> target = readLink();
    if (!target) return false;
    make<File>(destPath)->deleteRecursive();
    return createSymbolicLink(destPath, target);
}

bool File::copyRecursive(const Ref<String>& destPath) const {
    VX_FRAME();
    return copyTree(destPath, false);
}

bool File::copyRecursiveIfNewer(const Ref<String>& destPath) const {
    VX_FRAME();
    return copyTree(destPath, true);
}

bool File::copyIsCurrent(const Ref<String>& destPath) const {
    try {
        auto dest = make<File>(destPath);
        return dest->exists() && !dest->isDirectory() && dest->getSize() == getSize() &&
               dest->getLastModified() >= getLastModified();
    } catch (Raised<Lang::Exception>&) {
        return false;
    }
}

bool File::copyTree(const Ref<String>& destPath, bool onlyIfNewer) const {
    VX_FRAME();
    if (copyLinkTo(destPath)) return true;
    bool directory;
    try {
        directory = isDirectory();
    } catch (Raised<Lang::Exception>&) {
        return false;
    }
    if (!directory) {
        if (onlyIfNewer && copyIsCurrent(destPath)) return true;
        return copy(destPath);
    }
    if (!createDirectories(destPath)) return false;
    bool all = true;
    Ref<Array<Ref<File>>> children = listFiles();
    for (const Ref<File>& child : *children) {
        Ref<String> childDest = joinPath(destPath, child->getName());
        try {
            if (!child->copyTree(childDest, onlyIfNewer)) all = false;
        } catch (Raised<Lang::Exception>&) {
            all = false;
        }
    }
    return all;
}

// --- Copying without replacing --------------------------------------------------------------

namespace {

// Copies the regular file `from` into a file that this call creates at `to`, at most maxBytes
// (File::noBound: none); 0 or the errno (EINVAL: no regular file, EFBIG: over the bound).
int copyFileExclusively(const std::string& from, const std::string& to, int64_t maxBytes) {
    // A link to a regular file is followed, as the plain copy follows it.
    struct stat st;
    int in = openRegularForCopy(from, st);
    if (in < 0) return errno;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        int error = errno;
        close(in);
        return error;
    }
    int error = copyContents(in, st, out, maxBytes);
    close(in);
    if (close(out) != 0 && error == 0) error = errno;
    // The file is this call's own, made a moment ago: a truncated copy would pass for a whole.
    if (error != 0) unlink(to.c_str());
    return error;
}

// `skip` is the folder the copy made first, identified by device and inode, so that a
// destination inside the source is not copied into itself.
bool copyTreeExclusively(const std::string& from, const std::string& to, const struct stat* skip) {
    VX_FRAME();
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return false;
    if (skip && st.st_dev == skip->st_dev && st.st_ino == skip->st_ino) return true;
    if (S_ISLNK(st.st_mode)) {
        Ref<String> target = make<File>(text(from))->readLink();
        return target && symlink(target->toStdString().c_str(), to.c_str()) == 0;
    }
    if (S_ISREG(st.st_mode)) return copyFileExclusively(from, to, File::noBound) == 0;
    if (!S_ISDIR(st.st_mode)) return false;
    // Owner-writable while its entries go in; the source's bits follow at the end.
    if (mkdir(to.c_str(), 0700) != 0) return false;
    struct stat made;
    if (!skip && lstat(to.c_str(), &made) == 0) skip = &made;
    std::vector<std::string> names;
    bool all = true;
    try {
        readDirectory(from, "in Vx_IO_File_copyRecursiveNoReplace_0",
                      [&names](const dirent& entry) { names.emplace_back(entry.d_name); });
    } catch (Raised<Lang::Exception>&) {
        all = false;
    }
    std::string fromPrefix = from + (File::endsInSeparator(from) ? "" : "/");
    std::string toPrefix = to + (File::endsInSeparator(to) ? "" : "/");
    for (const std::string& name : names)
        if (!copyTreeExclusively(fromPrefix + name, toPrefix + name, skip)) all = false;
    if (chmod(to.c_str(), st.st_mode & 07777) != 0) all = false;
    return all;
}

}  // namespace

bool File::copyNoReplace(const Ref<String>& destPath) const { return copyNoReplace(destPath, noBound, nullptr); }

bool File::copyNoReplace(const Ref<String>& destPath, int64_t maxBytes, Ref<String>* reason) const {
    int error = copyFileExclusively(pathText(), destPath ? destPath->toStdString() : std::string(), maxBytes);
    if (error == 0) return true;
    if (reason) {
        Kind kind = error == EINVAL ? getKind() : Kind::Missing;
        if (error == EINVAL && kind != Kind::RegularFile && kind != Kind::Missing)
            *reason = String::fromUtf8(notRegularReason(kind));
        else if (error == EFBIG)
            *reason = String::fromUtf8("it holds more than " + std::to_string(maxBytes) + " bytes");
        else
            *reason = String::fromUtf8(std::strerror(error));
    }
    return false;
}

bool File::copyRecursiveNoReplace(const Ref<String>& destPath) const {
    VX_FRAME();
    return copyTreeExclusively(pathText(), destPath ? destPath->toStdString() : std::string(), nullptr);
}

// --- end of copying without replacing -------------------------------------------------------

bool File::move(const Ref<String>& newPath) const {
    std::string to = newPath ? newPath->toStdString() : std::string();
    return std::rename(pathText().c_str(), to.c_str()) == 0;
}

// --- Creating and moving without replacing ------------------------------------------------

namespace {

// Hands the system's text for an error to the caller that asked for it; always false.
bool failWith(int error, Ref<String>* reason) {
    if (reason) *reason = String::fromUtf8(std::strerror(error));
    return false;
}

// Whether two paths are one entry spelt two ways, as on a file system that ignores case. A
// file with more than one link may be two entries (hard links), so only a folder or a file
// with a single link counts.
bool sameEntry(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (lstat(a.c_str(), &sa) != 0 || lstat(b.c_str(), &sb) != 0) return false;
    if (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) return false;
    return S_ISDIR(sa.st_mode) || sa.st_nlink == 1;
}

// The move where the file system's rename cannot refuse a target: link() and mkdir() fail on
// an existing name just as an exclusive rename would. A folder cannot be linked, so it is
// renamed onto an empty folder made for it a moment before, the only thing rename may
// replace. Answers 0 or the error.
int moveWithoutRenameFlag(const std::string& from, const std::string& to) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
        if (mkdir(to.c_str(), 0700) != 0) return errno;
        if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
        int error = errno;
        rmdir(to.c_str());
        return error;
    }
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    if (unlink(from.c_str()) == 0) return 0;
    int error = errno;
    unlink(to.c_str());
    return error;
}

}  // namespace

bool File::createNewFile(Ref<String>* reason) const {
    // O_EXCL also refuses a symbolic link at the path, dangling or not, so nothing is ever
    // created through a link.
    int fd = open(pathText().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return failWith(errno, reason);
    close(fd);
    return true;
}

bool File::moveNoReplace(const Ref<String>& newPath, Ref<String>* reason) const {
    std::string from = pathText();
    std::string to = newPath ? newPath->toStdString() : std::string();
    int error = 0;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // EINVAL also answers a folder moved into itself; the fallback refuses that too.
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP)
            error = moveWithoutRenameFlag(from, to);
    }
    if (error == EEXIST && sameEntry(from, to))
        error = std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    return error == 0 || failWith(error, reason);
}

bool File::exchange(const Ref<String>& otherPath, Ref<String>* reason) const {
    std::string from = pathText();
    std::string to = otherPath ? otherPath->toStdString() : std::string();
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) return failWith(errno, reason);
    return true;
}

// --- end of creating and moving without replacing ------------------------------------------

bool File::createSymbolicLink(const Ref<String>& linkPath, const Ref<String>& target) {
    std::string link = linkPath ? linkPath->toStdString() : std::string();
    std::string held = target ? target->toStdString() : std::string();
    return symlink(held.c_str(), link.c_str()) == 0;
}

std::string File::realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

Ref<String> File::getCurrentDirectory() {
    char buffer[1024];
    if (!getcwd(buffer, sizeof buffer)) return nullptr;
    return String::fromUtf8(buffer);
}

Ref<File> File::getCurrentDirectoryFile() {
    VX_FRAME();
    return make<File>(getCurrentDirectory());
}

Ref<String> File::getSystemTempFolder() {
    VX_FRAME();
    return FileNativeHelper::getSystemTempFolder();
}

Ref<File> File::getSystemTempFolderFile() {
    VX_FRAME();
    return make<File>(getSystemTempFolder());
}

Ref<File> File::createTempFile(const Ref<File>& dir, const Ref<String>& prefix, const Ref<String>& suffix) {
    VX_FRAME();
    Ref<String> folder = dir ? dir->toString() : String::empty();
    if (folder->isEmpty() || folder->view() == ".") folder = getSystemTempFolder();
    Ref<String> created = createTempFileInternal(joinPath(folder, prefix), suffix);
    if (!created) VX_FAIL("Failed to create temporary file");
    auto file = make<File>(created);
    file->temporary_ = true;
    return file;
}

Ref<String> File::createTempFileInternal(const Ref<String>& pathPrefix, const Ref<String>& suffix) {
    // The file is made under its final name at once (mkstemps), so no existing file of that
    // name can be renamed over; a name that does not fit the buffer fails.
    std::string head = pathPrefix ? pathPrefix->toStdString() : std::string();
    std::string tail = suffix ? suffix->toStdString() : std::string();
    char name[512];
    int n = std::snprintf(name, sizeof name, "%s_XXXXXX%s", head.c_str(), tail.c_str());
    if (n < 0 || n >= static_cast<int>(sizeof name)) return nullptr;
    int fd = mkstemps(name, static_cast<int>(tail.size()));
    if (fd < 0) return nullptr;
    close(fd);
    return String::fromUtf8(name);
}

}  // namespace Vx::IO
