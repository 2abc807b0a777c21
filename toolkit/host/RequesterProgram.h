// Vx::Uix::RequesterProgram: the external chooser that stands in for the system's open panel.
//
// This host has no toolkit-independent file dialog of its own, so the file and folder
// requesters run `zenity` as a child with an argument vector (never through a shell, so a
// title or folder can hold any character). The PATH it is looked up on is the one the process
// started with, so a later change of PATH cannot swap in another program; it is looked up at
// each use, at a trusted place of that PATH only (Vx::Lang::ProgramSearch: a relative or empty
// entry, or a place the process's judge does not trust, such as one an agent may write, is
// passed over), and run by its full path. A chooser that is missing, refused, fails or is
// cancelled answers null; missing and refused are reported on standard error.
#pragma once

#include <string>

#include "foundation/lang/String.h"
#include "foundation/process/ProgramSearch.h"

namespace Vx::Uix {

class RequesterProgram : public Lang::Object {
    VX_OBJECT(RequesterProgram, "Vx.Uix.RequesterProgram", Lang::Object)
public:
    enum class Choice { File, Folder };

    // The chooser to be found on `searchPath` (a PATH value: absolute folders separated by ":";
    // empty or relative entries are passed over).
    static Ref<RequesterProgram> resolve(const Ref<Lang::String>& searchPath);
    // The process's chooser, on PATH as the process started.
    static const Ref<RequesterProgram>& shared();

    // The full path of the program found now, or null when no trusted place holds it.
    Ref<Lang::String> getProgramPath() const;

    // Runs the chooser for one existing file or one folder, starting in `directory` or, when
    // that is null or empty, in the home folder, and waits for it. Answers the
    // chosen path, or null on cancel, on a failure, or when there is no chooser (reported on
    // standard error).
    Ref<Lang::String> choose(Choice choice, const Ref<Lang::String>& title,
                             const Ref<Lang::String>& directory) const;

private:
    Lang::ProgramSearch::Result lookUp() const;
    std::string searchPath_;
};

}  // namespace Vx::Uix
