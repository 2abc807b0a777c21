// RiDir::RepositoryKeeper: what git takes as the settings and programs of each repository the
// workspace holds, noted before an agent's command and put back after it.
//
// A command may write anywhere in the workspace, and the git the user runs later takes a
// repository's settings and programs from files there: its git folder's config,
// config.worktree, hooks/ and commondir (a folder to take all of them from instead), a
// worktree's gitdir, and a work tree's ".git" file or link, which names the git folder. Kept
// read-only, they would be mount points that no command can remove or rename, and ordinary
// clean-up (rm -rf or mv of a folder that holds a repository, git worktree remove, a build
// folder with fetched sources) would fail. So before each command (keep) the keeper walks the
// whole workspace, links never followed and every folder opened from its parent's descriptor
// (no path is too long), notes those files of every repository it finds, and writes the note
// to a private file of the IDE's own config/. After the command, once every process of it has
// ended (putBack), it brings every repository that was there before back to its note: a
// repository is found at its place and by its git folder's identity (device, inode and birth
// time, so a moved one is found too), a git folder the command put in the place of one the
// user had takes the settings that one had, and what the command added there (hooks,
// commondir, config.worktree, a ".git" that names another folder) is removed. What was put
// back is said in the command's answer, and so is a rebase, cherry-pick, revert or merge the
// command left in progress, with the lines its todo list still holds. Repositories the command
// made itself are its own.
//
// Git folders are known by what they hold (HEAD beside objects/ and refs/, or beside a
// commondir), and also by their identity once kept: one a command stripped of those is still
// kept the next time. The walk has bounds (folderLimit, timeLimitMillis); where it cannot be
// done within them, or a folder the user owns cannot be read, no command runs and the reason
// is given. A note left by an IDE that ended while its command ran (its lock is gone), or kept
// by a put-back that could not be finished, is put back at the next start-up or command
// (putBackLeftBehind).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/process/Confinement.h"

namespace RiDir {

class RepositoryKeeper {
public:
    // The bounds of one walk of the workspace.
    static inline size_t folderLimit = 500000;
    static inline int64_t timeLimitMillis = 10000;

    // For a workspace given by its real path.
    explicit RepositoryKeeper(std::string workspace);
    ~RepositoryKeeper();
    RepositoryKeeper(const RepositoryKeeper&) = delete;
    RepositoryKeeper& operator=(const RepositoryKeeper&) = delete;

    // Folders the command's plan keeps from it (read-only or hidden, with nothing writable
    // beneath): no command can change a repository there, so the walks leave them out. A home
    // folder in the workspace, read-only at its top with its other entries writable, leaves out
    // its dot entries (a cache or toolchain folder there may hold more folders than a walk may
    // take). Called before keep.
    void leaveOut(const Vx::Lang::ConfinementPlan& plan);
    // Before a command: finds the repositories and notes their settings and hooks, on disk
    // too; false with the reason in `refusal` when no command may run.
    bool keep(std::string& refusal);
    // After the command, every process of it ended: puts back what it changed; the notes for
    // its answer, one "(note: ...)" line each. What is there in place of what was noted is
    // renamed out of git's reach before the noted version is written, so a full disk or a
    // folder too deep to remove leaves nothing of the command's where git runs it; what still
    // could not be put back goes to the IDE's log too, and its note stays on disk.
    std::vector<std::string> putBack();
    // Puts back what the commands of an IDE that ended meanwhile left (their notes on disk
    // whose lock is free), and what an earlier put-back could not; the notes of what was put
    // back. What is there in place of what was noted may be the user's own work since: it is
    // set aside beside its place, under a name git never reads. Where something still cannot
    // be put back its note stays, and `refusal` (when given) says why no command may run.
    static std::vector<std::string> putBackLeftBehind(std::string* refusal = nullptr);
    // The private folder the notes are written to.
    static std::string notesFolder();

    struct Snapshot;

private:
    std::string workspace_;
    std::unique_ptr<Snapshot> snapshot_;
    int workspaceFd_ = -1;
    int noteFd_ = -1;
    std::string notePath_;
    // Beneath the workspace, as paths relative to it; all of it when nothing there is writable.
    std::unordered_set<std::string> leftOut_;
    bool allLeftOut_ = false;
};

}  // namespace RiDir
