// A corpus of ordinary programs (integer arithmetic, strings, arrays, closures, JSON) whose
// results the engine's own rules do not change, run through vxjs and through node, compared
// line by line. Node prints what the engine emits through a one-line `emit` of its own; the
// test skips when node is not installed.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace {

const char* const corpus[] = {"integers.js", "strings.js", "arrays.js", "closures.js", "json.js"};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Standard output of the command and whether it ended with status 0.
bool capture(const std::string& command, std::string& out) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace

TEST(DifferentialCorpus, VxjsAgreesWithNodeLineByLine) {
    std::string ignored;
    if (!capture("command -v node", ignored)) GTEST_SKIP() << "node is not installed";
    VxTest::ScratchFolder scratch;
    for (const char* name : corpus) {
        std::string source = std::string(VX_SOURCE_DIR) + "/tests/javascript/builtins/corpus/" + name;
        std::string forNode = scratch.path() + "/" + name;
        std::ofstream(forNode, std::ios::binary) << "function emit(x) { console.log(String(x)) }\n" << slurp(source);
        std::string ours, theirs;
        ASSERT_TRUE(capture(std::string(VX_BINARY_DIR) + "/tools/vxjs " + source, ours)) << name << ":\n" << ours;
        ASSERT_TRUE(capture("node " + forNode, theirs)) << name << ":\n" << theirs;
        std::vector<std::string> a = lines(ours), b = lines(theirs);
        for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
            EXPECT_EQ(i < a.size() ? a[i] : "<missing>", i < b.size() ? b[i] : "<missing>") << name << " line " << i + 1;
        }
        EXPECT_GT(a.size(), 10u) << name;
    }
}
