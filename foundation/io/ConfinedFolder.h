// Vx::IO::ConfinedFolder: a folder opened once, beneath which paths are opened and never left.
//
// A check of a path's real location followed by an open by name lets the name change its
// meaning in between: another process may swap a folder for a link to the outside. Here the
// folder is held as a descriptor and every path is resolved from it, each step through a
// descriptor, so what was checked is what is opened.
//
// The kernel does the resolution where it can (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS; its EAGAIN, the answer to a rename racing a "..", is retried a few
// times). Where it cannot (no openat2, a seccomp filter that refuses it, or a link whose
// absolute target it will not follow) a walk of our own resolves the path one component at a
// time with O_PATH | O_NOFOLLOW, keeping a stack of the folders it went through: ".." pops
// that stack and is refused at the root (".." itself is never opened, since a folder moved
// out of the root would lead out through it); a link's relative target is walked on from its
// folder; an absolute target only when it begins with the root's real path, from the root;
// at most 40 links. Confinement is by real path: a link that stays inside is followed,
// one that leads out is refused with "outside the folder".
//
// The last component is resolved by the same rules (a dangling link names the file to be
// made at its target, beneath the root), so a place is always a folder descriptor beneath
// the root and a name in it that is not a link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

class ConfinedFolder : public Lang::Object {
    VX_OBJECT(ConfinedFolder, "Vx.IO.ConfinedFolder", Lang::Object)
public:
    // The error a path that leads outside the folder answers.
    static constexpr int outside = EXDEV;

    // An owned descriptor.
    class Descriptor {
    public:
        Descriptor() = default;
        explicit Descriptor(int fd) : fd_(fd) {}
        Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
        Descriptor& operator=(Descriptor&& other) noexcept;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
        int get() const noexcept { return fd_; }
        int release() noexcept {
            int fd = fd_;
            fd_ = -1;
            return fd;
        }
        explicit operator bool() const noexcept { return fd_ >= 0; }

    private:
        int fd_ = -1;
    };

    // A place beneath the folder: the folder that holds it (an O_PATH descriptor) and its name
    // there, never a link; "." when the path names that folder itself.
    struct Place {
        Descriptor folder;
        std::string name;
    };

    enum class LastLink { Follow, Keep };

    // Opens the folder; raises when it is no folder that can be opened.
    explicit ConfinedFolder(const Ref<Lang::String>& folder);
    ~ConfinedFolder() override = default;

    const std::string& getRealPath() const noexcept { return realPath_; }
    const std::string& getGivenPath() const noexcept { return givenPath_; }

    // The path beneath the folder for a path as the user may give it: relative paths as they
    // are; an absolute one when it begins with the folder as given (made absolute) or its real
    // path (the rest), otherwise false.
    bool relativeOf(std::string_view path, std::string& relative) const;
    // The same for a path as a plain open takes it: a relative one from the working folder the
    // process had when the folder was opened, so "<folder as given>/x" is "x" and "../x" or
    // "elsewhere/x" lie outside.
    bool relativeOfNamed(std::string_view path, std::string& relative) const;

    // Resolves path beneath the folder; 0, or the errno (outside when it leads out).
    int locate(std::string_view path, Place& place, LastLink last = LastLink::Follow) const;
    // Opens path with these open flags (O_CREAT makes it where a dangling link points, beneath
    // the folder); the descriptor, or minus the errno. O_CLOEXEC is always added.
    int open(std::string_view path, int flags, mode_t mode = 0666) const;
    // The status of what path names, its links followed beneath the folder (with Keep a last
    // link is not followed: its own status); 0 or the errno.
    int status(std::string_view path, struct stat& st, LastLink last = LastLink::Follow) const;
    // Opens a regular file beneath the folder for reading; 0 or the errno (EISDIR for a folder,
    // EINVAL for anything else that is no regular file: a named pipe or a device would block the
    // reader, or never end; a socket). What the name leads to is looked at first, and anything
    // but a regular file is never opened (opening a device can act on it); the open itself never
    // waits and the descriptor's own status decides, so a pipe put in the file's place after the
    // look is refused too; the descriptor of a regular file reads as a plain (blocking) one.
    int openFile(std::string_view path, Descriptor& file) const;
    // The same open by name, wherever the path leads: for callers that may read the whole disk.
    static int openFileAnywhere(const std::string& path, Descriptor& file);
    // The same for the name in an open folder (AT_FDCWD: a path as open takes it); a link at
    // the name itself is not followed unless `last` says so (it answers ELOOP), for files that
    // only count where they lie.
    static int openFileAt(int folder, const std::string& name, Descriptor& file, LastLink last = LastLink::Keep);
    // Makes a descriptor opened with O_NONBLOCK (so that the open itself never waited) a plain
    // blocking one again, once it is known to be a regular file; 0 or the errno.
    static int clearNonBlocking(int fd);
    // The rest of an open file, at most maxBytes (0: no bound; more answers EFBIG); 0 or the errno.
    static int readAll(int fd, std::string& bytes, int64_t maxBytes = 0);
    // The whole contents of a regular file beneath the folder: openFile, then readAll.
    int readBytes(std::string_view path, std::string& bytes, int64_t maxBytes = 0) const;
    // The same for a regular file wherever the path leads: openFileAnywhere, then readAll.
    static int readFileAnywhere(const std::string& path, std::string& bytes, int64_t maxBytes = 0);
    // The names in a folder ("." and ".." left out); 0 or the errno.
    int list(std::string_view path, std::vector<std::string>& names) const;
    // Makes a folder; 0 or the errno (EEXIST when something is there).
    int makeFolder(std::string_view path, mode_t mode = 0777) const;
    // Removes what path names: a file, a link itself (never its target) or an empty folder;
    // 0 or the errno (EBUSY for the folder itself).
    int remove(std::string_view path) const;

    // Removes what is at the name in the open folder: a file, a link itself (never what it leads
    // to), or a folder with all it holds however deep, holding two descriptors at most (the way
    // back up is ".."). A folder of this user's that was closed to its owner (a chmod 000 of a
    // program's) is opened to it again first, so what a program made unreadable goes too; 0 or
    // the errno.
    static int removeAllAt(int folder, const std::string& name);

    // The words for an errno answered here: "outside the folder", "name too long", or the
    // system's own.
    static Ref<Lang::String> describe(int error);
    // The same for a read bounded by maxBytes: EFBIG reads "larger than <maxBytes> bytes".
    static Ref<Lang::String> describe(int error, int64_t maxBytes);
    // Raises "<what>: <describe(error)>".
    [[noreturn]] static void fail(const Ref<Lang::String>& what, int error);

    // Which resolver locate uses: the kernel's first (the default), or the walk alone, as on a
    // kernel or under a filter without openat2. For tests of the walk.
    enum class Resolver { Kernel, Walk };
    static void useResolver(Resolver resolver) noexcept;

private:
    int walk(std::string_view path, Place& place, LastLink last) const;

    Descriptor root_;
    std::string realPath_;
    std::string givenPath_;
    std::string workingFolder_;
    std::string absoluteGiven_;
};

}  // namespace Vx::IO
