// The repository registry: what getRepos lists for a workspace (stored entries that still
// exist and lie within the scan depth, the workspace, its direct sub-folders, the enclosing
// repository), what noteRepo records, and the repos.json it reads and writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "ide/git/RepoRegistry.h"
#include "tests/ide/git/GitRepoFixture.h"

namespace RepoRegistryTests {
namespace {

using GitTest::str;
using RiDir::RepoRegistry;

class Registry : public GitTest::GitRepoFixture {
protected:
    // A folder with a ".git" folder is all the registry looks for.
    void repoAt(const std::string& relative) {
        ASSERT_TRUE(Vx::IO::File::createDirectories(str(path(relative + "/.git"))));
    }
    std::vector<std::string> repos(const std::string& workspace) {
        std::vector<std::string> out;
        for (auto& r : *RepoRegistry::getRepos(str(path(workspace)))) out.push_back(r->toStdString());
        return out;
    }
    void forget() {
        RepoRegistry::cachedRepos = nullptr;
        RepoRegistry::loadedRoot = str("");
    }
};

TEST_F(Registry, ListsTheWorkspaceItsSubFoldersAndTheEnclosingRepository) {
    repoAt("outer");
    repoAt("outer/ws");
    repoAt("outer/ws/app");
    repoAt("outer/ws/.hidden");
    repoAt("outer/ws/a/b");  // two levels down: only through noteRepo
    EXPECT_EQ(repos("outer/ws"), (std::vector<std::string>{path("outer/ws"), path("outer/ws/app")}));
    // The workspace is a repository itself: listed once, although findRepoRoot finds it too.
    write("outer/ws/.dovra/keep", "");
    forget();
    EXPECT_EQ(repos("outer/ws"), (std::vector<std::string>{path("outer/ws"), path("outer/ws/app")}));
    EXPECT_EQ(read("outer/ws/.dovra/repos.json"),
              "{\"repos\":[\"" + path("outer/ws") + "\",\"" + path("outer/ws/app") + "\"]}");

    write("outer/ws2/x.txt", "");
    EXPECT_EQ(repos("outer/ws2"), (std::vector<std::string>{path("outer")}));
}

// The list lies beneath the workspace: through a ".dovra" or a repos.json that is a link leading
// out of it the registry neither reads nor writes, and it logs why it saved nothing.
TEST_F(Registry, AListThatLeadsOutOfTheWorkspaceIsNeitherReadNorWritten) {
    const std::string theirs = "{\"repos\":[\"" + path("outside/theirs") + "\"]}";
    for (const char* link : {"ws/.dovra", "ws/.dovra/repos.json"}) {
        ASSERT_TRUE(sh("rm -rf ws outside && mkdir -p ws/app/.git outside/theirs/.git ws/.dovra && rmdir ws/.dovra"));
        write("outside/repos.json", theirs);
        if (std::string(link) == "ws/.dovra/repos.json") {
            ASSERT_TRUE(sh("mkdir ws/.dovra"));
        }
        std::string target = std::string(link) == "ws/.dovra" ? path("outside") : path("outside/repos.json");
        ASSERT_TRUE(sh("ln -s '" + target + "' " + link)) << link;
        forget();
        testing::internal::CaptureStdout();
        EXPECT_EQ(repos("ws"), (std::vector<std::string>{path("ws/app")})) << link;
        std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(read("outside/repos.json"), theirs) << link;
        EXPECT_NE(logged.find("[git] the repository list was not saved: "), std::string::npos) << logged;
        EXPECT_NE(logged.find("leads outside " + path("ws")), std::string::npos) << logged;
    }
}

TEST_F(Registry, NoteRepoRecordsWithinTheScanDepthAndGetReposKeepsIt) {
    repoAt("ws/a/b");
    repoAt("ws/a/b/c/d");
    RepoRegistry::noteRepo(str(path("ws")), str(path("ws/a/b")));
    RepoRegistry::noteRepo(str(path("ws")), str(path("ws/a/b/c/d")));  // level 4
    RepoRegistry::noteRepo(str(path("ws")), str(path("elsewhere")));
    RepoRegistry::noteRepo(str(path("ws")), nullptr);
    EXPECT_EQ(repos("ws"), (std::vector<std::string>{path("ws/a/b")}));
    forget();
    EXPECT_EQ(repos("ws"), (std::vector<std::string>{path("ws/a/b")}));  // from repos.json

    // Scan depth 0: sub-folders are neither listed nor recorded; the workspace still is.
    RiDir::Settings::current->gitRepoScanDepth = 0;
    repoAt("ws0");
    repoAt("ws0/sub");
    RepoRegistry::noteRepo(str(path("ws0")), str(path("ws0/sub")));
    EXPECT_EQ(repos("ws0"), (std::vector<std::string>{path("ws0")}));
}

TEST_F(Registry, StoredEntriesArePrunedAndBadFilesReadAsFarAsTheyGo) {
    repoAt("ws/keep");
    repoAt("far/away");
    std::string keep = path("ws/keep"), gone = path("ws/gone"), far = path("far/away");
    write("ws/.dovra/repos.json", "{\"other\":1,\"repos\":[\"" + keep + "\",\"\",\"" + keep + "\",\"" + gone + "\",\"" +
                                      far + "\",7,\"" + path("ws/after") + "\"]}");
    EXPECT_EQ(repos("ws"), (std::vector<std::string>{keep}));
    // Rewritten without the missing and the outside folder, through the replace-file path.
    EXPECT_EQ(read("ws/.dovra/repos.json"), "{\"repos\":[\"" + keep + "\"]}");

    for (const char* bad : {"not json", "[1,2]", "{\"repos\":\"x\"}", ""}) {
        forget();
        write("ws/.dovra/repos.json", bad);
        EXPECT_EQ(repos("ws"), (std::vector<std::string>{keep})) << bad;
    }
}

TEST_F(Registry, PathsAndSuppression) {
    EXPECT_EQ(RepoRegistry::registryPath(str("/w/"))->toStdString(), "/w/.dovra/repos.json");
    EXPECT_EQ(RepoRegistry::registryPath(str("Work:"))->toStdString(), "Work:.dovra/repos.json");
    EXPECT_EQ(RepoRegistry::joinPath(str("/w"), str("a"))->toStdString(), "/w/a");
    EXPECT_TRUE(RepoRegistry::isSuppressed(str("/w"), str("/x/y")));
    EXPECT_FALSE(RepoRegistry::isSuppressed(str("/w"), str("/w/a/b/c")));
    EXPECT_TRUE(RepoRegistry::isSuppressed(str("/w"), str("/w/a/b/c/d")));
    // Beneath the workspace by components, never by the text of its path.
    EXPECT_TRUE(RepoRegistry::isSuppressed(str("/w/app"), str("/w/ap")));
    EXPECT_TRUE(RepoRegistry::isSuppressed(str("/w/app"), str("/w/apple")));
    EXPECT_TRUE(RepoRegistry::isSuppressed(str("/w/app"), str("/w/app/../other")));
    // Above the workspace only the repository that holds it, the nearest one on the way up.
    repoAt("outer");
    repoAt("outer/inner");
    write("outer/inner/ws/x.txt", "");
    EXPECT_FALSE(RepoRegistry::isSuppressed(str(path("outer/inner/ws")), str(path("outer/inner"))));
    EXPECT_TRUE(RepoRegistry::isSuppressed(str(path("outer/inner/ws")), str(path("outer"))));
    EXPECT_TRUE(RepoRegistry::isSuppressed(str(path("outer/inner/ws")), str(path("outer/inn"))));
}

// cp -r proj proj-copy (or proj2, proj.bak) copies proj's repos.json, which names proj: a path
// whose text begins the copy's. The copy lists only its own repositories, the one nested inside
// it too, and its list no longer names proj. So does a clone that ships a list naming another
// repository of the user's, whatever way it names it.
TEST_F(Registry, AListCopiedWithTheWorkspaceNamesOnlyTheWorkspacesRepositories) {
    repoAt("proj/nested");
    ASSERT_TRUE(sh("cd proj && git init -q ."));
    ASSERT_EQ(repos("proj"), (std::vector<std::string>{path("proj"), path("proj/nested")}));
    for (const std::string copy : {"proj-copy", "proj2", "proj.bak"}) {
        ASSERT_TRUE(sh("cp -r proj " + copy));
        forget();
        EXPECT_EQ(repos(copy), (std::vector<std::string>{path(copy), path(copy + "/nested")})) << copy;
        EXPECT_EQ(read(copy + "/.dovra/repos.json"),
                  "{\"repos\":[\"" + path(copy) + "\",\"" + path(copy + "/nested") + "\"]}");
    }
    repoAt("victim");
    ASSERT_TRUE(sh("mkdir -p clone/.git"));
    for (const std::string& named : {path("victim"), path("clone/../victim"), path("clone/") + "/../victim"}) {
        write("clone/.dovra/repos.json", "{\"repos\":[\"" + named + "\"]}");
        forget();
        EXPECT_EQ(repos("clone"), (std::vector<std::string>{path("clone")})) << named;
    }
}

}  // namespace
}  // namespace RepoRegistryTests
