// Vx::Uix::RequesterProgram: the external chooser that stands in for the system's open panel.
//
// This host has no toolkit-independent file dialog of its own, so the file and folder
// requesters run `zenity` as a child with an argument vector (never through a shell, so a
// title or folder can hold any character). The program is looked up once, on the PATH the
// process started with, and remembered by its full path: a later change of PATH cannot swap
// in another program. A chooser that is missing, fails or is cancelled answers null.
#pragma once

#include "foundation/lang/String.h"

namespace Vx::Uix {

class RequesterProgram : public Lang::Object {
    VX_OBJECT(RequesterProgram, "Vx.Uix.RequesterProgram", Lang::Object)
public:
    enum class Choice { File, Folder };

    // The chooser found on `searchPath` (a PATH value: absolute folders separated by ":";
    // empty or relative entries are skipped). Without a match the program stays unresolved.
    static Ref<RequesterProgram> resolve(const Ref<Lang::String>& searchPath);
    // The process's chooser, resolved from PATH as the process started.
    static const Ref<RequesterProgram>& shared();

    // The full path of the program, or null when it was not found.
    const Ref<Lang::String>& getProgramPath() const noexcept { return programPath_; }

    // Runs the chooser for one existing file or one folder, starting in `directory` or, when
    // that is null or empty, in the home folder, and waits for it. Answers the
    // chosen path, or null on cancel, on a failure, or when there is no chooser (reported on
    // standard error).
    Ref<Lang::String> choose(Choice choice, const Ref<Lang::String>& title,
                             const Ref<Lang::String>& directory) const;

private:
    Ref<Lang::String> programPath_;
};

}  // namespace Vx::Uix
