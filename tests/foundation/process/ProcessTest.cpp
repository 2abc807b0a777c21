/*
 * Runs real commands through the calls of Process that wait for their child, and compares the exit
 * status or the exact bytes that come back. A command given as text is read by a shell, while
 * captureProgram takes an argument array and starts the program directly, so quoting matters only
 * for the first kind. Tests that need files work in a ScratchFolder of their own. The environment
 * test changes variables that the whole test process shares, so it has to remove them again before
 * it ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "foundation/lang/Exception.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "tests/foundation/process/ProcessTestSupport.h"

using namespace Vx;
using namespace Vx::Lang;
using ProcessTest::argv;
using ProcessTest::ScratchFolder;
using ProcessTest::str;

// A normal exit gives its own code, and a death by signal gives 128 plus the signal's number:
// SIGKILL is 9, hence 137, and SIGTERM is 15, hence 143. A command the shell cannot find gives
// 127.
TEST(Process, RunGivesTheStatusAsShellsDo) {
    struct Case {
        const char* command;
        int status;
    };
    const Case cases[] = {
        {"true", 0},
        {"exit 3", 3},
        {"sh -c 'exit 3'", 3},
        {"kill -KILL $$", 137},
        {"kill -TERM $$", 143},
        {"no-such-command-vx 2>/dev/null", 127},
    };
    for (const Case& c : cases) EXPECT_EQ(Process::run(str(c.command)), c.status) << c.command;
}

TEST(Process, CaptureKeepsLongOutputWhole) {
    // One line of 1 MB (far beyond a 1023-byte chunk), and many short lines.
    std::string line = Process::runAndCaptureOutput(
                           str("head -c 1048576 /dev/zero | tr '\\000' a"))->toStdString();
    // The zero bytes were turned into letters by tr because this capture cuts a chunk at a zero
    // byte, which would hide whether the length survived.
    EXPECT_EQ(line, std::string(1048576, 'a'));

    std::string lines = Process::runAndCaptureOutput(str("seq 1 100000"))->toStdString();
    std::string expected;
    for (int i = 1; i <= 100000; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(lines, expected);

    auto captured =
        Process::captureProgram(argv({"head", "-c", "1048576", "/dev/urandom"}), nullptr);
    // Random data of this size holds about 1048576 / 256 = 4096 zero bytes, so the full length
    // shows that captureProgram does not cut at them as the text capture does.
    EXPECT_EQ(captured->output->byteLength(), 1048576);
    EXPECT_EQ(captured->exitStatus, 0);
}

// The first line, ab, a zero byte, cd and a newline, is cut down to "ab"; the second arrives whole
// as "ef" and its newline, and the two join to "abef\n".
TEST(Process, CaptureDropsTheRestOfAChunkAfterAZeroByte) {
    // The newline belongs to the cut chunk too.
    EXPECT_EQ(Process::runAndCaptureOutput(str("printf 'ab\\000cd\\nef\\n'"))->toStdString(),
              "abef\n");
    // Standard error is not captured.
    EXPECT_EQ(Process::runAndCaptureOutput(str("echo out; echo err >&2"))->toStdString(), "out\n");
}

TEST(Process, FolderWithAQuoteInItsName) {
    ScratchFolder scratch;
    std::string dir = scratch.path() + "/it's dir";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/marker") << "x";
    std::string real = Process::canonicalPath(str(dir))->toStdString();
    // "/it's dir" is nine characters long. Only the end is compared, because the folders before it
    // may resolve to another path.
    EXPECT_EQ(real.substr(real.size() - 9), "/it's dir");

    EXPECT_EQ(Process::runAndCaptureOutputInDir(str("pwd"), str(dir))->toStdString(), real + "\n");
    EXPECT_EQ(Process::captureStdoutInDir(str("ls"), str(dir))->toStdString(), "marker\n");
    // Both a null folder and an empty one leave the child in the current folder of the test
    // process.
    std::string here = Process::getCwd()->toStdString() + "\n";
    EXPECT_EQ(Process::runAndCaptureOutputInDir(str("pwd"), nullptr)->toStdString(), here);
    EXPECT_EQ(Process::runAndCaptureOutputInDir(str("pwd"), str(""))->toStdString(), here);
    // A folder that cannot be entered: the command does not run.
    EXPECT_EQ(
        Process::runAndCaptureOutputInDir(str("echo ran"), str(dir + "/missing"))->toStdString(),
        "");

    // The shell joins quoted text and the plain text right after it into one word, so "/marker"
    // can simply be appended.
    Ref<String> quoted = Process::shellQuote(str(dir));
    EXPECT_EQ(Process::run(str("test -f ") + quoted + "/marker"), 0);
    EXPECT_EQ(Process::runAndCaptureOutput(str("ls ") + quoted)->toStdString(), "marker\n");

    auto captured = Process::captureProgram(argv({"pwd"}), str(dir));
    EXPECT_EQ(captured->output->toStdString(), real + "\n");
    // A folder that cannot be entered gives the same 127 as a missing program, so the status alone
    // does not tell the two apart.
    EXPECT_EQ(Process::captureProgram(argv({"pwd"}), str(dir + "/missing"))->exitStatus, 127);
}

TEST(Process, ShellQuoteMakesOneWordOfAnyText) {
    ScratchFolder scratch;
    const std::string texts[] = {"", "it's", "a'b''c", "$(touch " + scratch.path() + "/pwned)",
                                 "`id`; echo \"x\" \\ \n * ?", "'"};
    for (const std::string& text : texts) {
        // printf %s adds no newline, so the output must equal the text byte for byte, including
        // the text that contains a line break.
        Ref<String> line = str("printf %s ") + Process::shellQuote(str(text));
        EXPECT_EQ(Process::runAndCaptureOutput(line)->toStdString(), text);
    }
    // A single quote cannot stand inside single quotes, so the quoted part is closed, an escaped
    // quote is added and a new quoted part is opened.
    EXPECT_EQ(Process::shellQuote(str("it's"))->toStdString(), "'it'\\''s'");
    // This file would exist if the shell had carried out the $(touch ...) text instead of passing
    // it on.
    EXPECT_NE(access((scratch.path() + "/pwned").c_str(), F_OK), 0);
}

TEST(Process, CaptureProgramPassesArgumentsWithoutAShell) {
    // printf uses its format again for each further argument, so three arguments give three
    // fields, and $HOME stays as written because no shell expands it.
    auto captured =
        Process::captureProgram(argv({"printf", "%s|", "$HOME", "a b", "it's"}), nullptr);
    EXPECT_EQ(captured->output->toStdString(), "$HOME|a b|it's|");
    EXPECT_EQ(Process::captureProgram(argv({"/bin/sh", "-c", "exit 5"}), nullptr)->exitStatus, 5);
    EXPECT_EQ(Process::captureProgram(argv({"sh", "-c", "kill -KILL $$"}), nullptr)->exitStatus,
              137);
    EXPECT_EQ(Process::captureProgram(argv({"no-such-program-vx"}), nullptr)->exitStatus, 127);
    // An empty array names no program at all, which raises an exception instead of giving a
    // status.
    EXPECT_THROW(Process::captureProgram(argv({}), nullptr), Raised<Exception>);
}

TEST(Process, PathsAndFolders) {
    ScratchFolder scratch;
    std::string real = Process::canonicalPath(str(scratch.path()))->toStdString();
    ASSERT_EQ(mkdir((scratch.path() + "/x").c_str(), 0700), 0);
    ASSERT_EQ(symlink("x", (scratch.path() + "/link").c_str()), 0);
    EXPECT_EQ(Process::canonicalPath(str(scratch.path() + "/link"))->toStdString(), real + "/x");
    EXPECT_EQ(Process::canonicalPath(str(scratch.path() + "/./x/.."))->toStdString(), real);
    Ref<String> missing = str(scratch.path() + "/missing/..");
    // The missing folder has to exist to be resolved, even though ".." would leave it again. The
    // argument itself then comes back, so the pointers are compared and not the text.
    EXPECT_EQ(Process::canonicalPath(missing).get(), missing.get());
    char buffer[4096];
    EXPECT_EQ(Process::getCwd()->toStdString(), getcwd(buffer, sizeof buffer));
    EXPECT_TRUE(Process::setSpawnSearchPath(str("/usr/bin")));
}

TEST(Process, ChildrenSeeTheEnvironmentAsItIsWhenTheyStart) {
    ASSERT_TRUE(Environment::set(str("VX_PROCESS_TEST"), str("hello world")));
    EXPECT_EQ(Process::runAndCaptureOutput(str("printf %s \"$VX_PROCESS_TEST\""))->toStdString(),
              "hello world");
    EXPECT_EQ(Process::captureProgram(argv({"printenv", "VX_PROCESS_TEST"}), nullptr)
                  ->output->toStdString(),
              "hello world\n");
    ASSERT_TRUE(Environment::unset(str("VX_PROCESS_TEST")));
    // ${NAME+set} expands to "set" even for an empty variable, so this succeeds only when the
    // variable is truly absent.
    EXPECT_EQ(Process::run(str("test -z \"${VX_PROCESS_TEST+set}\"")), 0);

    // Changes on one thread while children start on another: every child gets one whole value.
    const std::string a(3000, 'a'), b(5000, 'b');
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop; ++i) Environment::set(str("VX_PROCESS_RACE"), str(i % 2 ? a : b));
    });
    for (int i = 0; i < 20; ++i) {
        std::string seen =
            Process::runAndCaptureOutput(str("printf %s \"$VX_PROCESS_RACE\""))->toStdString();
        // An empty result is allowed because a child may start before the first set. The values
        // differ in letter and length, so a mixed or shortened one equals neither.
        EXPECT_TRUE(seen.empty() || seen == a || seen == b) << seen.size();
    }
    stop = true;
    // The thread must have ended before the variable is removed, or a late set could bring it
    // back.
    changer.join();
    Environment::unset(str("VX_PROCESS_RACE"));
}
