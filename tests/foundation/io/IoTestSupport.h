// Scratch folders and small file helpers shared by the io tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/String.h"

namespace IoTest {

inline Vx::Ref<Vx::Lang::String> S(const std::string& text) { return Vx::Lang::String::fromUtf8(text); }
inline Vx::Ref<Vx::IO::File> F(const std::string& path) { return Vx::make<Vx::IO::File>(S(path)); }

// A fresh folder under /tmp (or under `within`), removed with everything in it at the end of
// the test.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& within = "/tmp") {
        std::string name = within + "/vx-io-test-XXXXXX";
        if (within.empty() || !mkdtemp(name.data())) std::abort();
        path_ = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool onDisk(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The target a symbolic link holds, "" when path is no link.
inline std::string linkOf(const std::string& path) {
    char target[256];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n < 0 ? "" : std::string(target, static_cast<size_t>(n));
}

}  // namespace IoTest
