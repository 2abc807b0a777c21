// The interactive console driven through a pipe, as a shell script or a user at a terminal
// drives it, against a golden transcript.
#include <gtest/gtest.h>

#include <string>

#include "tests/extshelf/DemoRegistry.h"
#include "tests/extshelf/ShelfRun.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ScratchFolder.h"

namespace {

using VxTest::ShelfOutcome;
using VxTest::ShelfRun;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class Console : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;
    VxTest::DemoRegistry registry;
    ShelfRun run;
    void SetUp() override {
        run.folder = scratch.path();
        run.env["OSTREL_REGISTRY_URL"] = registry.baseUrl();
    }
};

TEST_F(Console, SessionMatchesTheGoldenTranscript) {
    registry.useDownloadRelease();
    run.input =
        "5\n"
        "l\n"
        "h\n"
        "4\n"
        "0\n"
        "007\n"
        "2\n"
        "v\n"
        "v 2 x\n"
        "i \"Demo Tool\"\n"
        "d 1\n"
        "d 2 amigaos\n"
        "L\n"
        "q now\n"
        "   \n"
        "\n"
        "  q  \n"
        "l\n";
    ShelfOutcome outcome = run({"console", "--json", "ignored"});
    EXPECT_EQ(outcome.status, 0);
    std::string golden = VxTest::readWhole(std::string(VX_SOURCE_DIR) + "/tests/extshelf/golden/console.txt");
    EXPECT_EQ(outcome.out, replaced(golden, "{BASE}", registry.baseUrl()));
    // The download landed in the working folder; the listing after "q" never ran.
    EXPECT_TRUE(VxTest::readWhole(scratch.path() + "/demo-docs.zip") == registry.docsZip);
    EXPECT_EQ(registry.count("/extensions"), 1);
}

TEST_F(Console, EndOfInputEndsAfterThePromptAndLongLinesArriveInPieces) {
    // 4095 bytes fill one read; the rest of the line is a command of its own.
    run.input = "i " + std::string(4093, 'x') + "yy z\nexit\nl\n";
    ShelfOutcome outcome = run({"console"});
    EXPECT_EQ(outcome.status, 0);
    std::string tail = outcome.out.substr(outcome.out.find("\n> ") + 1);
    EXPECT_EQ(tail,
              "> Error: extension " + std::string(4093, 'x') + " failed: HTTP 404 Not Found\n"
              "> unknown command 'yy' \u2014 h for the menu\n"
              "> ");
    run.input = "v\n";
    std::string out = run({"console"}).out;
    EXPECT_EQ(out.substr(out.find("\n> ") + 1), "> usage: v <number|id> [page]\n> ");
}

}  // namespace
