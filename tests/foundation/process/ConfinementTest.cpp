// The folder of the IDE's own program, which the agent's commands and tools are kept from, stays
// known when a build replaces the running program on disk: /proc/self/exe then names the old
// file "... (deleted)" and can no longer be resolved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <spawn.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/process/Confinement.h"
#include "foundation/process/ProgramRun.h"
#include "tests/foundation/process/ProcessTestSupport.h"
#include "tests/support/BuildPaths.h"

extern char** environ;

namespace ProcessTest {
namespace {

constexpr const char* replacedProgramFlag = "VX_TEST_REPLACED_PROGRAM";

TEST(Confinement, TheProgramFolderStaysKnownAfterTheProgramIsReplacedOnDisk) {
    namespace fs = std::filesystem;
    if (const char* self = std::getenv(replacedProgramFlag)) {
        // The copy: a new build of itself takes its place, as ninja's link step does.
        const std::string program = self;
        fs::copy_file(program, program + ".new");
        fs::rename(program + ".new", program);
        EXPECT_EQ(Vx::Lang::Confinement::programFolder(), fs::path(program).parent_path().string());
        return;
    }
    ScratchFolder scratch;
    const std::string program = scratch.path() + "/vx_process_tests";
    fs::copy_file("/proc/self/exe", program);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    std::vector<std::string> env = {std::string(replacedProgramFlag) + "=" + program};
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=Confinement.TheProgramFolderStaysKnownAfterTheProgramIsReplacedOnDisk";
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
    const std::string log = scratch.path() + "/run.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
}

using Vx::Lang::Confinement;

const std::string builtHelper = VX_BINARY_DIR "/ide/vxconfine";

// The body in a forked child; its exit status (or -1). The child's state of the helper, its
// namespaces and its settings go with it.
int inChild(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ConfinedRun {
    int status;
    std::string output;
};

// A shell line run confined by the built helper with this plan (and a write sandbox for these
// folders, when any), its standard error merged.
// `loadHelper` false: the process read the helper already (one that gave up its ids may not
// reach the build folder).
ConfinedRun runConfined(const Vx::Lang::ConfinementPlan& plan, const std::string& line,
                        const std::vector<std::string>& writable = {}, bool loadHelper = true) {
    if (loadHelper) Confinement::useHelper(builtHelper);
    auto args = Vx::make<Vx::Lang::Array<Vx::Ref<Vx::Lang::String>>>(3);
    args->data()[0] = Vx::Lang::String::fromUtf8("/bin/sh");
    args->data()[1] = Vx::Lang::String::fromUtf8("-c");
    args->data()[2] = Vx::Lang::String::fromUtf8(line);
    auto run = Vx::make<Vx::Lang::ProgramRun>(args);
    run->confinement = plan;
    run->writableFolders = writable;
    run->mergeStandardError = true;
    run->run();
    return {run->exitStatus, run->outputBytes};
}

// The child in a user namespace of its own, in which it holds the ids it had; `pid` makes the
// next child it starts the first of a PID namespace of its own.
bool ownUserNamespace(bool pid) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | (pid ? CLONE_NEWPID : 0)) != 0) return false;
    auto put = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        out.flush();
        return static_cast<bool>(out);
    };
    return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") &&
           put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
}

// A probe that does not answer within its bound says so, and is made again at the next call: a
// seccomp filter holds the helper's namespace calls back until the test lets them go.
TEST(Confinement, AProbePastItsBoundSaysSoAndIsMadeAgain) {
    if (inChild([] {
            Confinement::useHelper(builtHelper);
            return Confinement::support() == Confinement::Support::Ready ? 0 : 1;
        }) != 0)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so there is nothing to time out";
    ScratchFolder scratch;
    const std::string said = scratch.path() + "/said";
    EXPECT_EQ(inChild([&] {
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unshare, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return 2;
        int listener = static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        if (listener < 0) return 2;
        static std::atomic<bool> held{true};
        std::thread([listener] {
            for (;;) {
                seccomp_notif request{};
                if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) return;
                if (held) continue;
                seccomp_notif_resp response{};
                response.id = request.id;
                response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
                ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
            }
        }).detach();
        Confinement::boundProbe(500);
        Confinement::useHelper(builtHelper);
        const Confinement::Support first = Confinement::support();
        const std::string firstSaid = Confinement::describe(first);
        held = false;
        const Confinement::Support second = Confinement::support();
        std::ofstream(said) << firstSaid << "|" << (second == Confinement::Support::Ready ? "ready" : Confinement::describe(second));
        return first == Confinement::Support::TimedOut ? 0 : 1;
    }), 0);
    std::ifstream in(said);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "the namespace check timed out after 500 ms (a loaded machine?): whether this system lets the IDE "
                          "make namespaces of its own is asked again at the next command|ready");
}

// What the system's settings refuse is named, with what the user can change: executable memory
// files forbidden (vm.memfd_noexec 2, set in a PID namespace of the test's own), and user
// namespaces turned off (user.max_user_namespaces 0 in a user namespace of the test's own).
TEST(Confinement, ASettingOfTheSystemThatRefusesIsNamed) {
    ScratchFolder scratch;
    struct Case {
        const char* what;
        std::function<bool()> set;
        std::string said;
    } cases[] = {
        {"vm.memfd_noexec",
         [] {
             // The setting belongs to a PID namespace: the child's child is its first process.
             if (!ownUserNamespace(true)) return false;
             pid_t first = fork();
             if (first > 0) {
                 int status = 0;
                 waitpid(first, &status, 0);
                 _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
             }
             std::ofstream("/proc/sys/vm/memfd_noexec") << "2";
             // Only a namespace's root with the rights over it may raise the setting; where the
             // write was refused there is no refusal to name.
             int now = -1;
             std::ifstream("/proc/sys/vm/memfd_noexec") >> now;
             return now == 2;
         },
         "the helper that would set this up cannot be run: this system forbids executable memory files (the setting "
         "vm.memfd_noexec is 2), and the IDE runs the helper only from a sealed copy in one; set it to 0 or 1: '" +
             builtHelper + "'"},
        {"user.max_user_namespaces",
         [] {
             if (!ownUserNamespace(false)) return false;
             std::ofstream("/proc/sys/user/max_user_namespaces") << "0";
             return true;
         },
         "user namespaces are turned off (the setting user.max_user_namespaces is 0; raise it, for instance with "
         "'sysctl user.max_user_namespaces=15000'), so this system lets the IDE make no user and mount namespace of its own"},
    };
    size_t unset = 0;
    for (const Case& c : cases) {
        const std::string said = scratch.path() + "/said";
        std::remove(said.c_str());
        const int status = inChild([&] {
            if (!c.set()) return 2;
            Confinement::useHelper(builtHelper);
            std::ofstream(said) << Confinement::describe(Confinement::support());
            return 0;
        });
        if (status == 2) {
            ++unset;
            continue;
        }
        ASSERT_EQ(status, 0) << c.what;
        std::ifstream in(said);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), c.said) << c.what;
    }
    if (unset == std::size(cases)) GTEST_SKIP() << "this kernel gives the test no namespace to change a setting in";
}

// The helper binds each place through the descriptor it checked. A writable entry of a read-only
// folder, or a folder pinned there, that is a link by the time the helper comes to it (an entry
// turned into a link to a settings file after the IDE planned the run) ends the run before the
// command starts; a read-only link is kept read-only where it leads.
TEST(Confinement, APlannedPlaceThatIsALinkIsNeverMadeWritable) {
    if (inChild([] {
            Confinement::useHelper(builtHelper);
            return Confinement::support() == Confinement::Support::Ready ? 0 : 1;
        }) != 0)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so there is nothing to bind";
    ScratchFolder scratch;
    const std::string home = scratch.path() + "/home";
    const std::string settings = home + "/.settings", link = home + "/entry", plain = home + "/plain";
    const std::string folder = home + "/folder";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(symlink(".settings", link.c_str()), 0);
    std::ofstream(plain) << "plain";
    struct Case {
        const char* what;
        std::vector<std::string> pinned, writable;
        std::string readOnlyToo, written;
        int status;
        std::string said;
    } cases[] = {
        {"a writable link", {}, {link}, "", link, 126, "'" + link + "' is no longer what the IDE found there"},
        {"a pinned link", {link}, {}, "", link, 126, "'" + link + "' is no longer what the IDE found there"},
        {"a pinned file", {plain}, {}, "", plain, 126, "'" + plain + "' is no longer what the IDE found there"},
        {"a read-only link", {}, {}, link, link, 1, ""},
        {"a writable folder", {}, {folder}, "", folder + "/made", 0, ""},
    };
    for (const Case& c : cases) {
        std::ofstream(settings) << "kept";
        Vx::Lang::ConfinementPlan plan;
        plan.readOnly = {home};
        if (!c.readOnlyToo.empty()) plan.readOnly.push_back(c.readOnlyToo);
        plan.pinned = c.pinned;
        plan.writable = c.writable;
        const ConfinedRun ran = runConfined(plan, "echo changed > '" + c.written + "' 2>/dev/null || exit 1");
        std::ifstream kept(settings);
        std::stringstream content;
        content << kept.rdbuf();
        EXPECT_EQ(ran.status, c.status) << c.what << ": " << ran.output;
        EXPECT_EQ(content.str(), "kept") << c.what;
        if (!c.said.empty()) {
            EXPECT_NE(ran.output.find(c.said), std::string::npos) << c.what << ": " << ran.output;
        }
    }
}

// A command's /dev is its own: a disk holding a key (a loop device as root makes it, and a node
// of it made in a folder the command may read) gives the command no byte, as root, as a user in
// group disk and as a user who is not, with the write sandbox and without; a pty opens in its own
// devpts, and /dev/null, /dev/urandom and a shared memory file work.
TEST(Confinement, ACommandsDevHoldsNoDiskAndOpensAPty) {
    if (inChild([] {
            Confinement::useHelper(builtHelper);
            return Confinement::support() == Confinement::Support::Ready ? 0 : 1;
        }) != 0)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so there is no /dev to make";
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string key = "secret-on-the-disk-71";
    std::string disk, node;
    if (geteuid() == 0) {
        // A small file system with the key in it, on a loop device, and a node of that device.
        const std::string image = scratch.path() + "/disk.img", content = scratch.path() + "/content";
        std::filesystem::create_directories(content);
        std::ofstream(content + "/key") << key << "\n";
        const std::string made = scratch.path() + "/loop";
        if (std::system(("truncate -s 4M '" + image + "' && mkfs.ext4 -q -d '" + content + "' '" + image +
                         "' && losetup -f --show '" + image + "' > '" + made + "' 2>/dev/null")
                            .c_str()) == 0) {
            std::ifstream in(made);
            std::getline(in, disk);
            struct stat st {};
            node = scratch.path() + "/disk-node";
            if (stat(disk.c_str(), &st) != 0 || mknod(node.c_str(), S_IFBLK | 0666, st.st_rdev) != 0) node.clear();
        }
        if (disk.empty())
            std::fprintf(stderr, "no loop device can be made here: the disk's part of the test is left out\n");
    }
    // As a machine's disks are (udev's rule): group disk may read and write it. Put back as it
    // was, with the device let go.
    struct group* diskGroup = getgrnam("disk");
    struct Detach {
        std::string device;
        struct stat was {};
        ~Detach() {
            if (device.empty()) return;
            chown(device.c_str(), was.st_uid, was.st_gid);
            chmod(device.c_str(), was.st_mode & 07777);
            std::system(("losetup -d '" + device + "'").c_str());
        }
    } detach{disk};
    if (!disk.empty() && stat(disk.c_str(), &detach.was) == 0 && diskGroup) {
        EXPECT_EQ(chown(disk.c_str(), 0, diskGroup->gr_gid), 0);
        EXPECT_EQ(chmod(disk.c_str(), 0660), 0);
    }
    std::string reads;
    for (const std::string& path : {disk, node})
        if (!path.empty()) reads += "grep -q " + key + " '" + path + "' 2>/dev/null && echo 'read " + path + "'; ";
    const std::string line = reads +
                             "echo x > /dev/null && head -c 16 /dev/urandom | wc -c; "
                             "/usr/bin/python3 -c 'import os, pty; m, s = pty.openpty(); print(os.ttyname(s))'; "
                             "script -qc 'echo in a pty' /dev/null; echo shared > /dev/shm/one && cat /dev/shm/one; "
                             "ls /dev/vda /dev/sda /dev/nvme0n1 /dev/mem /dev/kmem /dev/port 2>/dev/null; true";
    struct User {
        const char* what;
        uid_t uid;
        bool inDisk;
    } users[] = {{"this user", geteuid(), false}, {"nobody in group disk", 65534, true}, {"nobody", 65534, false}};
    for (const User& user : users) {
        if (user.uid != geteuid() && geteuid() != 0) continue;
        if (user.inDisk && !diskGroup) continue;
        for (bool sandboxed : {true, false}) {
            // Made here, so that a user who may not write the folder can write it.
            const std::string report = scratch.path() + "/report";
            std::ofstream(report).close();
            ASSERT_EQ(chmod(report.c_str(), 0666), 0);
            const int status = inChild([&] {
                // Read while the build folder is in reach: a clone made with mktemp is the owner's alone.
                Confinement::useHelper(builtHelper);
                if (user.uid != geteuid()) {
                    const gid_t groups[] = {diskGroup ? diskGroup->gr_gid : 0};
                    if (setgroups(user.inDisk ? 1 : 0, groups) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 3;
                }
                // The test itself could read the disk where the user could: the command is what
                // must not.
                const bool readable = !disk.empty() && access(disk.c_str(), R_OK) == 0;
                Vx::Lang::ConfinementPlan plan;
                plan.ownDevices = true;
                const ConfinedRun ran = runConfined(
                    plan, line, sandboxed ? std::vector<std::string>{scratch.path()} : std::vector<std::string>{}, false);
                std::ofstream(report) << ran.status << "\n" << ran.output << (readable ? "readable outside\n" : "");
                return 0;
            });
            ASSERT_EQ(status, 0) << user.what;
            std::ifstream in(report);
            std::stringstream text;
            text << in.rdbuf();
            const std::string outside = user.uid == 0 || user.inDisk ? "readable outside\n" : "";
            EXPECT_EQ(text.str(), "0\n16\n/dev/pts/0\nin a pty\r\nshared\n" + (disk.empty() ? "" : outside))
                << user.what << (sandboxed ? ", with the write sandbox" : ", without it");
        }
    }
}

}  // namespace
}  // namespace ProcessTest
