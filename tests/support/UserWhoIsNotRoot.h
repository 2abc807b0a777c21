// UserWhoIsNotRoot: runs a piece of a test as a user who is not root, in a forked child.
//
// Root may write any file, so what the IDE does for a user who may not (a read-only file) is
// only seen under another user's ids. Under root, as CI runs, the child takes the ids of
// "nobody" (65534) first; under any other user it keeps that user's.
//
// What the child must reach lives in `folder()`: a fresh folder of its own, made beneath the
// first of $TMPDIR and /tmp that the child can already reach (nothing above it is changed for
// that) and open to others' searches; handOver gives a path beneath it to the user and makes
// the folders between searchable, and the folder goes with everything in it when the object
// does. A test's own working folder (made by mkdtemp, open to its owner alone) may be opened
// to searches for the run with openToSearches, so that the child reaches what lies beneath it
// by relative paths; its mode comes back when the object goes. No other mode is ever changed,
// so a test that is killed midway leaves every mode outside its own folders as it found it.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace VxTest {

class UserWhoIsNotRoot {
public:
    UserWhoIsNotRoot()
        : uid_(geteuid() == 0 ? 65534 : geteuid()), gid_(geteuid() == 0 ? 65534 : getegid()) {
        const char* tmpdir = std::getenv("TMPDIR");
        for (const std::string& base : {std::string(tmpdir ? tmpdir : ""), std::string("/tmp")}) {
            if (base.empty() || !childReaches(base)) continue;
            std::string pattern = base + "/vx-not-root-XXXXXX";
            if (!mkdtemp(pattern.data())) continue;
            if (chmod(pattern.c_str(), 0711) == 0) {
                folder_ = std::filesystem::canonical(pattern).string();
                break;
            }
            rmdir(pattern.c_str());
        }
    }
    ~UserWhoIsNotRoot() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
        if (!opened_.empty()) chmod(opened_.c_str(), openedMode_);
    }
    UserWhoIsNotRoot(const UserWhoIsNotRoot&) = delete;
    UserWhoIsNotRoot& operator=(const UserWhoIsNotRoot&) = delete;

    uid_t uid() const { return uid_; }
    // The folder of this run (its real path); empty when none could be made.
    const std::string& folder() const { return folder_; }

    // Makes the path beneath folder() (and everything beneath it) the user's, and the folders
    // between folder() and it searchable; false when that was not possible or the path lies
    // elsewhere.
    bool handOver(const std::string& path) {
        namespace fs = std::filesystem;
        if (folder_.empty()) return false;
        std::error_code error;
        // The path's folder by its real path, the last name as it is (a link stays the link).
        const fs::path real = fs::weakly_canonical(fs::path(path).parent_path(), error) / fs::path(path).filename();
        const std::string inside = real.string();
        if (error || inside.size() <= folder_.size() || inside.compare(0, folder_.size() + 1, folder_ + "/") != 0)
            return false;
        if (lchown(path.c_str(), uid_, gid_) != 0) return false;
        if (fs::is_directory(fs::symlink_status(path)))
            for (auto& entry : fs::recursive_directory_iterator(path, error))
                if (lchown(entry.path().c_str(), uid_, gid_) != 0) return false;
        for (fs::path between = real.parent_path(); between.string().size() > folder_.size();
             between = between.parent_path()) {
            struct stat st {};
            if (stat(between.c_str(), &st) != 0 || chmod(between.c_str(), (st.st_mode & 07777) | S_IXOTH) != 0)
                return false;
        }
        return !error;
    }

    // Lets the child search the test's own folder (its working folder, say) until this object
    // goes; nothing above it changes, so only paths relative to it reach beneath it.
    bool openToSearches(const std::string& ownFolder) {
        struct stat st {};
        if (!opened_.empty() || stat(ownFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        if (chmod(ownFolder.c_str(), (st.st_mode & 07777) | S_IXOTH) != 0) return false;
        opened_ = ownFolder;
        openedMode_ = st.st_mode & 07777;
        return true;
    }

    // What body answered in the child, for the test to look at (the child's own assertions
    // would reach nobody); a text beginning "(child " when the child could not take the ids or
    // did not end normally.
    std::string run(const std::function<std::string()>& body) const {
        int pipe[2];
        if (::pipe(pipe) != 0) return "(child not started)";
        pid_t child = fork();
        if (child == 0) {
            ::close(pipe[0]);
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(3);
            const std::string said = body();
            for (size_t at = 0; at < said.size();) {
                ssize_t n = ::write(pipe[1], said.data() + at, said.size() - at);
                if (n <= 0) _exit(4);
                at += static_cast<size_t>(n);
            }
            _exit(0);
        }
        ::close(pipe[1]);
        std::string said;
        char buffer[4096];
        for (ssize_t n; child > 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            said.append(buffer, static_cast<size_t>(n));
        }
        ::close(pipe[0]);
        int status = 0;
        if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "(child ended abnormally)";
        if (WEXITSTATUS(status) != 0) return "(child could not run: status " + std::to_string(WEXITSTATUS(status)) + ")";
        return said;
    }

private:
    // Whether the child can search every folder down to `base` as things are: always under its
    // own ids, else only through folders open to others' searches.
    bool childReaches(const std::string& base) const {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path real = fs::canonical(base, error);
        if (error) return false;
        if (uid_ == geteuid()) return true;
        for (fs::path folder = real;; folder = folder.parent_path()) {
            struct stat st {};
            if (stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
            if (folder == folder.root_path()) return true;
        }
    }

    uid_t uid_;
    gid_t gid_;
    std::string folder_;
    std::string opened_;
    mode_t openedMode_ = 0;
};

}  // namespace VxTest
