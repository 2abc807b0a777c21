// A bounded run ends everything its program started (also what left the group with setsid or
// forked twice), passes the program's own status back, and, with writable folders, lets the
// program write only beneath them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/process/ProgramRun.h"
#include "foundation/process/WriteSandbox.h"
#include "tests/foundation/process/ProcessTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace Vx;
using namespace Vx::Lang;
using ProcessTest::argv;
using ProcessTest::ScratchFolder;

namespace {

std::vector<pid_t> pidsIn(const std::string& path) {
    std::vector<pid_t> pids;
    std::ifstream in(path);
    long pid;
    while (in >> pid) pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

TEST(ProgramRun, ABoundedRunEndsWhatLeftItsGroupOrForkedTwice) {
    ScratchFolder dir;
    const std::string pids = dir.path() + "/pids";
    // A session of its own, a double fork, and the program itself waiting past the limit.
    const std::string script = "setsid sleep 300 & echo $! >> '" + pids + "'; (sleep 300 & echo $! >> '" + pids +
                               "'); sleep 300";
    auto slow = make<ProgramRun>(argv({"sh", "-c", script.c_str()}));
    slow->timeoutMillis = 300;
    slow->run();
    EXPECT_TRUE(slow->timedOut);
    EXPECT_EQ(slow->exitStatus, 128 + SIGTERM);
    ASSERT_EQ(pidsIn(pids).size(), 2u);
    for (pid_t pid : pidsIn(pids)) EXPECT_TRUE(gone(pid)) << pid;

    // A program that ends at once leaves nothing running either.
    std::remove(pids.c_str());
    auto quick = make<ProgramRun>(argv({"sh", "-c", ("setsid sleep 300 & echo $! > '" + pids + "'").c_str()}));
    quick->timeoutMillis = 60000;
    quick->run();
    EXPECT_FALSE(quick->timedOut);
    EXPECT_EQ(quick->exitStatus, 0);
    ASSERT_EQ(pidsIn(pids).size(), 1u);
    EXPECT_TRUE(gone(pidsIn(pids)[0]));

    int reaper = -1;
    prctl(PR_GET_CHILD_SUBREAPER, &reaper);
    EXPECT_EQ(reaper, 0) << "the IDE itself never adopts orphans";
}

// The IDE killed while a run goes on takes the run and its program with it.
TEST(ProgramRun, ARunEndsWithTheProcessThatStartedIt) {
    ScratchFolder dir;
    const std::string pidFile = dir.path() + "/pid";
    pid_t ide = fork();
    ASSERT_GE(ide, 0);
    if (ide == 0) {
        auto run = make<ProgramRun>(argv({"sh", "-c", ("echo $$ > '" + pidFile + "'; exec sleep 300").c_str()}));
        run->timeoutMillis = 600000;
        run->run();
        _exit(0);
    }
    ASSERT_TRUE(VxTest::waitUntil([&] { return pidsIn(pidFile).size() == 1; }, 10000));
    pid_t program = pidsIn(pidFile)[0];
    kill(ide, SIGKILL);
    waitpid(ide, nullptr, 0);
    EXPECT_TRUE(VxTest::waitUntil([&] { return gone(program); }, 10000)) << program;
    kill(program, SIGKILL);
}

TEST(ProgramRun, TheProgramsOwnStatusComesBack) {
    struct Case {
        const char* script;
        int status;
    } cases[] = {{"exit 7", 7}, {"kill -TERM $$", 128 + SIGTERM}, {"kill -KILL $$", 128 + SIGKILL}, {"true", 0}};
    for (const Case& c : cases) {
        auto run = make<ProgramRun>(argv({"sh", "-c", c.script}));
        run->timeoutMillis = 60000;
        run->run();
        EXPECT_EQ(run->exitStatus, c.status) << c.script;
        EXPECT_FALSE(run->timedOut) << c.script;
    }
}

TEST(ProgramRun, WritesStayBeneathTheWritableFolders) {
    if (WriteSandbox::abiVersion() == 0) GTEST_SKIP() << "this kernel offers no Landlock, so there is no write sandbox";
    ScratchFolder dir;
    const std::string inside = dir.path() + "/inside", outside = dir.path() + "/outside";
    ASSERT_EQ(mkdir(inside.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    { std::ofstream(outside + "/kept") << "kept"; }
    const std::string script = "echo in > '" + inside + "/made'; mkdir '" + inside + "/sub'; echo out > '" +
                               outside + "/made'; true > '" + outside + "/kept'; mkdir '" + outside +
                               "/sub'; rm -f '" + outside + "/kept'; echo null > /dev/null && echo done";
    auto run = make<ProgramRun>(argv({"sh", "-c", script.c_str()}));
    run->writableFolders = {inside};
    run->mergeStandardError = true;
    run->run();
    EXPECT_NE(run->outputBytes.find("done"), std::string::npos) << run->outputBytes;
    std::ifstream made(inside + "/made");
    EXPECT_TRUE(made.good());
    EXPECT_EQ(access((inside + "/sub").c_str(), F_OK), 0);
    EXPECT_NE(access((outside + "/made").c_str(), F_OK), 0);
    EXPECT_NE(access((outside + "/sub").c_str(), F_OK), 0);
    std::ifstream kept(outside + "/kept");
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), "kept") << "neither truncated nor removed";
}

// A descriptor the IDE holds open without close-on-exec (one a launcher passed it, say) never
// reaches a program it starts: the program cannot write through it.
TEST(ProgramRun, NoDescriptorOfTheStarterAboveTwoReachesTheProgram) {
    ScratchFolder dir;
    const std::string held = dir.path() + "/held";
    int fd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 7), 7);
    ::close(fd);
    auto run = make<ProgramRun>(argv({"sh", "-c", "echo leaked >&7; ls /proc/self/fd"}));
    run->mergeStandardError = true;
    run->run();
    ::close(7);
    std::ifstream in(held);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(run->outputBytes.find("\n7\n"), std::string::npos) << run->outputBytes;
}
