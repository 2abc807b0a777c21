// The folder of the IDE's own program, which the agent's commands and tools are kept from, stays
// known when a build replaces the running program on disk: /proc/self/exe then names the old
// file "... (deleted)" and can no longer be resolved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/process/Confinement.h"
#include "tests/foundation/process/ProcessTestSupport.h"

extern char** environ;

namespace ProcessTest {
namespace {

constexpr const char* replacedProgramFlag = "VX_TEST_REPLACED_PROGRAM";

TEST(Confinement, TheProgramFolderStaysKnownAfterTheProgramIsReplacedOnDisk) {
    namespace fs = std::filesystem;
    if (const char* self = std::getenv(replacedProgramFlag)) {
        // The copy: a new build of itself takes its place, as ninja's link step does.
        const std::string program = self;
        fs::copy_file(program, program + ".new");
        fs::rename(program + ".new", program);
        EXPECT_EQ(Vx::Lang::Confinement::programFolder(), fs::path(program).parent_path().string());
        return;
    }
    ScratchFolder scratch;
    const std::string program = scratch.path() + "/vx_process_tests";
    fs::copy_file("/proc/self/exe", program);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    std::vector<std::string> env = {std::string(replacedProgramFlag) + "=" + program};
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=Confinement.TheProgramFolderStaysKnownAfterTheProgramIsReplacedOnDisk";
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
    const std::string log = scratch.path() + "/run.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace ProcessTest
