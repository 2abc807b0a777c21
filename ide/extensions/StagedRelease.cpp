#include "ide/extensions/StagedRelease.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::IO::File;
using Vx::Lang::String;

Ref<String> StagedRelease::prefix() { return VX_STR(".ostrel-stage-"); }

StagedRelease::StagedRelease(const Ref<Extension>& extension, const Ref<String>& parent) : extension(extension) {
    VX_FRAME();
    File::createDirectories(parent);
    std::string pattern = parent->toStdString() + "/" + prefix()->toStdString() + "XXXXXX";
    if (!mkdtemp(pattern.data())) VX_FAIL(VX_STR("extension install: cannot make a staging folder in ") + parent);
    folder = String::fromUtf8(pattern);
    lockFd_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat held {}, named {};
    // Between mkdtemp and the lock another IDE's sweep could have taken the folder: the lock
    // counts only on the folder that is still at its name.
    bool locked = lockFd_ >= 0 && flock(lockFd_, LOCK_EX | LOCK_NB) == 0 && fstat(lockFd_, &held) == 0 &&
                  ::stat(pattern.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev;
    if (!locked) {
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        File(folder).deleteRecursive();
        VX_FAIL(VX_STR("extension install: cannot lock the staging folder ") + folder);
    }
}

StagedRelease::~StagedRelease() { discard(); }

void StagedRelease::discard() {
    if (lockFd_ < 0) return;
    try {
        File(folder).deleteRecursive();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // What cannot be removed now goes with the next start-up's sweep.
    }
    ::close(lockFd_);
    lockFd_ = -1;
}

void StagedRelease::abandon() {
    if (lockFd_ < 0) return;
    ::close(lockFd_);
    lockFd_ = -1;
}

bool StagedRelease::removeIfUnheld(const Ref<String>& path) {
    std::string name = path->toStdString();
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return false;
    // A link is never followed: it is removed as the link it is.
    if (S_ISLNK(st.st_mode)) return File::deleteFile(path);
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    bool removed = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        try {
            removed = File(path).deleteRecursive();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
    }
    ::close(fd);
    return removed;
}

}  // namespace RiDir::Modules::Extensions
