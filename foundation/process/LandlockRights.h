// Vx::Lang::LandlockRights: the write rights of each Landlock ABI, one table for the IDE's
// ruleset (WriteSandbox) and for the confinement helper, which grants the /dev it makes for a
// command in that same ruleset. Header-only and the C library's alone, so the helper (which
// links nothing of the IDE) takes it too.
#pragma once

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace Vx::Lang::LandlockRights {

// The rights the build's kernel headers may not name yet.
constexpr uint64_t refer = 1ULL << 13;
constexpr uint64_t truncate = 1ULL << 14;
constexpr uint64_t ioctlDev = 1ULL << 15;
// From ABI 9: connecting to (or sending to) a UNIX socket by its path.
constexpr uint64_t resolveUnix = 1ULL << 16;

constexpr uint64_t writeAbi1 =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;

// Every write right this ABI knows: writing, removing and making files and folders of every kind,
// from ABI 2 moving them between folders, from ABI 3 truncating, from ABI 5 device ioctls.
constexpr uint64_t writeRights(int abi) {
    uint64_t rights = writeAbi1;
    if (abi >= 2) rights |= refer;
    if (abi >= 3) rights |= truncate;
    if (abi >= 5) rights |= ioctlDev;
    return rights;
}

// Of those, the ones a rule on a file that is no folder may grant (the rest are a folder's).
constexpr uint64_t fileRights(int abi) { return writeRights(abi) & (LANDLOCK_ACCESS_FS_WRITE_FILE | truncate | ioctlDev); }

// The Landlock ABI this kernel offers, 0 when none.
inline int kernelAbi() noexcept {
    long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

struct PathBeneath {
    uint64_t allowedAccess;
    int32_t parentFd;
} __attribute__((packed));

// Grants `rights` beneath the open file `fd` in the ruleset; true when the kernel took the rule.
inline bool grant(int ruleset, int fd, uint64_t rights) noexcept {
    PathBeneath beneath{rights, fd};
    return syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
}

}  // namespace Vx::Lang::LandlockRights
