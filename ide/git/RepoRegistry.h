// RiDir::RepoRegistry: the Git repositories of the open workspace, kept in the workspace's
// ".dovra/repos.json" ({"repos":[...]}) and cached for one workspace at a time.
//
// getRepos builds the list the Git side bar offers: the stored repositories that still exist
// and are the workspace's, the workspace itself when it is a repository, repositories in its
// direct sub-folders (hidden ones never), and the repository that encloses it. A repository is
// the workspace's when it is the workspace, lies beneath it within the scan depth (by path
// components, Vx::IO::File::isWithin), or is the repository that holds the workspace, found
// from the workspace upwards; any other entry of the file (one copied with the workspace, or
// shipped with a clone) is dropped, so the side bar never acts on it. The file tree records
// deeper ones through noteRepo. Every change is saved at once through the replace-file path;
// a file that cannot be read or written is no error. Main thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

class RepoRegistry : public Vx::Lang::Object {
    VX_OBJECT(RepoRegistry, "RiDir.RepoRegistry", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using RepoList = Vx::Collections::List<StringRef>;

    static Vx::Ref<RepoList> getRepos(const StringRef& workspaceDir);
    static void noteRepo(const StringRef& workspaceDir, const StringRef& repoDir);
    static bool isSuppressed(const StringRef& workspaceDir, const StringRef& repoDir);
    static int32_t scanDepth();
    static Vx::Ref<RepoList> ensureLoaded(const StringRef& workspaceDir);
    static void save(const RepoList& list);
    static StringRef registryPath(const StringRef& workspaceDir);
    static StringRef joinPath(const StringRef& folder, const StringRef& name);
    static bool listContains(const RepoList& list, const StringRef& text);

    // The cache: the workspace whose list is loaded, and that list (null until the first load).
    static inline StringRef loadedRoot = VX_STR("");
    static inline Vx::Ref<RepoList> cachedRepos;
};

}  // namespace RiDir
