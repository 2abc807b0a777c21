// Files that the foundation opens are closed on exec from the moment they are open, so a
// child process that another thread starts meanwhile does not inherit them.
#include <gtest/gtest.h>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/FileStream.h"
#include "tests/foundation/io/IoTestSupport.h"
#include "tests/support/CloseOnExecProbe.h"

using namespace Vx;
using namespace IoTest;

TEST(CloseOnExec, FileStreamsCopiesAndReplacedFilesAreClosedOnExec) {
    ScratchDir dir;
    writeText(dir / "a.txt", "abc");
    std::vector<std::string> seen, leaks;
    {
        VxTest::CloseOnExecProbe probe;
        EXPECT_TRUE(IO::File(S(dir / "a.txt")).copy(S(dir / "b.txt")));
        for (int32_t access : {2, 1, 3, 4, 5, 6}) make<IO::FileStream>(F(dir / "c.txt"), access);
        IO::AtomicFileWriter::replaceContents(S(dir / "d.txt"), S("text"));
        seen = probe.seen;
        leaks = probe.leaks();
    }
    EXPECT_GE(seen.size(), 9u);  // the two ends of the copy, six streams, the umask read of the new file
    EXPECT_TRUE(leaks.empty()) << leaks.front();
    EXPECT_EQ(readText(dir / "b.txt"), "abc");
}
