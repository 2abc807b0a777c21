// The git questions: the repository around a path, the current branch from HEAD, and the
// branch listing and checkout against a real repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/process/Process.h"
#include "ide/git/GitHelper.h"
#include "ide/settings/Settings.h"
#include "tests/ide/neighbours/ScratchFolder.h"

namespace NeighboursTest {
namespace {

using Vx::make;
using Vx::Ref;
using Names = std::vector<std::string>;

// Tests the git lookups on three kinds of input: fixed listing text, a hand-written .git folder
// holding only HEAD, and a repository made with the real git program. The fixture installs
// settings with gitPath "git" for each test, because listing branches depends on that setting, and
// removes them before the scratch folder goes.
Names names(const Ref<RiDir::GitHelper::BranchList>& list) {
    Names out;
    for (auto& name : list) out.push_back(name->toStdString());
    return out;
}

class GitHelperTest : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        RiDir::Settings::current = make<RiDir::Settings>(Vx::Lang::String::empty());
        RiDir::Settings::current->gitPath = VX_STR("git");
    }
    void TearDown() override {
        RiDir::Settings::current = nullptr;
        ScratchFolder::TearDown();
    }
    // True only for exit status 0. The quotes keep the root one word, and the redirection covers
    // only the last command of a chain joined with "&&".
    bool sh(const std::string& command) {
        return Vx::Lang::Process::run(str("cd '" + root + "' && " + command + " >/dev/null 2>&1")) == 0;
    }
};

// Six lines give three names: the "*" mark, blanks and the carriage return are stripped, while the
// empty line and the names in parentheses are left out.
TEST_F(GitHelperTest, BranchListingLinesAreTrimmedAndDetachedHeadsSkipped) {
    EXPECT_EQ(names(RiDir::GitHelper::parseBranchList(
                  str("  main\r\n* feature/x \t\n  (HEAD detached at 1234)\n\n* (no branch)\n  last"))),
              (Names{"main", "feature/x", "last"}));
}

TEST_F(GitHelperTest, CurrentBranchAndRepositoryRootComeFromTheGitFolder) {
    write("repo/.git/HEAD", "ref: refs/heads/topic/one\n");
    write("repo/src/deep/file.c", "");
    EXPECT_EQ(RiDir::GitHelper::currentBranch(str(path("repo")))->toStdString(), "topic/one");
    EXPECT_EQ(RiDir::GitHelper::findRepoRoot(str(path("repo/src/deep")))->toStdString(), path("repo"));
    // The search goes up from the given path and not down, so the folder above the repository
    // gives null.
    EXPECT_FALSE(RiDir::GitHelper::findRepoRoot(str(root)));
    EXPECT_FALSE(RiDir::GitHelper::findRepoRoot(Vx::Lang::String::empty()));

    // A bare hash in HEAD means that no branch is checked out. That still gives a text, starting
    // with "HEAD@"; null is for a path without a repository or an empty one.
    write("repo/.git/HEAD", "0123456789abcdef\n");
    Ref<Vx::Lang::String> detached = RiDir::GitHelper::currentBranch(str(path("repo")));
    ASSERT_TRUE(detached);
    EXPECT_TRUE(detached->startsWith(VX_STR("HEAD@")));
    EXPECT_FALSE(RiDir::GitHelper::currentBranch(str(path("nothing"))));
    EXPECT_FALSE(RiDir::GitHelper::currentBranch(Vx::Lang::String::empty()));
}

TEST_F(GitHelperTest, ListsAndChecksOutBranchesOfARealRepository) {
    // "-b main" and the identity on the command line make this independent of the user's git
    // configuration. The commit is needed because git cannot branch from a repository without one.
    ASSERT_TRUE(sh("git init -q -b main . && git -c user.email=t@t -c user.name=t commit -q --allow-empty -m one"
                   " && git branch 'odd;name' && git branch second"));
    EXPECT_EQ(names(RiDir::GitHelper::listBranches(str(root))), (Names{"main", "odd;name", "second"}));
    // The name reaches git as one argument: the ";" is no command separator.
    RiDir::GitHelper::checkout(str(root), VX_STR("odd;name"));
    EXPECT_EQ(RiDir::GitHelper::currentBranch(str(root))->toStdString(), "odd;name");

    // With no git path the listing is empty, even though the repository is still there.
    RiDir::Settings::current->gitPath = Vx::Lang::String::empty();
    EXPECT_FALSE(RiDir::GitHelper::isConfigured());
    EXPECT_TRUE(RiDir::GitHelper::listBranches(str(root))->isEmpty());
}

}  // namespace
}  // namespace NeighboursTest
