#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/SaveSteps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/IndexOutOfBoundsException.h"

namespace Vx::IO {

using Lang::Array;
using Lang::String;

namespace {

constexpr int maxLinkHops = 40;
// Leaves room for the dot and the unique tail within a file name of 255 bytes.
constexpr size_t maxTempBaseLength = 200;
constexpr char tempMark[] = ".dovra-save-";
constexpr size_t tempMarkLength = sizeof tempMark - 1;
constexpr size_t tempUniqueLength = 6;
// A new temporary file that a cleaner took away before it was locked is made again; the
// race needs another process sweeping the same folder at that moment, so a few tries do.
constexpr int maxTempTries = 4;

// The name of a temporary file for a target of this name.
std::string tempBase(std::string base) {
    if (base.size() > maxTempBaseLength) base.resize(maxTempBaseLength);
    return "." + base + tempMark;
}

// Follows symbolic links to the file that must be replaced; a dangling link names the file to
// be created. Returns false with errno set when the chain does not end.
bool resolveLinks(std::string& path) {
    for (int hop = 0; hop < maxLinkHops; hop++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n;
        for (;;) {
            n = readlink(path.c_str(), buffer.data(), buffer.size());
            if (n < 0) return false;
            if (static_cast<size_t>(n) < buffer.size()) break;
            buffer.resize(buffer.size() * 2);
        }
        std::string target(buffer.data(), static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        if (target.empty() || target[0] == '/' || slash == std::string::npos)
            path = target;
        else
            path = path.substr(0, slash + 1) + target;
    }
    errno = ELOOP;
    return false;
}

// The random tail of a temporary file's name.
std::string uniqueTail() {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[tempUniqueLength];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<uint64_t> counter{0};
        uint64_t value = counter++ ^ static_cast<uint64_t>(getpid()) << 20 ^ static_cast<uint64_t>(time(nullptr));
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(value);
            value = value * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string tail;
    for (unsigned char byte : random) tail += letters[byte % (sizeof letters - 1)];
    return tail;
}

// The permission bits a newly created file gets, read without changing the process's umask
// (which other threads may be relying on).
mode_t newFileMode() {
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(0666 & ~mask);
}

// The folder (held) and the name in it where a plain path's file is replaced, its links
// followed (resolved: the path at the end of the chain); 0 or the errno.
int placePlain(const std::string& target, std::string& resolved, ConfinedFolder::Descriptor& folder,
               std::string& name, bool followLinks = true) {
    resolved = target;
    if (resolved.empty()) return ENOENT;
    if (followLinks && !resolveLinks(resolved)) return errno;
    size_t slash = resolved.rfind('/');
    std::string holder = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    folder = ConfinedFolder::Descriptor(::open(holder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder ? 0 : errno;
}

// The real path of the name in the held folder, as the system names the folder now.
std::string realPathIn(const ConfinedFolder::Descriptor& folder, const std::string& name, const std::string& fallback) {
    char shown[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(folder.get());
    ssize_t n = folder ? readlink(link.c_str(), shown, sizeof shown - 1) : -1;
    if (n <= 0) return fallback;
    std::string path(shown, static_cast<size_t>(n));
    return path == "/" ? "/" + name : path + "/" + name;
}

// Why a target of this mode is neither replaced nor written: only a regular file holds what a
// writer writes. A named pipe opened for writing waits for a reader (or, opened without
// waiting, takes the bytes away to whoever reads it); a device or a socket is no file either.
// A folder answers as the system does.
std::string notRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    return File::notRegularReason(File::kindOfMode(mode));
}

}  // namespace

AtomicFileWriter::Method AtomicFileWriter::chooseMethod(bool exists, uint64_t links, bool ownerKept,
                                                       bool folderWritable) noexcept {
    if (!exists) return Method::Replace;
    if (links > 1 || !ownerKept || !folderWritable) return Method::InPlace;
    return Method::Replace;
}

AtomicFileWriter::AtomicFileWriter(const Ref<String>& targetPath, Holds holds) : AtomicFileWriter(targetPath, Vet(), holds) {}

AtomicFileWriter::AtomicFileWriter(const Ref<String>& targetPath, const Vet& vet, Holds holds)
    : target_(targetPath ? targetPath->toStdString() : std::string()), holds_(holds) {
    VX_FRAME();
    // A secret goes where its name is, never where a link there leads: the link itself is
    // replaced by the new file.
    int error = placePlain(target_, resolved_, folder_, name_, holds != Holds::Secret);
    if (error != 0) {
        done_ = true;
        fail(std::strerror(error));
    }
    followedLink_ = resolved_ != target_;
    if (vet) {
        // The place as the held folder shows it, before anything is made in that folder: a
        // refused place gets no temporary file either.
        struct stat st;
        createsFile_ = fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
        vet(getTarget());
    }
    start();
}

AtomicFileWriter::AtomicFileWriter(const Ref<ConfinedFolder>& folder, const Ref<String>& path)
    : target_(path ? path->toStdString() : std::string()) {
    VX_FRAME();
    if (!folder) Lang::Failures::nullReference("folder");
    ConfinedFolder::Place place;
    int error = target_.empty() ? ENOENT : folder->locate(target_, place);
    if (error == 0 && place.name == ".") error = EISDIR;
    if (error != 0) {
        done_ = true;
        fail(ConfinedFolder::describe(error)->cString());
    }
    folder_ = std::move(place.folder);
    name_ = place.name;
    struct stat own;
    followedLink_ = folder->status(target_, own, ConfinedFolder::LastLink::Keep) == 0 && S_ISLNK(own.st_mode);
    // The place as the system names it now, for messages and the caller's records.
    resolved_ = realPathIn(folder_, name_, folder->getRealPath() + "/" + name_);
    start();
}

void AtomicFileWriter::start() {
    VX_FRAME();
    const int dir = folder_.get();
    size_t slash = resolved_.rfind('/');
    std::string shownFolder = slash == std::string::npos ? std::string() : resolved_.substr(0, slash + 1);
    const bool secret = holds_ == Holds::Secret;
    struct stat old;
    bool exists = fstatat(dir, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // Only a secret's writer meets a link here (the others followed it): the link is no file
    // to keep, and the new file takes its name.
    if (exists && secret && S_ISLNK(old.st_mode)) exists = false;
    createsFile_ = !exists;
    if (exists && !S_ISREG(old.st_mode)) {
        done_ = true;
        fail(notRegularReason(old.st_mode).c_str());
    }
    // A rename needs only the folder's permission, but a file its owner (or a tool) made
    // read-only says it stays as it is: what may not be written is not replaced either.
    if (exists && faccessat(dir, name_.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM)) {
        done_ = true;
        fail(std::strerror(EACCES));
    }
    bool folderWritable = faccessat(dir, ".", W_OK, 0) == 0;
    // A secret splits its links: the other names are emptied after the rename.
    const uint64_t links = exists ? (secret ? 1 : old.st_nlink) : 0;
    auto inPlace = [&] {
        if (secret) {
            done_ = true;
            fail("a file that holds a secret is only replaced by a rename, and no rename can put this one in place");
        }
        method_ = Method::InPlace;
    };
    // Only the owner check needs the temporary file; the others decide at once. A secret goes
    // to no other user, by keeping that user's file or by making one for them.
    if (chooseMethod(exists, links, !(secret && exists && old.st_uid != geteuid()), folderWritable) ==
        Method::InPlace) {
        inPlace();
        return;
    }
    if (secret && exists && old.st_nlink > 1) {
        // Before anything is made: a save that would leave the old secret under the other
        // names is refused with the reason.
        otherNames_ = openat(dir, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat held;
        std::string why = otherNames_ < 0 || fstat(otherNames_, &held) != 0 ? std::strerror(errno)
                          : held.st_ino != old.st_ino || held.st_dev != old.st_dev ? "it was replaced meanwhile"
                                                                                   : "";
        if (!why.empty()) {
            done_ = true;
            fail(("the file's other names, which would keep the old secret, cannot be emptied: " + why).c_str());
        }
    }

    // What an earlier save of this file left behind when its process died goes now.
    removeLeftoversIn(dir, name_);
    const std::string base = tempBase(name_);
    int fd = -1;
    for (int attempt = 0; attempt < maxTempTries && fd < 0; attempt++) {
        std::string name = base + uniqueTail();
        fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            int error = errno;
            if (error == EEXIST) continue;
            // A folder that takes no new entry still lets an existing file be written.
            if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
                inPlace();
                return;
            }
            done_ = true;
            fail(std::strerror(error));
        }
        // The lock, held until the file is renamed or removed, tells cleaners in other
        // processes that this file has a live writer. A file system without locks still saves.
        flock(fd, LOCK_EX | LOCK_NB);
        struct stat mine, named;
        if (fstat(fd, &mine) == 0 && (fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                                      named.st_ino != mine.st_ino || named.st_dev != mine.st_dev)) {
            close(fd);
            fd = -1;
            continue;
        }
        tempName_ = name;
    }
    if (fd < 0) {
        done_ = true;
        fail(std::strerror(EEXIST));
    }
    tempPath_ = shownFolder + tempName_;
    if (exists) {
        struct stat made;
        const bool seen = fstat(fd, &made) == 0;
        bool ownerKept = seen && ((made.st_uid == old.st_uid && made.st_gid == old.st_gid) ||
                                  fchown(fd, old.st_uid, old.st_gid) == 0);
        // A secret is renamed into place whatever its group: the group the new file has
        // instead gets nothing (commit sees to it), while writing in place is no choice.
        if (!ownerKept && secret && seen && made.st_uid == old.st_uid) {
            ownerKept = true;
            groupChanged_ = true;
        }
        if (chooseMethod(true, links, ownerKept, true) == Method::InPlace) {
            close(fd);
            unlinkat(dir, tempName_.c_str(), 0);
            tempName_.clear();
            tempPath_.clear();
            inPlace();
            return;
        }
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        int error = errno;
        close(fd);
        fail(std::strerror(error));
    }
}

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

void AtomicFileWriter::abandon() noexcept {
    pending_.clear();
    if (otherNames_ >= 0) ::close(otherNames_);
    otherNames_ = -1;
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!tempName_.empty() && folder_) unlinkat(folder_.get(), tempName_.c_str(), 0);
    tempName_.clear();
    tempPath_.clear();
    done_ = true;
}

void AtomicFileWriter::fail(const char* reason) {
    abandon();
    char message[1024];
    std::snprintf(message, sizeof message, "Failed to replace file '%s': %s", target_.c_str(), reason);
    VX_FAIL(message);
}

void AtomicFileWriter::writeBytes(const void* data, size_t count) {
    VX_FRAME();
    if (done_) fail("the writer is finished");
    if (method_ == Method::InPlace) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        pending_.insert(pending_.end(), bytes, bytes + count);
        return;
    }
    errno = 0;
    if (count && std::fwrite(data, 1, count, stream_) < count) {
        int error = errno ? errno : EIO;
        fail(std::strerror(error));
    }
}

void AtomicFileWriter::write(const Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    uint32_t length = bytes.length();
    if (offset < 0 || offset > length || count > length - static_cast<uint64_t>(offset))
        VX_RAISE(make<Lang::IndexOutOfBoundsException>(static_cast<int32_t>(offset + count), length));
    writeBytes(bytes.data() + offset, count);
}

void AtomicFileWriter::writeByte(int32_t value) {
    VX_FRAME();
    unsigned char byte = static_cast<unsigned char>(value);
    writeBytes(&byte, 1);
}

void AtomicFileWriter::writeString(const Ref<String>& text) {
    VX_FRAME();
    if (!text) Lang::Failures::nullReference("text");
    writeBytes(text->bytes(), static_cast<size_t>(text->byteLength()));
}

uint32_t AtomicFileWriter::read(Array<uint8_t>&, int64_t, uint32_t) {
    VX_FAIL("AtomicFileWriter cannot read");
}

int32_t AtomicFileWriter::readByte() { VX_FAIL("AtomicFileWriter cannot read"); }

void AtomicFileWriter::seekFromStart(int64_t) { VX_FAIL("AtomicFileWriter cannot seek"); }

void AtomicFileWriter::commitInPlace() {
    VX_FRAME();
    // Opened without waiting, then looked at through the descriptor: a named pipe put in the
    // file's place since start must not hold the writer until some reader comes (nor get the
    // bytes), and a look by name could be answered by another file than the one opened.
    int fd = openat(folder_.get(), name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        struct stat there;
        // ENXIO: a pipe that no one reads, or a device that is not there.
        if (error == ENXIO && fstatat(folder_.get(), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            fail(notRegularReason(there.st_mode).c_str());
        fail(std::strerror(error));
    }
    auto failClosing = [&](int error) {
        ::close(fd);
        fail(std::strerror(error));
    };
    struct stat st;
    if (fstat(fd, &st) != 0) failClosing(errno);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(notRegularReason(st.st_mode).c_str());
    }
    if (int error = ConfinedFolder::clearNonBlocking(fd)) failClosing(error);
    if (fixedMode_ >= 0 && fchmod(fd, static_cast<mode_t>(fixedMode_)) != 0) failClosing(errno);
    auto size = static_cast<off_t>(pending_.size());
    // Room first: a disk without it fails here, before a byte of the file has changed. A file
    // system that cannot reserve space says so, and then the write itself must tell.
    if (size > st.st_size) {
        int reserved = posix_fallocate(fd, 0, size);
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) failClosing(reserved);
    }
    size_t written = 0;
    while (written < pending_.size()) {
        ssize_t n = pwrite(fd, pending_.data() + written, pending_.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failClosing(n < 0 ? errno : EIO);
        written += static_cast<size_t>(n);
    }
    if (ftruncate(fd, size) != 0) failClosing(errno);
    if (fsync(fd) != 0) failClosing(errno);
    if (::close(fd) != 0) fail(std::strerror(errno));
    pending_.clear();
    done_ = true;
}

void AtomicFileWriter::seal(mode_t mode) {
    int fd = fileno(stream_);
    SaveSteps::reached();
    if (std::fflush(stream_) != 0 || fsync(fd) != 0) fail(std::strerror(errno));
    SaveSteps::reached();
    if (fchmod(fd, mode) != 0) fail(std::strerror(errno));
}

void AtomicFileWriter::finish() {
    SaveSteps::reached();
    tempName_.clear();
    tempPath_.clear();
    done_ = true;
    FILE* stream = stream_;
    stream_ = nullptr;
    std::fclose(stream);
    // The rename itself survives a crash only once the folder is on the disk too. The new
    // contents are in place by now, so a folder that cannot be synced is no failure.
    int dir = openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    SaveSteps::reached();
}

void AtomicFileWriter::commit() {
    VX_FRAME();
    if (done_) fail("the writer is finished");
    if (method_ == Method::InPlace) {
        commitInPlace();
        return;
    }
    struct stat old;
    bool there = fstatat(folder_.get(), name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // A named pipe or a device put in the file's place since start is not replaced by the
    // rename either: it is someone's, and no file of the user's.
    if (there && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) fail(notRegularReason(old.st_mode).c_str());
    const mode_t mode = fixedMode_ >= 0                    ? static_cast<mode_t>(fixedMode_)
                        : there && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                        : newFileMode();
    if (groupChanged_ && (mode & 070))
        fail("a file that holds a secret would go to another group than its own, which its permissions let read it");
    seal(mode);
    // The file stays open, and so locked, until it has its final name: a cleaner must not
    // take it away between the close and the rename. Its contents are on the disk already.
    if (renameat(folder_.get(), tempName_.c_str(), folder_.get(), name_.c_str()) != 0) fail(std::strerror(errno));
    // The secret's old file now lives on under its other names alone: it keeps nothing.
    int emptied = 0;
    if (otherNames_ >= 0) {
        if (ftruncate(otherNames_, 0) == 0) fsync(otherNames_);
        else emptied = errno;
        ::close(otherNames_);
        otherNames_ = -1;
    }
    finish();
    if (emptied != 0)
        fail((std::string("the new secret is in place, but the file's other names still hold the old one: ") +
              std::strerror(emptied))
                 .c_str());
}

bool AtomicFileWriter::commitAsNew(const std::string& name) {
    VX_FRAME();
    if (done_) fail("the writer is finished");
    if (method_ == Method::InPlace) fail("a file written in place keeps its name");
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) fail(std::strerror(EINVAL));
    seal(fixedMode_ >= 0 ? static_cast<mode_t>(fixedMode_) : newFileMode());
    const int dir = folder_.get();
    if (renameat2(dir, tempName_.c_str(), dir, name.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        // A file system without the flag: a second name, which is never made over another
        // file, and then the temporary one goes.
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
            error = linkat(dir, tempName_.c_str(), dir, name.c_str(), 0) == 0 ? 0 : errno;
            if (error == 0) unlinkat(dir, tempName_.c_str(), 0);
        }
        if (error == EEXIST) return false;
        if (error != 0) fail(std::strerror(error));
    }
    name_ = name;
    size_t slash = resolved_.rfind('/');
    resolved_ = (slash == std::string::npos ? std::string() : resolved_.substr(0, slash + 1)) + name;
    finish();
    return true;
}

int AtomicFileWriter::commitAsFreeName(const std::string& name, int from) {
    VX_FRAME();
    for (int n = from; n < maxNumberedNames; n++)
        if (commitAsNew(numberedName(name, n))) return n;
    VX_FAIL("no free name beside the files already there");
}

std::string AtomicFileWriter::numberedName(const std::string& name, int n) {
    if (n == 0) return name;
    size_t dot = name.find('.', 1);
    std::string mark = " (" + std::to_string(n) + ")";
    return dot == std::string::npos ? name + mark : name.substr(0, dot) + mark + name.substr(dot);
}

bool AtomicFileWriter::isTemporaryName(const Ref<String>& name) {
    if (!name) return false;
    std::string text = name->toStdString();
    size_t mark = text.size() >= tempMarkLength + tempUniqueLength ? text.size() - tempMarkLength - tempUniqueLength : 0;
    return text.size() > tempMarkLength + tempUniqueLength + 1 && text[0] == '.' &&
           text.compare(mark, tempMarkLength, tempMark) == 0;
}

void AtomicFileWriter::removeLeftovers(const Ref<String>& folder, const Ref<String>& targetName) noexcept {
    if (!folder || !targetName) return;
    std::string path = folder->toStdString();
    int dir = ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    removeLeftoversIn(dir, targetName->toStdString());
    ::close(dir);
}

void AtomicFileWriter::removeLeftovers(const Ref<ConfinedFolder>& folder, const Ref<String>& path) noexcept {
    if (!folder || !path) return;
    ConfinedFolder::Place place;
    if (folder->locate(path->toStdString(), place, ConfinedFolder::LastLink::Keep) != 0 || place.name == ".") return;
    removeLeftoversIn(place.folder.get(), place.name);
}

void AtomicFileWriter::removeLeftoversIn(int folder, const std::string& targetName) noexcept {
    std::string prefix = tempBase(targetName);
    int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() == prefix.size() + tempUniqueLength && name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : found) {
        // Only a regular file is opened to be tried: a device of that name could act on an open.
        ConfinedFolder::Descriptor opened;
        if (ConfinedFolder::openFileAt(folder, name, opened) != 0) continue;
        int fd = opened.release();
        // Only a file nobody holds locked is dead, and only the very file that was locked goes.
        struct stat locked, named;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) &&
            fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == locked.st_ino &&
            named.st_dev == locked.st_dev)
            unlinkat(folder, name.c_str(), 0);
        close(fd);
    }
}

Ref<String> AtomicFileWriter::getResolvedPath() const { return String::fromUtf8(resolved_); }

AtomicFileWriter::Target AtomicFileWriter::getTarget() const {
    return Target{String::fromUtf8(realPathIn(folder_, name_, resolved_)), followedLink_, createsFile_};
}

AtomicFileWriter::Target AtomicFileWriter::targetOf(const Ref<String>& path) {
    VX_FRAME();
    std::string given = path ? path->toStdString() : std::string();
    std::string resolved, name;
    ConfinedFolder::Descriptor folder;
    if (int error = placePlain(given, resolved, folder, name); error != 0) {
        char message[1024];
        std::snprintf(message, sizeof message, "Failed to replace file '%s': %s", given.c_str(), std::strerror(error));
        VX_FAIL(message);
    }
    struct stat st;
    bool exists = fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return Target{String::fromUtf8(realPathIn(folder, name, resolved)), resolved != given, !exists};
}

void AtomicFileWriter::replaceContents(const Ref<String>& path, const Array<uint8_t>& bytes) {
    VX_FRAME();
    auto writer = make<AtomicFileWriter>(path);
    writer->write(bytes, 0, bytes.length());
    writer->commit();
}

void AtomicFileWriter::replaceContents(const Ref<String>& path, const Ref<String>& text) {
    VX_FRAME();
    auto writer = make<AtomicFileWriter>(path);
    writer->writeString(text);
    writer->commit();
}

void AtomicFileWriter::replaceContents(const Ref<ConfinedFolder>& folder, const Ref<String>& path,
                                       const Array<uint8_t>& bytes) {
    VX_FRAME();
    auto writer = make<AtomicFileWriter>(folder, path);
    writer->write(bytes, 0, bytes.length());
    writer->commit();
}

void AtomicFileWriter::replaceContents(const Ref<ConfinedFolder>& folder, const Ref<String>& path,
                                       const Ref<String>& text) {
    VX_FRAME();
    auto writer = make<AtomicFileWriter>(folder, path);
    writer->writeString(text);
    writer->commit();
}

}  // namespace Vx::IO
