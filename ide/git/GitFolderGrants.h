// RiDir::GitFolderGrants: the workspace's repositories that reach outside the workspace, and
// the user's yes for each of them.
//
// A repository of the workspace (its folder is the workspace's or lies below it) whose folder,
// git folder or common folder lies outside the workspace's real folder is reached through a
// link or a `.git` file in the workspace, which an agent's command may have made: git run there
// would read and change another repository (its index, branches and HEAD). So would git run in
// a git folder of the workspace whose refs, objects, logs, HEAD or index are links to another
// repository's, or whose alternates name its objects (GitHelper::placeOf finds those ways out).
// The IDE's git runs in it only once the user allowed it for that workspace, at that place. A
// link or `.git` file that leads to a folder inside the workspace (a worktree's, a submodule's,
// another git folder of the workspace) needs nothing; the repository that encloses the
// workspace is not the workspace's and needs nothing either.
//
// "config/git-folder-grants.json" holds, by the workspace's real path and the repository
// folder, the place the user allowed ({"<workspace>":{"<repository>":{"workTree":"...",
// "gitDir":"...","commonDir":"...","ways":[{"kind":"link","at":"...","to":"..."}]}}}); a
// repository that leads elsewhere since is asked about again. The file is read once on first
// use and written whole through replace-file on every grant; the git worker asks too, so the
// grants read are held under a lock.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "ide/git/GitHelper.h"

namespace RiDir {

class GitFolderGrants : public Vx::Lang::Object {
    VX_OBJECT(GitFolderGrants, "RiDir.GitFolderGrants", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Place = GitHelper::Place;

    // "config/git-folder-grants.json", relative to the start-up folder.
    static StringRef path();

    // Where the workspace's repository reaches outside the workspace, in words, one entry for
    // each part ("its git folder is /home/ann/proj/.git", "/ws/sub/.git/refs leads to
    // /home/ann/proj/.git/refs", the first few ways out of its git folder and how many more);
    // empty when it keeps within the workspace's real folder or is not the workspace's. `place`
    // gets where it lies.
    static std::vector<std::string> outsideParts(const StringRef& workspace, const StringRef& repoDir, Place& place);
    // The parts joined for a sentence.
    static std::string describe(const std::vector<std::string>& parts);
    // Whether the user allowed the repository at this place for the workspace.
    static bool isAllowed(const StringRef& workspace, const StringRef& repoDir, const Place& place);
    // Why the IDE's git may not run in the repository now: it reaches outside the workspace
    // and the user did not allow it where it leads; null when git may run.
    static StringRef refusal(const StringRef& workspace, const StringRef& repoDir);
    // Records the user's yes for the place the user was shown, and saves; raises when it cannot
    // save (nothing is allowed then).
    static void allow(const StringRef& workspace, const StringRef& repoDir, const Place& place);
    // Drops what was read, so the next question reads the file again.
    static void reload();

private:
    // Workspace real path -> repository folder -> place.
    using Grants = std::map<std::string, std::map<std::string, Place>>;
    static Grants& loaded();
    static inline std::mutex lock;
    static inline bool read = false;
    static inline Grants grants;
};

}  // namespace RiDir
