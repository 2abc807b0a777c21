// vxprobe's xml and json commands given a file too big for a small address-space limit: the
// reading ends in the library's out-of-memory error, which the probe reports with status 1,
// never in a standard exception that ends the process. The probe is the plain child build
// (vx_probe_oom_child), since the sanitizers reserve more address space than the limit.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/process/ProgramRun.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace Vx;
using namespace Vx::Lang;

TEST(ProbeOutOfMemory, ABigInputEndsInTheLibrarysError) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    // Half as big again as the limit: no reading of it can succeed. The json command reads the
    // same file, since its reading ends before any parsing.
    const std::string big = folder.path() + "/big.xml";
    {
        std::ofstream out(big, std::ios::binary);
        std::string elements;
        for (int i = 0; i < 4096; i++) elements += "<b x=\"1\">t</b>";
        out << "<a>";
        for (int i = 0; i < 2700; i++) out << elements;
        out << "</a>";
    }
    const std::string probe = std::string(VX_BINARY_DIR) + "/foundation/vx_probe_oom_child";
    for (const std::string& command : {"exec '" + probe + "' xml '" + big + "'", "exec '" + probe + "' json < '" + big + "'"}) {
        auto args = make<ProgramRun::Arguments>(3);
        (*args)[0] = VX_STR("sh");
        (*args)[1] = VX_STR("-c");
        (*args)[2] = String::fromUtf8("ulimit -v 100000 && " + command);
        ProgramRun run(args);
        run.mergeStandardError = true;
        run.timeoutMillis = 120000;
        run.run();
        EXPECT_EQ(run.exitStatus, 1) << command << "\n" << run.outputBytes;
        EXPECT_NE(run.outputBytes.find("Out of memory"), std::string::npos) << command << "\n" << run.outputBytes;
    }
}

}  // namespace
