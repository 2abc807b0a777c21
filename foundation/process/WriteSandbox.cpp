#include "foundation/process/WriteSandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

namespace {

// The rights the build's kernel headers may not name yet.
constexpr uint64_t accessRefer = 1ULL << 13;
constexpr uint64_t accessTruncate = 1ULL << 14;
constexpr uint64_t accessIoctlDev = 1ULL << 15;
// From ABI 9: connecting to (or sending to) a UNIX socket by its path.
constexpr uint64_t accessResolveUnix = 1ULL << 16;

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

struct PathBeneathAttributes {
    uint64_t allowedAccess;
    int32_t parentFd;
} __attribute__((packed));

constexpr uint64_t writeRightsAbi1 =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;

uint64_t handledRights(int abi) {
    uint64_t rights = writeRightsAbi1;
    if (abi >= 2) rights |= accessRefer;
    if (abi >= 3) rights |= accessTruncate;
    if (abi >= 5) rights |= accessIoctlDev;
    return rights;
}

bool allow(int ruleset, const char* path, uint64_t rights) {
    int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    PathBeneathAttributes beneath{rights, fd};
    long rc = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
    ::close(fd);
    return rc == 0;
}

}  // namespace

int WriteSandbox::abiVersion() noexcept {
    long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

WriteSandbox::Strength WriteSandbox::strength() noexcept {
    int abi = abiVersion();
    return abi >= 3 ? Strength::Full : abi > 0 ? Strength::Partial : Strength::None;
}

bool WriteSandbox::scopesOffered() noexcept { return abiVersion() >= 6; }

bool WriteSandbox::socketPathsHeld() noexcept { return abiVersion() >= 9; }

WriteSandbox::WriteSandbox(const std::vector<std::string>& writableFolders, Scope scope) {
    VX_FRAME();
    int abi = abiVersion();
    if (abi <= 0) return;
    const uint64_t rights = handledRights(abi);
    const bool scoped = scope == Scope::FilesSignalsAndSockets && abi >= 6;
    // Handled and granted nowhere: the program reaches a socket by its path only where it (or
    // what it started) made that socket, never a server outside.
    const uint64_t sockets = scope == Scope::FilesSignalsAndSockets && abi >= 9 ? accessResolveUnix : 0;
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
    // A device file takes no folder rights: only writing, truncating and its ioctls.
    allow(ruleset_, "/dev/null", rights & (LANDLOCK_ACCESS_FS_WRITE_FILE | accessTruncate | accessIoctlDev));
}

WriteSandbox::~WriteSandbox() {
    if (ruleset_ >= 0) ::close(ruleset_);
}

}  // namespace Vx::Lang
