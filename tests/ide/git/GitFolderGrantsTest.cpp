// Repositories of the workspace that reach outside it: each way a link or a `.git` file (or a
// git folder's `commondir`) can lead a repository's folder, git folder or branches out of the
// workspace, and each way a git folder of the workspace leads out through a link among its own
// folders and files or its alternates, is told in words, and the IDE's git refuses to run there
// until the user allowed that place; the yes is kept in the start-up folder's config/ and holds
// after a restart. A link or `.git` file that stays inside the workspace (a worktree's, another
// git folder's), and the repository that encloses the workspace, need nothing.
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
        ASSERT_TRUE(sh("mkdir -p outside/other"));
    }
    void TearDown() override {
        GitFolderGrants::reload();
        GitRepoFixture::TearDown();
    }
    // A repository of the workspace in "<workspace>/sub", a clone of the outside one, whose git
    // folder's entry (folders to it made) is a link to the target.
    bool relink(const std::string& workspace, const std::string& entry, const std::string& target) {
        std::string at = workspace + "/sub/.git/" + entry;
        if (!fs::exists(path(workspace + "/sub/.git")) &&
            !sh("mkdir -p " + workspace + " && git clone -q outside/proj " + workspace + "/sub"))
            return false;
        return sh("rm -rf " + at + " && mkdir -p " + fs::path(at).parent_path().string() + " && ln -s " + target + " " + at);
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
    std::string deep;
    for (int i = 0; i < 60; i++) deep += std::string(i ? "/" : "") + "d";
    ASSERT_TRUE(sh("cd outside/proj && git pack-refs --all && git commit -q --allow-empty -m two"));
    struct Route {
        const char* name;
        std::string workspace, repo;
        std::function<bool()> make;
        std::string outside;  // what the side bar says; "" for a repository that needs nothing
        bool gitReads = true;  // false where git itself, once allowed, would wait on a named pipe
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
        // The git folder is the workspace's own, and something in it leads out.
        {"its refs folder is a link", "g1", "g1/sub", [&] { return relink("g1", "refs", git + "/refs"); },
         path("g1/sub/.git/refs") + " leads to " + git + "/refs"},
        {"its branches folder is a link", "g2", "g2/sub", [&] { return relink("g2", "refs/heads", git + "/refs/heads"); },
         path("g2/sub/.git/refs/heads") + " leads to " + git + "/refs/heads"},
        {"its objects folder is a relative link", "g3", "g3/sub",
         [&] { return relink("g3", "objects", "../../../outside/proj/.git/objects"); },
         path("g3/sub/.git/objects") + " leads to " + git + "/objects"},
        {"its logs folder is a link", "g4", "g4/sub", [&] { return relink("g4", "logs", git + "/logs"); },
         path("g4/sub/.git/logs") + " leads to " + git + "/logs"},
        {"a loose object folder is a link", "g18", "g18/sub", [&] { return relink("g18", "objects/4b", git + "/objects/pack"); },
         path("g18/sub/.git/objects/4b") + " leads to " + git + "/objects/pack"},
        {"its HEAD is a link git takes", "g5", "g5/sub",
         [&] { return relink("g5", "HEAD", "refs/../../../../outside/proj/.git/HEAD"); },
         path("g5/sub/.git/HEAD") + " leads to " + git + "/HEAD"},
        {"its packed refs are a link", "g6", "g6/sub", [&] { return relink("g6", "packed-refs", git + "/packed-refs"); },
         path("g6/sub/.git/packed-refs") + " leads to " + git + "/packed-refs"},
        {"its index is a link", "g7", "g7/sub", [&] { return relink("g7", "index", git + "/index"); },
         path("g7/sub/.git/index") + " leads to " + git + "/index"},
        {"a branch deep down is a link", "g8", "g8/sub",
         [&] { return relink("g8", "refs/heads/a/b/c", git + "/refs/heads/main"); },
         path("g8/sub/.git/refs/heads/a/b/c") + " leads to " + git + "/refs/heads/main"},
        {"a link to a file git would make outside", "g9", "g9/sub",
         [&] { return relink("g9", "COMMIT_EDITMSG", proj + "/not-yet"); },
         path("g9/sub/.git/COMMIT_EDITMSG") + " leads to " + proj + "/not-yet"},
        {"a link that leads nowhere to be told", "g10", "g10/sub",
         [&] { return relink("g10", "ORIG_HEAD", "/no/such/folder/x"); },
         "where the link " + path("g10/sub/.git/ORIG_HEAD") + " leads cannot be told"},
        {"a link to a folder inside that leads on out", "g11", "g11/sub",
         [&] {
             return sh("mkdir -p g11/store && ln -s " + git + "/refs/heads g11/store/heads") &&
                    relink("g11", "refs", "../../store");
         },
         path("g11/store/heads") + " leads to " + git + "/refs/heads"},
        {"alternates that name an object folder outside", "g12", "g12/sub",
         [&] { return sh("git init -q g12/sub && echo " + git + "/objects > g12/sub/.git/objects/info/alternates"); },
         path("g12/sub/.git/objects/info/alternates") + " names the object folder " + git + "/objects"},
        {"alternates inside whose own alternates lead out", "g13", "g13/sub",
         [&] {
             return sh("git init -q --bare g13/store.git && echo " + git + "/objects > g13/store.git/objects/info/alternates && "
                       "git init -q g13/sub && echo ../../../store.git/objects > g13/sub/.git/objects/info/alternates");
         },
         path("g13/store.git/objects/info/alternates") + " names the object folder " + git + "/objects"},
        {"alternates that are a named pipe", "g14", "g14/sub",
         [&] { return sh("git init -q g14/sub && mkfifo g14/sub/.git/objects/info/alternates"); },
         path("g14/sub/.git/objects/info/alternates") + " names an object folder that cannot be told", false},
        {"a commondir that is a named pipe", "g15", "g15/sub",
         [&] { return sh("git init -q g15/sub && mkfifo g15/sub/.git/commondir"); },
         "where its branches and objects are kept cannot be read", false},
        {"folders deeper than any git folder's", "g16", "g16/sub",
         [&] { return sh("git init -q g16/sub && mkdir -p g16/sub/.git/refs/" + deep); },
         path("g16/sub/.git/refs/" + deep.substr(0, 2 * 48 - 1)) + " holds more folders than are looked through"},
        {"many links, told by the first few", "g17", "g17/sub",
         [&] {
             return sh("git init -q g17/sub && for i in 1 2 3 4 5; do ln -s " + git +
                       "/refs/heads/main g17/sub/.git/refs/heads/b$i; done");
         },
         path("g17/sub/.git/refs/heads/b1") + " leads to " + git + "/refs/heads/main; " + path("g17/sub/.git/refs/heads/b2") +
             " leads to " + git + "/refs/heads/main; " + path("g17/sub/.git/refs/heads/b3") + " leads to " + git +
             "/refs/heads/main; and 2 more links or alternates that lead out"},
        {"a submodule's git folder whose refs lead out", "g19", "g19/sub",
         [&] {
             return sh("git init -q g19/sub && git init -q --bare g19/sub/.git/modules/lib/a && "
                       "rm -rf g19/sub/.git/modules/lib/a/refs && ln -s " + git + "/refs g19/sub/.git/modules/lib/a/refs");
         },
         path("g19/sub/.git/modules/lib/a/refs") + " leads to " + git + "/refs"},
        // Nothing of these leads out.
        {"an ordinary repository", "k1", "k1/sub",
         [&] { return sh("git init -q k1/sub && cd k1/sub && git commit -q --allow-empty -m one"); }, ""},
        {"links to another git folder of the workspace", "k2", "k2/sub",
         [&] {
             return sh("git init -q k2/main && cd k2/main && git commit -q --allow-empty -m one && cd .. && git clone -q main sub") &&
                    relink("k2", "refs", "../../main/.git/refs") && relink("k2", "objects", "../../main/.git/objects") &&
                    relink("k2", "logs", "../../main/.git/logs");
         },
         ""},
        {"hooks linked to the user's own, which the IDE's git never runs", "k3", "k3/sub",
         [&] { return sh("git init -q k3/sub && rm -rf k3/sub/.git/hooks && ln -s " + git + "/hooks k3/sub/.git/hooks"); }, ""},
        {"sixteen submodules' git folders, each with all its object folders", "k5", "k5/sub",
         [&] {
             return sh("git init -q k5/sub && mkdir k5/sub/.git/modules && cd k5/sub/.git/modules && "
                       "for i in $(seq 16); do git init -q --bare lib/m$i && "
                       "(cd lib/m$i/objects && mkdir $(printf '%02x ' $(seq 0 255))); done");
         },
         ""},
        {"alternates inside the workspace", "k4", "k4/sub",
         [&] {
             return sh("git init -q --bare k4/store.git && git init -q k4/sub && "
                       "echo ../../../store.git/objects > k4/sub/.git/objects/info/alternates");
         },
         ""},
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
        if (route.gitReads) {
            EXPECT_EQ(statusFailure(route.workspace, route.repo).find("reaches outside"), std::string::npos) << route.name;
        }
    }
    // A link in the git folder that leads elsewhere since is asked about again.
    ASSERT_TRUE(relink("g1", "refs", path("outside/other")));
    EXPECT_NE(statusFailure("g1", "g1/sub").find(path("g1/sub/.git/refs") + " leads to " + path("outside/other")),
              std::string::npos);
    // The yes is for that repository folder of that workspace only.
    ASSERT_TRUE(sh("mkdir -p ws1/other && ln -s " + git + " ws1/other/.git"));
    EXPECT_NE(statusFailure("ws1", "ws1/other").find("reaches outside the workspace"), std::string::npos);
    EXPECT_TRUE(fs::exists(GitFolderGrants::path()->toStdString()));
}

}  // namespace
}  // namespace GitFolderGrantsTests
