// RiDir::GitOperation: a rebase, cherry-pick, revert, merge or patch series that a repository
// has in progress, and the lines its todo list still holds, read from the git folder's own
// files without running git.
//
// git keeps a stopped operation in files of the git folder: an interactive rebase in
// rebase-merge/ (its todo list in git-rebase-todo), a rebase or `git am` of patches in
// rebase-apply/, a series of picks or reverts in sequencer/ (its list in todo), a single one in
// CHERRY_PICK_HEAD or REVERT_HEAD, a merge in MERGE_HEAD. The user's `--continue` runs what the
// list still holds with the user's rights, `exec` lines as programs: so the lines are shown,
// and nothing here continues anything.
#pragma once

#include <string>
#include <vector>

namespace RiDir {

struct GitOperation {
    // "rebase", "am", "cherry-pick", "revert" or "merge"; "" when nothing is in progress.
    std::string kind;
    // The todo list's file, relative to the git folder ("rebase-merge/git-rebase-todo",
    // "sequencer/todo"); "" when the operation keeps none.
    std::string todo;
    // The list's lines still to come, without blank and comment lines.
    std::vector<std::string> queued;
    // Why a list that is there was not read ("it is a named pipe, not a regular file"); "" when
    // it was read or there is none.
    std::string todoUnread;

    // The most lines and bytes of a todo list that are read.
    static constexpr size_t maxQueued = 200;
    static constexpr size_t maxTodoBytes = 1 << 20;

    bool inProgress() const { return !kind.empty(); }
    bool operator==(const GitOperation&) const = default;

    // The operation of the git folder open at this descriptor.
    static GitOperation ofGitFolder(int gitFolder);
    // The operation of a repository's folder: its ".git" folder, or the folder a ".git" file
    // names ("gitdir: ..."); none when there is neither.
    static GitOperation ofRepository(const std::string& repository);
    // "Rebase", "Cherry-pick", ...: the kind as the start of a sentence.
    std::string title() const;
};

}  // namespace RiDir
