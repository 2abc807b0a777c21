// ScratchFolder: a fresh temporary folder that is the working folder while it lives.
//
// The IDE reads "config", "images" and its other folders relative to the working folder, and
// CTest runs test cases side by side in one folder, so every case that touches those folders
// works in a scratch folder of its own, removed again afterwards.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/String.h"

namespace VxTest {

class ScratchFolder {
public:
    ScratchFolder() {
        char old[PATH_MAX];
        if (getcwd(old, sizeof old)) oldCwd_ = old;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-ide-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
    }
    ~ScratchFolder() {
        if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) return;
        if (!path_.empty()) Vx::IO::File(Vx::Lang::String::fromUtf8(path_)).deleteRecursive();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ready() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string oldCwd_;
    std::string path_;
};

}  // namespace VxTest
