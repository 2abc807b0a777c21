// Each test runs in a scratch folder of its own, the way the IDE runs in its start-up folder:
// "config", "extensions" and the other data folders resolve against it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/String.h"
#include "tests/support/ScratchFolder.h"

namespace NeighboursTest {

inline Vx::Ref<Vx::Lang::String> str(const std::string& text) { return Vx::Lang::String::fromUtf8(text); }

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace();
        ASSERT_TRUE(folder->ready());
        root = folder->path();
    }
    void TearDown() override {
        folder.reset();
    }

    // Writes a file below the scratch folder, making its folders.
    void write(const std::string& relative, const std::string& text) {
        size_t slash = relative.rfind('/');
        if (slash != std::string::npos) Vx::IO::File::createDirectories(str(relative.substr(0, slash)));
        Vx::IO::writeToFile(str(text), str(relative));
    }
    std::string read(const std::string& relative) { return Vx::IO::readFromFile(str(relative))->toStdString(); }
    std::string path(const std::string& relative) const { return root + "/" + relative; }

    std::optional<VxTest::ScratchFolder> folder;
    std::string root;
};

}  // namespace NeighboursTest
