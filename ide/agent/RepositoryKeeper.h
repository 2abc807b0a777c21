// RiDir::RepositoryKeeper: what git takes as the settings and programs of each repository the
// workspace holds, noted before an agent's command and put back after it.
//
// A command may write anywhere in the workspace, and the git the user runs later takes a
// repository's settings and programs from files there: its git folder's config,
// config.worktree, hooks/ and commondir (a folder to take all of them from instead), a
// worktree's gitdir, and a work tree's ".git" file or link, which names the git folder. Kept
// read-only, they would be mount points that no command can remove or rename, and ordinary
// clean-up (rm -rf or mv of a folder that holds a repository, git worktree remove, a build
// folder with fetched sources) would fail. So before each command (keep) the keeper looks
// through the whole workspace, links never followed and every folder opened from its parent's
// descriptor (no path is too long), notes those files of every repository it finds, and writes
// the note to a private file of the IDE's own config/. What a look found is kept for the next
// one, which reads again only the folders the kernel says changed since (see Look in the
// source), so the cost follows what commands change, not the workspace's size. After the
// command, once every process of it has ended (putBack), a look with no bound finds what it
// changed, and every repository that was there before is brought back to its note: a repository
// is found at its place and by its git folder's identity (device, inode and birth time, so a
// moved one is found too), a git folder the command put in the place of one the user had takes
// the settings that one had, and what is there in place of what was noted (hooks, commondir,
// config.worktree, a ".git" that names another folder) is set aside beside its place as
// `<name>.dovra-set-aside-<date>-<time>`, not executable: the user may have changed the
// repository meanwhile, and that is never lost. A git folder the command made inside a kept
// one's (modules/, worktrees/) is that repository's and keeps no hooks or settings of the
// command's; a ".git" it made in a folder that was there before, within a kept work tree or
// the repository that holds the workspace, is set aside. What was put back or set aside is said
// in the command's answer and on the IDE's log, and so is a rebase, cherry-pick, revert or merge
// the command left in progress, with the lines its todo list still holds. Repositories the
// command made in folders it made itself are its own.
//
// Git folders are known by what they hold (HEAD beside objects/ and refs/, or beside a
// commondir), and also by their identity once kept: one a command stripped of those is still
// kept the next time. The look before a command has bounds (folderLimit, timeLimitMillis, and
// those of what a repository's settings and hooks may hold); where it cannot be done within
// them, or a folder the user owns cannot be read, no command runs and the reason names the bound.
// A note left by an IDE that ended while its command ran (its lock is gone), or kept by a
// put-back that could not be finished (a kept repository that could not be looked for among
// them), is put back at the next start-up or command (putBackLeftBehind), and until then no
// command runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/process/Confinement.h"

namespace RiDir {

class RepositoryKeeper {
public:
    // The bounds of one walk of the workspace.
    static inline size_t folderLimit = 2000000;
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
    // What was set aside of the repositories a command made in the user's folders of (or around)
    // the workspace, for the Git side bar to tell; and the note of one.
    static std::vector<std::string> setAside(const std::string& workspace);
    static void noteSetAside(const std::string& workspace, const std::string& note);

    struct Snapshot;
    struct Looking;

private:
    std::string workspace_;
    std::unique_ptr<Snapshot> snapshot_;
    int workspaceFd_ = -1;
    int noteFd_ = -1;
    std::string notePath_;
    std::shared_ptr<Looking> looking_;
    std::unique_lock<std::mutex> lookHeld_;
    static std::shared_ptr<Looking> lookOf(const std::string& workspace);
    static void forgetLook(const std::string& workspace);
    // Beneath the workspace, as paths relative to it; all of it when nothing there is writable.
    std::unordered_set<std::string> leftOut_;
    bool allLeftOut_ = false;
};

}  // namespace RiDir
