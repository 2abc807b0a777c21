// RiDir::RepoRegistry: the Git repositories recorded for a workspace.
//
// This build records the repositories that the file tree reports while the IDE runs; the
// workspace's ".dovra/repos.json" arrives with the Git subsystem.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

class RepoRegistry : public Vx::Lang::Object {
    VX_OBJECT(RepoRegistry, "RiDir.RepoRegistry", Vx::Lang::Object)
public:
    using RepoList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    // The repositories recorded for the workspace folder, in the order found.
    static Vx::Ref<RepoList> getRepos(const Vx::Ref<Vx::Lang::String>& workspaceDir);
    // Records a repository of the workspace once.
    static void addRepo(const Vx::Ref<Vx::Lang::String>& workspaceDir,
                        const Vx::Ref<Vx::Lang::String>& repoDir);
};

}  // namespace RiDir
