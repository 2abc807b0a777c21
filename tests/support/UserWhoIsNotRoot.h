// UserWhoIsNotRoot: runs a piece of a test as a user who is not root, in a forked child.
//
// Root may write any file, so what the IDE does for a user who may not (a read-only file) is
// only seen under another user's ids. Under root, as CI runs, the child takes the ids of
// "nobody" (65534) first; under any other user it keeps that user's. The files the child must
// reach are handed to it with handOver; the folders above them are made searchable for the
// run (a scratch folder made by mkdtemp is open to its owner alone) and closed again after.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VxTest {

class UserWhoIsNotRoot {
public:
    UserWhoIsNotRoot()
        : uid_(geteuid() == 0 ? 65534 : geteuid()), gid_(geteuid() == 0 ? 65534 : getegid()) {}
    ~UserWhoIsNotRoot() {
        for (const auto& [folder, mode] : opened_) chmod(folder.c_str(), mode);
    }
    UserWhoIsNotRoot(const UserWhoIsNotRoot&) = delete;
    UserWhoIsNotRoot& operator=(const UserWhoIsNotRoot&) = delete;

    uid_t uid() const { return uid_; }

    // Makes the path (and everything beneath it) the user's, and every folder above it
    // searchable; false when that was not possible.
    bool handOver(const std::string& path) {
        namespace fs = std::filesystem;
        if (lchown(path.c_str(), uid_, gid_) != 0) return false;
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(path)))
            for (auto& entry : fs::recursive_directory_iterator(path, error))
                if (lchown(entry.path().c_str(), uid_, gid_) != 0) return false;
        for (fs::path folder = fs::path(path).parent_path(); !folder.empty() && folder != folder.root_path();
             folder = folder.parent_path()) {
            struct stat st {};
            if (stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0 &&
                chmod(folder.c_str(), (st.st_mode & 07777) | S_IXOTH) == 0)
                opened_.emplace_back(folder.string(), st.st_mode & 07777);
        }
        return !error;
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
    uid_t uid_;
    gid_t gid_;
    std::vector<std::pair<std::string, mode_t>> opened_;
};

}  // namespace VxTest
