// Each test runs in a scratch folder of its own, the way the IDE runs in its start-up folder:
// "config", "extensions" and the other data folders resolve against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/String.h"

namespace NeighboursTest {

inline Vx::Ref<Vx::Lang::String> str(const std::string& text) { return Vx::Lang::String::fromUtf8(text); }

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/neighbours-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd = cwd;
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(oldCwd.c_str()), 0);
        Vx::IO::File(str(root)).deleteRecursive();
    }

    // Writes a file below the scratch folder, making its folders.
    void write(const std::string& relative, const std::string& text) {
        size_t slash = relative.rfind('/');
        if (slash != std::string::npos) Vx::IO::File::createDirectories(str(relative.substr(0, slash)));
        Vx::IO::writeToFile(str(text), str(relative));
    }
    std::string read(const std::string& relative) { return Vx::IO::readFromFile(str(relative))->toStdString(); }
    std::string path(const std::string& relative) const { return root + "/" + relative; }

    std::string root;
    std::string oldCwd;
};

}  // namespace NeighboursTest
