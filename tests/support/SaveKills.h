// Kills a save at each of its steps in turn. For n = 1, 2, ... a forked child prepares nothing,
// runs `save` and ends at its n-th save step (a sync or rename seen through the writers' test
// seam), as a crash there would; the parent then looks at what it left (`afterKill(n)`). The
// walk ends with the first child that runs the save to its end, whose result goes to
// `afterKill` too with n = 0. `prepare` puts the old state back before each child.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/SaveSteps.h"

namespace VxTest {

namespace SaveKillsDetail {
inline int stepsLeft = 0;
inline void countStep() {
    if (--stepsLeft == 0) _exit(77);
}
}  // namespace SaveKillsDetail

// The number of steps the save took.
inline int killAtEverySaveStep(const std::function<void()>& prepare, const std::function<void()>& save,
                               const std::function<void(int)>& afterKill) {
    for (int n = 1; n < 1000; n++) {
        prepare();
        pid_t child = fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return 0;
        }
        if (child == 0) {
            SaveKillsDetail::stepsLeft = n;
            Vx::IO::SaveSteps::hook = &SaveKillsDetail::countStep;
            try {
                save();
            } catch (...) {
                _exit(4);
            }
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            ADD_FAILURE() << "the save's child did not end by itself at step " << n;
            return 0;
        }
        if (WEXITSTATUS(status) == 0) {
            afterKill(0);
            return n - 1;
        }
        if (WEXITSTATUS(status) != 77) {
            ADD_FAILURE() << "the save failed before step " << n << " (status " << WEXITSTATUS(status) << ")";
            return 0;
        }
        afterKill(n);
    }
    ADD_FAILURE() << "the save never ended";
    return 0;
}

// The file's bytes; "" when there is none.
inline std::string savedBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the folder that a writer gives its temporary files, one per line.
inline std::string temporariesIn(const std::string& folder) {
    std::string names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (Vx::IO::AtomicFileWriter::isTemporaryName(Vx::Lang::String::fromUtf8(e->d_name)))
                names += std::string(e->d_name) + "\n";
        closedir(d);
    }
    return names;
}

}  // namespace VxTest
