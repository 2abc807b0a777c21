// dovra-aminet runs one request through the bridge, as the IDE does, and prints the records;
// a failure is its message and status 1, a wrong command line status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/process/ProgramRun.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/aminet/FakeArcfindScript.h"

namespace DovraAminetTest {

using Vx::Ref;
using Vx::Lang::String;
using Words = VxTest::FakeArcfindScript::Words;

// These tests start the built dovra-aminet program as a child process and check its exit status,
// its two output streams and the words that the fake arcfind recorded. A helper builds the
// argument list, waits for the child and returns the three results together. One test covers the
// printed records, failures and wrong command lines; the other breaks the output pipe and checks
// that no reply folder stays behind.
struct Outcome {
    int32_t status;
    std::string out;
    std::string err;
};

Outcome dovraAminet(std::initializer_list<const char*> args) {
    // One slot more than the arguments, because slot 0 holds the program's path and the arguments
    // start at 1.
    auto argv = Vx::Lang::Array<Ref<String>>::create(static_cast<uint32_t>(args.size() + 1));
    (*argv)[0] = String::fromUtf8(VX_BINARY_DIR "/tools/dovra-aminet");
    uint32_t i = 1;
    for (const char* arg : args) (*argv)[i++] = String::fromUtf8(arg);
    auto run = Vx::make<Vx::Lang::ProgramRun>(argv);
    // Error text is captured apart from the output, so that a test can require one to be empty
    // while the other is not.
    run->captureStandardError = true;
    run->timeoutMillis = 60000;
    run->run();
    return {run->exitStatus, run->outputBytes, run->errorBytes};
}

std::string firstLines(const std::string& text, int n) {
    std::istringstream in(text);
    std::string out;
    // The count is tested before the read, so nothing is read past line n. Shorter text is
    // returned whole, and a last line without a line feed gains one.
    for (std::string line; n-- > 0 && std::getline(in, line);) out += line + "\n";
    return out;
}

TEST(DovraAminet, PrintsTheRecordsOfEachSubcommand) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    VxTest::FakeArcfindScript arcfind;

    Outcome search = dovraAminet({"search", "it's $(x)", "3"});
    EXPECT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(firstLines(search.out, 2), "page 3 of 0, 50 files in all, 50 here\n"
                                         "tool1.lha\tdev/misc\t1K\t1.1\t2024-01-01\tm68k-amigaos\t1\tTest archive number 1\n");
    EXPECT_EQ(arcfind.runs().back(), (Words{"search", "it's $(x)", "3", "--json"}));
    // With the page left out, the tool is asked for page 1.
    EXPECT_EQ(dovraAminet({"search", "x"}).status, 0);
    EXPECT_EQ(arcfind.runs().back(), (Words{"search", "x", "1", "--json"}));

    Outcome recent = dovraAminet({"recent"});
    EXPECT_EQ(firstLines(recent.out, 1), "page 1 of 0, 49 files in all, 49 here\n");
    EXPECT_EQ(arcfind.runs().back(), (Words{"recent", "--json"}));

    Outcome detail = dovraAminet({"detail", "dev/misc/tool3.lha"});
    EXPECT_EQ(firstLines(detail.out, 3), "name: tool3.lha\npath: dev/misc\nshortDescription: A test archive\n");
    // The readme has two line feeds after its first sentence; they are printed as one blank, which
    // keeps each field on its own line.
    EXPECT_NE(detail.out.find("\ndownloads: 7\nreadme: Short: A test archive This archive exists only for tests.\n"),
              std::string::npos);

    std::filesystem::create_directories(folder.path() + "/in");
    // The target is an existing folder, so the archive's own name, tool3.lha, is added to it.
    Outcome download = dovraAminet({"download", "dev/misc/tool3.lha", (folder.path() + "/in").c_str()});
    EXPECT_EQ(download.out, "saved " + folder.path() + "/in/tool3.lha (13 bytes)\n");
    std::ifstream saved(folder.path() + "/in/tool3.lha");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "archive bytes");

    arcfind.reply("fail-error");
    Outcome failed = dovraAminet({"recent"});
    EXPECT_EQ(failed.status, 1);
    // A failure must leave standard output empty, so that a reader of the records never sees the
    // message among them.
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "dovra-aminet: server said no\n");
    arcfind.reply("");
    arcfind.exitCode(4);
    EXPECT_EQ(dovraAminet({"recent"}).err, "dovra-aminet: arcfind exited with code 4\n");

    // In turn: no subcommand, no query, a page that is no number, no archive, no target, an
    // unknown subcommand, and more words than recent takes.
    for (auto args : {std::initializer_list<const char*>{}, {"search"}, {"search", "x", "two"}, {"detail"},
                      {"download", "a"}, {"fetch", "x"}, {"recent", "1", "2"}})
        EXPECT_EQ(dovraAminet(args).status, 2);
}

// Piped into a reader that is already gone, the tool dies of SIGPIPE as it prints a long page:
// no exit handler runs, and the reply folder must already be gone by then.
TEST(DovraAminet, KilledWhilePrintingItLeavesNoReplyFolder) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    VxTest::FakeArcfindScript arcfind;
    arcfind.reply("files500");
    std::string tmp = folder.path() + "/tmp";
    std::filesystem::create_directory(tmp);
    for (std::vector<const char*> request : {std::vector<const char*>{"recent"}, {"search", "mod"}}) {
        // The shell takes the word after the script as $0 and the rest as $@, so the request
        // follows the program's path. The sleep gives true time to exit and close the pipe, and
        // exec makes the tool itself the process that gets the signal.
        std::vector<const char*> words = {"/bin/sh", "-c", "{ sleep 0.3; exec \"$0\" \"$@\"; } | true",
                                          VX_BINARY_DIR "/tools/dovra-aminet"};
        words.insert(words.end(), request.begin(), request.end());
        auto argv = Vx::Lang::Array<Ref<String>>::create(static_cast<uint32_t>(words.size()));
        for (size_t i = 0; i < words.size(); i++) (*argv)[static_cast<uint32_t>(i)] = String::fromUtf8(words[i]);
        auto run = Vx::make<Vx::Lang::ProgramRun>(argv);
        // Set for the child only, so whatever is found in this folder comes from the tool under
        // test.
        run->setVariable("TMPDIR", tmp.c_str());
        run->timeoutMillis = 60000;
        run->run();
        // A pipeline's status is that of its last command, here true, so it says nothing about the
        // tool. The test relies on the time limit, the folder and the recorded runs instead.
        EXPECT_FALSE(run->timedOut);
        int left = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(tmp)) left++;
        EXPECT_EQ(left, 0) << request[0];
    }
    // Both requests must have reached arcfind; otherwise an empty folder could just mean that the
    // tool never started.
    EXPECT_GE(arcfind.runs().size(), 2u);
}

}  // namespace DovraAminetTest
