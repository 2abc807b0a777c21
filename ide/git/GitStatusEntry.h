// RiDir::GitStatusEntry: one changed path of git's status. The path is relative to the
// repository root, "/"-separated, exactly the name git gave (never quoted); a rename or copy
// also names the path it came from. Entries never change once made.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class GitStatusEntry : public Vx::Lang::Object {
    VX_OBJECT(GitStatusEntry, "RiDir.GitStatusEntry", Vx::Lang::Object)
public:
    GitStatusEntry(Vx::Ref<Vx::Lang::String> kind, Vx::Ref<Vx::Lang::String> path, bool staged,
                   bool tracked, Vx::Ref<Vx::Lang::String> origPath = nullptr)
        : kind(std::move(kind)), path(std::move(path)), staged(staged), tracked(tracked),
          origPath(std::move(origPath)) {}

    // "untracked", or the word for the status letter ("modified", "renamed", ...).
    const Vx::Ref<Vx::Lang::String> kind;
    const Vx::Ref<Vx::Lang::String> path;
    const bool staged;
    const bool tracked;
    // The earlier path of a rename or copy; null for every other entry.
    const Vx::Ref<Vx::Lang::String> origPath;
};

}  // namespace RiDir
