// SeenLandlockAbi: a forked child of a test sees a kernel of another Landlock ABI. A seccomp
// filter answers the version query (landlock_create_ruleset(NULL, 0, VERSION)): with ENOSYS for
// ABI 0 (no Landlock: every ruleset call is answered so), otherwise through a thread of the
// child that answers each query with the ABI. The real kernel takes the rulesets the code then
// makes, since it knows every right of the older ABI. The filter lasts for the child's life, and
// what the child starts inherits it: call it in a child only.
#pragma once

#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <thread>

namespace VxTest {

class SeenLandlockAbi {
public:
    // False when the filter could not be installed.
    bool install(int abi) {
        const uint32_t fake = abi == 0 ? SECCOMP_RET_ERRNO | ENOSYS : SECCOMP_RET_USER_NOTIF;
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_create_ruleset, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, LANDLOCK_CREATE_RULESET_VERSION, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, fake),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        if (abi == 0) code[3] = BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0);
        sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
        int listener = static_cast<int>(
            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, abi == 0 ? 0 : SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        if (listener < 0) return false;
        if (abi != 0) {
            answering_ = std::thread([listener, abi] {
                for (;;) {
                    seccomp_notif request{};
                    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) return;
                    seccomp_notif_resp response{};
                    response.id = request.id;
                    response.val = abi;
                    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
                }
            });
            // It ends with the child, which leaves by _exit.
            answering_.detach();
        }
        return true;
    }

private:
    std::thread answering_;
};

}  // namespace VxTest
