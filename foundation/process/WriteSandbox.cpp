#include "foundation/process/WriteSandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/lang/Exception.h"
#include "foundation/process/LandlockRights.h"

namespace Vx::Lang {

namespace {

namespace Rights = LandlockRights;

// The ruleset attribute: the network field (ABI 4) is left 0; older kernels take the first
// field alone, ABI 6 and later the scopes too.
struct RulesetAttributes {
    uint64_t handledAccessFs;
    uint64_t handledAccessNet;
    uint64_t scoped;
};
constexpr size_t filesOnlySize = sizeof(uint64_t);
constexpr uint64_t scopeAbstractUnixSocket = 1ULL << 0;
constexpr uint64_t scopeSignal = 1ULL << 1;

bool allow(int ruleset, const char* path, uint64_t rights) {
    int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    const bool granted = Rights::grant(ruleset, fd, rights);
    ::close(fd);
    return granted;
}

}  // namespace

int WriteSandbox::abiVersion() noexcept { return Rights::kernelAbi(); }

WriteSandbox::Strength WriteSandbox::strength() noexcept {
    int abi = abiVersion();
    return abi >= 3 ? Strength::Full : abi > 0 ? Strength::Partial : Strength::None;
}

bool WriteSandbox::scopesOffered() noexcept { return abiVersion() >= 6; }

bool WriteSandbox::socketPathsHeld() noexcept { return abiVersion() >= 9; }

WriteSandbox::WriteSandbox(const std::vector<std::string>& writableFolders, Scope scope,
                           const std::vector<std::string>& writableEntries) {
    VX_FRAME();
    int abi = abiVersion();
    if (abi <= 0) return;
    const uint64_t rights = Rights::writeRights(abi);
    const bool scoped = scope == Scope::FilesSignalsAndSockets && abi >= 6;
    // Handled and granted nowhere: the program reaches a socket by its path only where it (or
    // what it started) made that socket, never a server outside.
    const uint64_t sockets = scope == Scope::FilesSignalsAndSockets && abi >= 9 ? Rights::resolveUnix : 0;
    RulesetAttributes attributes{rights | sockets, 0, scoped ? scopeAbstractUnixSocket | scopeSignal : 0};
    long fd = syscall(SYS_landlock_create_ruleset, &attributes, scoped ? sizeof attributes : filesOnlySize, 0);
    if (fd < 0) VX_FAIL(String::fromUtf8(std::string("Cannot make the write sandbox: ") + std::strerror(errno)));
    ruleset_ = static_cast<int>(fd);
    fcntl(ruleset_, F_SETFD, FD_CLOEXEC);
    for (const std::string& folder : writableFolders) {
        if (allow(ruleset_, folder.c_str(), rights)) continue;
        int error = errno;
        ::close(ruleset_);
        ruleset_ = -1;
        VX_FAIL(String::fromUtf8("Cannot make the write sandbox for '" + folder + "': " + std::strerror(error)));
    }
    // Each entry as it is: a link there is passed over (what it leads to is not granted), and
    // one that went meanwhile leaves nothing to grant.
    // Opened from their folder's descriptor, which entries of one folder share.
    std::string folder;
    int folderFd = -1;
    for (const std::string& entry : writableEntries) {
        const size_t slash = entry.rfind('/');
        if (slash == std::string::npos || slash + 1 == entry.size()) continue;
        const std::string parent = slash == 0 ? "/" : entry.substr(0, slash);
        if (folderFd < 0 || parent != folder) {
            if (folderFd >= 0) ::close(folderFd);
            folder = parent;
            folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        int fd = folderFd < 0 ? -1 : ::openat(folderFd, entry.c_str() + slash + 1, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode))
            Rights::grant(ruleset_, fd, S_ISDIR(st.st_mode) ? rights : Rights::fileRights(abi));
        ::close(fd);
    }
    if (folderFd >= 0) ::close(folderFd);
    // A device file takes no folder rights: only writing, truncating and its ioctls.
    allow(ruleset_, "/dev/null", Rights::fileRights(abi));
}

WriteSandbox::~WriteSandbox() {
    if (ruleset_ >= 0) ::close(ruleset_);
}

}  // namespace Vx::Lang
