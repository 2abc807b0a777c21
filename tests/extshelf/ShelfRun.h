// ShelfRun: runs the extshelf program as a user does from a shell (its arguments exactly as
// given, its working folder, its environment, its standard input from a file) and keeps what
// it printed and its exit status. The registry variables of the test's own environment never
// reach it unless a test sets them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/BuildPaths.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace VxTest {

// A status of -1 means that the program could not be started or did not exit normally, for
// instance because a signal ended it.
struct ShelfOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that does not exist reads as empty, which covers a run that never started.
inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string extshelfBinary() { return std::string(VX_BINARY_DIR) + "/extshelf/extshelf"; }

struct ShelfRun {
    std::string program = extshelfBinary();
    std::string folder = ".";
    // These entries replace inherited variables of the same name.
    std::map<std::string, std::string> env;
    std::string input;

    ShelfOutcome operator()(const std::vector<std::string>& args) const {
        // Together with the process id this gives each run its own file names, also when several
        // test programs run side by side.
        static int runs = 0;
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/extshelf-run-" + std::to_string(getpid()) + "-" +
                           std::to_string(++runs);
        // The stream is closed at the end of the statement, so the child finds the whole input.
        std::ofstream(base + ".in", std::ios::binary) << input;
        std::vector<std::string> environment;
        for (char** e = environ; *e; e++) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            // Drops the inherited registry variables and those the test sets, so no name occurs
            // twice in the child's environment.
            if (name.rfind("OSTREL_", 0) == 0 || env.count(name)) continue;
            environment.push_back(entry);
        }
        // Added after the filter, which is how a test can still pass a registry variable on
        // purpose.
        for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
        // The pointers borrow from program and args, which outlive the call. The casts only meet
        // the signature of posix_spawn.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Pointers are taken only once environment is complete, since a growing vector would move
        // its strings and leave them dangling.
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, (base + ".in").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // File actions run in the order they were added. Changing folder last lets the three files
        // open relative to the parent's folder if TMPDIR is relative.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = -1;
        ShelfOutcome outcome;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            // Waits for the end of the program, so that its output files are complete before they
            // are read.
            waitpid(pid, &status, 0);
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = readWhole(base + ".out");
        outcome.err = readWhole(base + ".err");
        for (const char* suffix : {".in", ".out", ".err"}) unlink((base + suffix).c_str());
        return outcome;
    }
};

}  // namespace VxTest
