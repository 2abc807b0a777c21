// A second IDE on a workspace for the chat tests: this test program started again with a
// chat store of its own (ChatStoreChild), waited for until it has done its part.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace VxTest {

// Runs this program again as a second IDE on the workspace (ChatStoreChild) and waits for it:
// true when it did what it was asked.
inline bool otherIde(const std::string& workspace, const std::string& mode, const std::string& file,
                     const std::string& text, const std::string& fresh) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) env.emplace_back(*e);
    env.push_back("CHAT_CHILD_MODE=" + mode);
    env.push_back("CHAT_CHILD_WORKSPACE=" + workspace);
    env.push_back("CHAT_CHILD_FILE=" + file);
    env.push_back("CHAT_CHILD_TEXT=" + text);
    env.push_back("CHAT_CHILD_NEW=" + fresh);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=ChatStoreChild.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace VxTest
