/*
 * Keeps one owner-only folder for the process and hands out names in it, each built from a
 * counter. The single State behind the static methods holds the folder's path, an open descriptor
 * on it and its identity, all under one mutex. newPath first has ensure confirm or replace the
 * folder; remove and removeAll end in clear once nothing is to be kept. Files are made and removed
 * relative to the descriptor, so those steps reach the folder that was opened even if its name has
 * come to lead elsewhere.
 */
#include "foundation/io/PrivateTempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"

namespace Vx::IO {

using Lang::String;

namespace {

// The folder of this process, guarded by its lock. A function-local instance, so that the
// folder is removed when the process ends normally.
class State {
public:
    // A forked child inherits this object, and without the process id test its normal exit would
    // delete the parent's folder.
    ~State() {
        std::lock_guard<std::mutex> hold(lock);
        if (owner == ::getpid()) clear();
    }

    std::string newPath(std::string_view stem, std::string_view ending, PrivateTempFolder::Entry entry) {
        std::lock_guard<std::mutex> hold(lock);
        ensure();
        for (;;) {
            // The counter is not reset when a folder is replaced. With the counter at 4, stem
            // "reply" and ending ".txt" give "reply5.txt".
            std::string name = std::string(stem) + std::to_string(++counter) + std::string(ending);
            if (entry == PrivateTempFolder::Entry::EmptyFile) {
                // O_EXCL makes the test for a free name and the creation one step, and it refuses
                // an existing link too. EEXIST therefore means only that the name is taken, and
                // the loop goes on to the next number.
                int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    ::close(fd);
                    handedOut.insert(name);
                    return path + "/" + name;
                }
                if (errno != EEXIST) fail("cannot make a temporary file in " + path, errno);
            } else {
                struct stat st {};
                // Here ENOENT is the success case: nothing has the name yet. A name that exists,
                // even as a dangling link, sends the loop round again.
                if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT) {
                        handedOut.insert(name);
                        return path + "/" + name;
                    }
                    fail("cannot look at a temporary file in " + path, errno);
                }
            }
        }
    }

    void remove(const std::string& named) {
        std::lock_guard<std::mutex> hold(lock);
        // The length test comes first so that the index below stays within the string. For the
        // folder "/tmp/x" it turns away "/tmp/x/", and the separator test turns away "/tmp/xy/a",
        // which shares the prefix but lies in another folder.
        if (folderFd < 0 || named.size() <= path.size() + 1 || named.compare(0, path.size(), path) != 0 ||
            named[path.size()] != '/')
            return;
        std::string name = named.substr(path.size() + 1);
        // Only a direct child may go on to the recursive removal; ".." would name the folder's
        // parent.
        if (name.find('/') != std::string::npos || name == "." || name == "..") return;
        ConfinedFolder::removeAllAt(folderFd, name);
        // With no path of it left in use the folder goes too, so a process killed between two
        // runs leaves nothing behind; the next path makes a new one.
        handedOut.erase(name);
        if (handedOut.empty()) clear();
    }

    void removeAll() {
        std::lock_guard<std::mutex> hold(lock);
        clear();
    }

private:
    [[noreturn]] static void fail(const std::string& what, int error) {
        VX_FAIL(String::fromUtf8(what + ": " + std::strerror(error)));
    }

    static std::string currentBase() {
        // Dropping trailing slashes makes "/tmp" and "/tmp/" compare equal in ensure, so the
        // spelling alone does not cause a new folder. A lone "/" is kept.
        std::string base = File::getSystemTempFolder()->toStdString();
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return base;
    }

    // Whether the name still leads to the folder this process made, this user's and owner only.
    bool stillOurs() const {
        // lstat does not follow a link put at the name, and device and inode tell a folder made
        // again under the same name from the first one. Mode 0700 passes the last test; 0750
        // leaves 050 and fails it.
        struct stat st {};
        return folderFd >= 0 && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device &&
               st.st_ino == inode && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    }

    // Leaves a usable folder behind or raises. The folder is kept only while the process, the base
    // and the folder's identity all still match.
    void ensure() {
        std::string base = currentBase();
        if (owner == ::getpid() && base == madeIn && stillOurs()) return;
        // A change of base empties and removes the old folder, with the paths handed out in it. In
        // a forked child this is skipped and forget merely closes the child's copy of the
        // descriptor, so the parent's folder stays.
        if (owner == ::getpid()) clear();
        forget();
        std::string pattern = base + "/ostrel-tools-XXXXXX";
        // mkdtemp writes the chosen name over the X's in this same buffer, so from here on pattern
        // is the real path.
        if (!::mkdtemp(pattern.data())) fail("cannot make a private folder for temporary files in " + base, errno);
        int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            // Saved first because close and rmdir may overwrite errno.
            int error = errno;
            if (fd >= 0) ::close(fd);
            ::rmdir(pattern.c_str());
            fail("cannot open the private folder " + pattern, error);
        }
        // The fields are set only once nothing more can fail in opening the folder; an earlier
        // failure leaves the state as forget left it.
        path = pattern;
        madeIn = base;
        folderFd = fd;
        device = st.st_dev;
        inode = st.st_ino;
        owner = ::getpid();
    }

    // Empties the folder through its descriptor and removes it while its name still leads to it.
    void clear() {
        if (folderFd < 0) return;
        if (stillOurs()) {
            std::vector<std::string> names;
            // closedir closes the descriptor it was given, so the listing gets a duplicate and
            // folderFd stays open for the removals below.
            int listing = ::dup(folderFd);
            if (DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
                while (struct dirent* entry = ::readdir(dir)) {
                    std::string name = entry->d_name;
                    if (name != "." && name != "..") names.push_back(name);
                }
                ::closedir(dir);
            } else if (listing >= 0) {
                ::close(listing);
            }
            // Removal waits until the listing is complete, since changing a folder while readdir
            // walks it can make entries come out unpredictably.
            for (const std::string& name : names) ConfinedFolder::removeAllAt(folderFd, name);
            ::rmdir(path.c_str());
        }
        // Runs even when the name no longer leads to our folder: what stands there is left alone
        // and only the descriptor and the records go.
        forget();
    }

    void forget() {
        handedOut.clear();
        if (folderFd >= 0) ::close(folderFd);
        folderFd = -1;
        path.clear();
        madeIn.clear();
        owner = 0;
    }

    // Taken by the public methods and the destructor; the private helpers expect it to be held. It
    // is not recursive, so a helper that called a public method would deadlock.
    std::mutex lock;
    std::string path;
    std::string madeIn;
    int folderFd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    pid_t owner = 0;
    uint64_t counter = 0;
    // The names handed out in the folder and not yet removed.
    std::set<std::string> handedOut;
};

State& state() {
    static State folder;
    return folder;
}

}  // namespace

Ref<String> PrivateTempFolder::newPath(std::string_view stem, std::string_view ending, Entry entry) {
    VX_FRAME();
    return String::fromUtf8(state().newPath(stem, ending, entry));
}

void PrivateTempFolder::remove(const Ref<String>& path) {
    if (path) state().remove(path->toStdString());
}

void PrivateTempFolder::removeAll() { state().removeAll(); }

}  // namespace Vx::IO
