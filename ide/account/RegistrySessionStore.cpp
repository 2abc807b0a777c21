#include "ide/account/RegistrySessionStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace RiDir {

namespace {

// The held lock file; -1 while none is held. Touched on the main thread only.
int sessionFd = -1;

}  // namespace

bool RegistrySessionStore::tryOwn(const Vx::Ref<Vx::Lang::String>& lockPath) {
    if (sessionFd >= 0) return true;
    if (!lockPath) return false;
    // Close-on-exec from the start: a child forked by another thread in between must not
    // carry the lock away.
    heldElsewhere = false;
    int fd = ::open(lockPath->cString(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return false;
    }
    sessionFd = fd;
    return true;
}

void RegistrySessionStore::release() {
    if (sessionFd < 0) return;
    ::close(sessionFd);
    sessionFd = -1;
}

}  // namespace RiDir
