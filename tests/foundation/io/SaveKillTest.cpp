// A replace-file save killed at each of its syncs and renames leaves the whole old file or the
// whole new one, and the next save of the same file removes what the killed one left. Every
// single-file store (the AI services, the account, the extension grants, form lists) saves
// through this writer.
#include <gtest/gtest.h>
#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "tests/support/SaveKills.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::string savedText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> savedNames(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string name = e->d_name; name != "." && name != "..") names.insert(name);
        closedir(d);
    }
    return names;
}

TEST(SaveKill, AKilledReplaceLeavesTheOldOrTheNewFileAndNoLastingDebris) {
    VxTest::ScratchFolder scratch;
    const std::string path = scratch.path() + "/ai-agents.json";
    const std::string oldText(5000, 'o'), newText(9000, 'n');
    int steps = VxTest::killAtEverySaveStep(
        [&] { std::ofstream(path, std::ios::binary) << oldText; },
        [&] { Vx::IO::AtomicFileWriter::replaceContents(Vx::Lang::String::fromUtf8(path), Vx::Lang::String::fromUtf8(newText)); },
        [&](int step) {
            SCOPED_TRACE(testing::Message() << "killed at step " << step);
            std::string now = savedText(path);
            EXPECT_TRUE(now == oldText || now == newText) << now.size() << " bytes";
            if (step == 0) { EXPECT_EQ(now, newText); }
            Vx::IO::AtomicFileWriter::replaceContents(Vx::Lang::String::fromUtf8(path), Vx::Lang::String::fromUtf8(now));
            EXPECT_EQ(savedNames(scratch.path()), std::set<std::string>{"ai-agents.json"});
        });
    EXPECT_EQ(steps, 4) << "before and after the file's sync, after the rename and the folder's sync";
}

}  // namespace
