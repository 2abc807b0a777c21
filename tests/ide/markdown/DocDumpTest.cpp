// dovra-docdump --markdown prints the tree the preview would render for the file, read as
// the editor reads it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/process/ProgramRun.h"
#include "ide/markdown/MdParser.h"
#include "ide/markdown/MdTreePrinter.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ScratchFolder.h"

namespace MarkdownTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;

// What a run leaves to check: its exit status and the bytes of its standard output. Standard error
// is discarded.
struct Outcome {
    int32_t status;
    std::string out;
};

// Runs the built tool and waits for it. The array has one slot more than args because slot 0 holds
// the program's path, and the time limit of 60000 ms keeps a hanging tool from blocking the tests.
Outcome docdump(std::initializer_list<const char*> args) {
    auto argv = Vx::Lang::Array<Ref<String>>::create(static_cast<uint32_t>(args.size() + 1));
    (*argv)[0] = String::fromUtf8(VX_BINARY_DIR "/tools/dovra-docdump");
    uint32_t i = 1;
    for (const char* arg : args) (*argv)[i++] = String::fromUtf8(arg);
    auto run = Vx::make<Vx::Lang::ProgramRun>(argv);
    run->discardStandardError = true;
    run->timeoutMillis = 60000;
    run->run();
    return {run->exitStatus, run->outputBytes};
}

TEST(DocDump, PrintsTheMarkdownTreeOfAFile) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    std::string path = folder.path() + "/README.md";
    // CR LF line ends and a Latin-1 byte, as files from elsewhere come.
    std::ofstream(path, std::ios::binary) << "# Caf\xe9\r\n\r\n> *quoted* `code`\r\n| a |\r\n|---|\r\n";
    Outcome outcome = docdump({"--markdown", path.c_str()});
    EXPECT_EQ(outcome.status, 0);
    // The lone byte E9 comes out as the UTF-8 pair C3 A9, and the carriage returns leave no trace.
    // The table row ends the quote without a blank line, and the dashes only mark the row above as
    // a header.
    EXPECT_EQ(outcome.out,
              "HEADING level=1\n  TEXT \"Caf\xc3\xa9\"\n"
              "BLOCKQUOTE\n  PARAGRAPH\n    ITALIC \"quoted\"\n    TEXT \" \"\n    CODE \"code\"\n"
              "TABLE\n  TABLE_ROW header\n    TABLE_CELL header\n      TEXT \"a\"\n");

    // Status 1 means the file could not be read, 2 a wrong command line. The last call names an
    // existing file, so only the unknown option can cause its 2.
    EXPECT_EQ(docdump({"--markdown", (folder.path() + "/missing.md").c_str()}).status, 1);
    EXPECT_EQ(docdump({"--markdown"}).status, 2);
    EXPECT_EQ(docdump({"--nothing", path.c_str()}).status, 2);
}

}  // namespace
}  // namespace MarkdownTest
