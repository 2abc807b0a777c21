// vxjs with the JIT's options, as a user runs it.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace {

// Writes a small script to a scratch folder, runs the vxjs binary on it once per option set
// through the shell, and compares the exit status and the standard output, which slurp reads back
// from a file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(JitDriver, JitModeAndStatistics) {
    VxTest::ScratchFolder scratch;
    std::string file = scratch.path() + "/add.js";
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before vxjs opens it.
    std::ofstream(file) << "function add(a, b) { return a + b; }\n"
                           "for (var i = 0; i < 20; i++) { if (add(i, 2 * i) !== 3 * i) emit('wrong ' + i); }\n"
                           "emit('sums ' + add(20, 22));\n";
    struct Case {
        std::string options;
        int status;
        std::string out;
    };
    const std::string stats = "=== JIT stats: 0 function(s) compiled ===\n";
    const Case cases[] = {
        {"--jit-mode 1 --jit-stats", 0, "sums 42\n" + stats},
        {"--jit-mode 0 --jit-stats", 0, "sums 42\n" + stats},
        {"--jit-mode 2", 0, "sums 42\n"},
        // The PowerPC translation is made and listed; this build cannot run it.
        {"--jit-mode 3 --jit-stats", 0, "sums 42\n=== JIT stats: 1 function(s) compiled ===\n  add  mode=LONG64  runs=22  size=52b\n"},
        {"--jit-mode x", 2, ""},
        {"--jit-mode", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string out = scratch.path() + "/out.txt";
        // A bare --jit-mode is followed directly by the script's path. Standard error is dropped,
        // so the rejected options expect empty output.
        std::string command = std::string(VX_BINARY_DIR) + "/tools/vxjs " + c.options + " " + file + " >" + out + " 2>/dev/null";
        int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code; a run ended by a signal becomes -1
        // and matches no row.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
        EXPECT_EQ(slurp(out), c.out);
    }
}
