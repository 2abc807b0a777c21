// The test helper that runs a piece of a test as a user who is not root: what it hands over
// lies in a fresh folder of its own, and no mode outside the test's own folders changes,
// neither while it runs nor when the test is killed midway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/foundation/io/IoTestSupport.h"
#include "tests/support/UserWhoIsNotRoot.h"

namespace {

namespace fs = std::filesystem;
using IoTest::ScratchDir;

mode_t folderMode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The folders from the root down to path, with their modes.
std::vector<std::pair<std::string, mode_t>> modesDownTo(const std::string& path) {
    std::vector<std::pair<std::string, mode_t>> out;
    for (fs::path at = fs::canonical(path);; at = at.parent_path()) {
        out.emplace_back(at.string(), folderMode(at.string()));
        if (at == at.root_path()) return out;
    }
}

TEST(UserWhoIsNotRoot, AHandOverChangesNoModeOutsideItsOwnFolder) {
    // A private folder such as a home folder or a TMPDIR of one user, with a folder inside.
    ScratchDir shut;
    ASSERT_EQ(mkdir((shut / "inner").c_str(), 0755), 0);
    const auto before = modesDownTo(shut / "inner");
    std::string folder;
    {
        VxTest::UserWhoIsNotRoot user;
        folder = user.folder();
        ASSERT_FALSE(folder.empty());
        const auto above = modesDownTo(fs::path(folder).parent_path().string());
        EXPECT_FALSE(user.handOver(shut / "inner")) << "a path outside its folder";
        EXPECT_FALSE(user.handOver(folder + "/../" + fs::path(shut.path()).filename().string()));
        ASSERT_TRUE(fs::create_directories(folder + "/a/b"));
        IoTest::writeText(folder + "/a/b/note", "for the user");
        ASSERT_TRUE(user.handOver(folder + "/a/b"));
        EXPECT_EQ(user.run([&] { return IoTest::readText(folder + "/a/b/note"); }), "for the user");
        EXPECT_EQ(modesDownTo(shut / "inner"), before);
        EXPECT_EQ(modesDownTo(fs::path(folder).parent_path().string()), above);
    }
    EXPECT_FALSE(fs::exists(folder)) << "the folder goes with the helper";
}

// A test killed while the user has what it handed over, with a TMPDIR open to its owner alone
// (as under a home folder): TMPDIR and everything above keep their modes, and what is left is
// the helper's own folder.
TEST(UserWhoIsNotRoot, ATestKilledMidwayLeavesTheModesOfTmpdirAndAboveAsTheyWere) {
    ScratchDir tmpdir;
    const auto before = modesDownTo(tmpdir.path());
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    pid_t child = fork();
    if (child == 0) {
        ::close(pipe[0]);
        setenv("TMPDIR", tmpdir.path().c_str(), 1);
        VxTest::UserWhoIsNotRoot user;
        std::error_code ignored;
        fs::create_directories(user.folder() + "/work/deeper", ignored);
        const std::string said = (user.handOver(user.folder() + "/work/deeper") ? "1" : "0") + user.folder();
        if (::write(pipe[1], said.data(), said.size()) < 0) _exit(1);
        ::close(pipe[1]);
        raise(SIGKILL);
        _exit(2);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GT(said.size(), 1u);
    EXPECT_EQ(said[0], '1');
    const std::string folder = said.substr(1);
    EXPECT_EQ(modesDownTo(tmpdir.path()), before);
    EXPECT_EQ(folderMode(folder), 0711u);
    std::error_code ignored;
    if (fs::path(folder).parent_path() != fs::path(tmpdir.path())) fs::remove_all(folder, ignored);
}

}  // namespace
