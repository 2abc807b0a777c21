// RiDir::GitHelper: the few git questions the main window and its dialogs ask: whether a git
// program is configured, the repository around a path, the current and the local branches, and
// a checkout. The program is the settings' gitPath, run with an argument vector (no shell), so
// a branch name always reaches git as one literal argument.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

class GitHelper : public Vx::Lang::Object {
    VX_OBJECT(GitHelper, "RiDir.GitHelper", Vx::Lang::Object)
public:
    using BranchList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    // True when the current settings name a git program.
    static bool isConfigured();
    // The nearest folder at or above the path that holds a ".git" folder; null for none.
    static Vx::Ref<Vx::Lang::String> findRepoRoot(const Vx::Ref<Vx::Lang::String>& path);
    // The branch from ".git/HEAD"; "HEAD@" and a short id for a detached head; null when the
    // folder is empty or HEAD cannot be read.
    static Vx::Ref<Vx::Lang::String> currentBranch(const Vx::Ref<Vx::Lang::String>& repoDir);
    // The local branch names in git's order; empty without a folder, a git program or on failure.
    static Vx::Ref<BranchList> listBranches(const Vx::Ref<Vx::Lang::String>& repoDir);
    // The captured output of checking the branch out; failures are only text.
    static Vx::Ref<Vx::Lang::String> checkout(const Vx::Ref<Vx::Lang::String>& repoDir,
                                              const Vx::Ref<Vx::Lang::String>& branch);
    // The local branch names in `output` of a branch listing, in order.
    static Vx::Ref<BranchList> parseBranchList(const Vx::Ref<Vx::Lang::String>& output);
};

}  // namespace RiDir
