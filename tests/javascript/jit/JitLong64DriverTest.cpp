// vxjs in the 64-bit value mode, as a user runs it: one record in "jit-dump.txt" in the working
// folder and the function in the statistics, counted through the call that was started again.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The code size the dump's first line gives, when the dump starts with the record of the first
// function ("=== JIT id=1 p=1 l=3 code=26 emit=<digits> ===" and its newline); "" otherwise.
std::string recordedEmitSize(const std::string& dump) {
    const std::string head = "=== JIT id=1 p=1 l=3 code=26 emit=";
    if (dump.compare(0, head.size(), head) != 0) return "";
    size_t end = head.size();
    while (end < dump.size() && dump[end] >= '0' && dump[end] <= '9') end++;
    if (end == head.size() || dump.compare(end, 5, " ===\n") != 0) return "";
    return dump.substr(head.size(), end - head.size());
}

}  // namespace

TEST(JitLong64Driver, OneRecordAndTheStatisticsLine) {
    VxTest::ScratchFolder scratch;
    ASSERT_TRUE(scratch.ready());
    std::ofstream("sum.js") << "function sum(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i; } return s; }\n"
                               "var total = 0;\n"
                               "for (var k = 0; k < 25; k++) total = total + sum(k);\n"
                               "emit('total ' + total);\n";
    std::ofstream("jit-dump.txt") << "=== JIT id=9 left by an earlier run ===\n";
    std::string command = std::string(VX_BINARY_DIR) + "/tools/vxjs --jit-mode 2 --jit-stats sum.js >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    ASSERT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << readAll("err.txt");
    std::string dump = readAll("jit-dump.txt");
    const std::string emitSize = recordedEmitSize(dump);
    ASSERT_FALSE(emitSize.empty());
    EXPECT_EQ(dump.find("=== JIT id=", 1), std::string::npos) << "one record only";
    EXPECT_EQ(dump.substr(dump.size() - 5), "===\n\n");
    EXPECT_EQ(readAll("out.txt"), "total 2300\n=== JIT stats: 1 function(s) compiled ===\n  sum  mode=LONG64  runs=26  size=" +
                                      emitSize + "b\n");
}
