// Repositories of the workspace that reach outside it: each way a link or a `.git` file (or a
// git folder's `commondir`) can lead a repository's folder, git folder or branches out of the
// workspace is told in words, and the IDE's git refuses to run there until the user allowed that
// place; the yes is kept in the start-up folder's config/ and holds after a restart. A link or
// `.git` file that stays inside the workspace (a worktree's), and the repository that encloses
// the workspace, need nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "ide/git/GitFolderGrants.h"
#include "tests/ide/git/GitRepoFixture.h"

namespace GitFolderGrantsTests {
namespace {

namespace fs = std::filesystem;
using GitTest::str;
using RiDir::GitFolderGrants;
using RiDir::GitHelper;

class OutsideGitFolders : public GitTest::GitRepoFixture {
protected:
    void SetUp() override {
        GitRepoFixture::SetUp();
        GitFolderGrants::reload();
        makeRepo("outside/proj");
    }
    void TearDown() override {
        GitFolderGrants::reload();
        GitRepoFixture::TearDown();
    }
    // What git says about the repository, with the workspace open: "" when the status was read.
    std::string statusFailure(const std::string& workspace, const std::string& repo) {
        RiDir::Settings::current->workspaceFolder = str(path(workspace));
        Vx::Ref<Vx::Lang::String> failure;
        GitHelper::status(str(path(repo)), failure);
        return failure ? failure->toStdString() : "";
    }
};

TEST_F(OutsideGitFolders, EachWayOutIsToldAndRefusedUntilAllowed) {
    const std::string proj = path("outside/proj"), git = proj + "/.git";
    struct Route {
        const char* name;
        std::string workspace, repo;
        std::function<bool()> make;
        std::string outside;  // what the side bar says; "" for a repository that needs nothing
    } routes[] = {
        {"a .git link in a sub-folder", "ws1", "ws1/sub", [&] { return sh("mkdir -p ws1/sub && ln -s " + git + " ws1/sub/.git"); },
         "its git folder is " + git},
        {"a .git file of the workspace itself", "ws2", "ws2",
         [&] { return sh("mkdir ws2 && printf 'gitdir: " + git + "\\n' > ws2/.git"); }, "its git folder is " + git},
        {"a .git file whose relative folder climbs out", "ws3", "ws3/sub",
         [&] { return sh("mkdir -p ws3/sub && printf 'gitdir: ../../outside/proj/.git\\r\\n' > ws3/sub/.git"); },
         "its git folder is " + git},
        {"a sub-folder that is a link", "ws4", "ws4/sub", [&] { return sh("mkdir ws4 && ln -s " + proj + " ws4/sub"); },
         "its folder leads to " + proj + "; its git folder is " + git},
        {"a git folder whose commondir leads out", "ws5", "ws5/sub",
         [&] { return sh("git init -q ws5/sub && printf '" + git + "\\n' > ws5/sub/.git/commondir"); },
         "its branches and objects are kept in " + git},
        {"a .git file that names no folder", "ws6", "ws6/sub",
         [&] { return sh("mkdir -p ws6/sub && printf 'gitdir: nowhere\\n' > ws6/sub/.git"); },
         "where its git folder lies cannot be read"},
        {"a .git link to a git folder inside", "ws7", "ws7/sub",
         [&] { return sh("git init -q --bare ws7/store/sub.git && mkdir ws7/sub && ln -s ../store/sub.git ws7/sub/.git"); }, ""},
        {"a worktree of the workspace's repository", "ws8", "ws8/wt",
         [&] { return sh("git init -q ws8 && cd ws8 && git commit -q --allow-empty -m one && git worktree add -q wt"); }, ""},
        {"the repository that encloses the workspace", "outside/proj/ws9", "outside/proj",
         [&] { return sh("mkdir outside/proj/ws9"); }, ""},
    };
    for (Route& route : routes) {
        ASSERT_TRUE(route.make()) << route.name;
        GitHelper::Place place;
        std::vector<std::string> parts = GitFolderGrants::outsideParts(str(path(route.workspace)), str(path(route.repo)), place);
        EXPECT_EQ(GitFolderGrants::describe(parts), route.outside) << route.name;
        std::string said = statusFailure(route.workspace, route.repo);
        if (route.outside.empty()) {
            EXPECT_EQ(said, "") << route.name;
            continue;
        }
        EXPECT_EQ(said, "git was not run: " + path(route.repo) + " reaches outside the workspace (" + route.outside +
                            "), and it was not allowed there in the Git side bar.")
            << route.name;
        GitFolderGrants::allow(str(path(route.workspace)), str(path(route.repo)), place);
        GitFolderGrants::reload();
        EXPECT_TRUE(GitFolderGrants::isAllowed(str(path(route.workspace)), str(path(route.repo)), place)) << route.name;
        // Allowed, the run is git's: a folder git cannot use fails in git's words.
        EXPECT_EQ(statusFailure(route.workspace, route.repo).find("reaches outside"), std::string::npos) << route.name;
    }
    // The yes is for that repository folder of that workspace only.
    ASSERT_TRUE(sh("mkdir -p ws1/other && ln -s " + git + " ws1/other/.git"));
    EXPECT_NE(statusFailure("ws1", "ws1/other").find("reaches outside the workspace"), std::string::npos);
    EXPECT_TRUE(fs::exists(GitFolderGrants::path()->toStdString()));
}

}  // namespace
}  // namespace GitFolderGrantsTests
