// Vx::Lang::ProgramSearch: where a program named without a folder is found.
//
// A shell tries the entries of PATH in order, an empty one standing for the folder it is in.
// That is right for the commands a user types, but a program that the process starts by itself
// (a version-control program, an archive tool, a dialog helper) must not come from a place that
// someone the process does not trust could have written. For those programs the search passes
// over a relative or empty entry (it means whatever folder the child starts in) and every entry
// that the judge does not trust; the process's owner installs the judge (setJudgeMaker), which
// is asked about real paths: the entry's folder and each folder above it, since whoever may
// write one of those can put a folder of its own in the entry's place, and where the program
// file itself leads. The program is the first regular executable file of the name at a trusted
// place, as an absolute path; the program's own PATH then holds the trusted entries only, so what
// it starts by name comes from those as well. Each entry passed over is said once in the log.
// A name that an untrusted place alone holds is refused with the reason.
//
// A program named with a "/" is its namer's choice and taken as it is; placeRefusal tells the
// namer whether its place is trusted.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Vx::Lang {

class ProgramSearch {
public:
    // Where a program named without a "/" is found: on PATH as a shell finds it (the commands
    // the user and the extensions name), or only at trusted places (the programs the process
    // starts by itself).
    enum class Where { OnPath, AtTrustedPlaces };

    // Why a program may not be taken from this real path (a folder, or a program file); "" when
    // it may.
    using Judge = std::function<std::string(const std::string& real)>;
    // Makes the judge for one search, so that what it needs to know is worked out once a search.
    using JudgeMaker = std::function<Judge()>;
    // The process's judge; without one only relative and empty entries are passed over.
    static void setJudgeMaker(JudgeMaker maker);

    struct Result {
        // The program's absolute path; "" when no trusted place holds it.
        std::string program;
        // Without a program: why, when places that are not trusted hold the name ("" when no
        // place holds it at all).
        std::string refusal;
        // The trusted entries of the PATH searched (their real folders), joined by ":".
        std::string searchPath;
    };
    // The program at a trusted place of the PATH value. A relative entry passed over is looked
    // into from `startFolder` (the child's working folder; "" for this process's), so that a
    // refusal can say where it held the name.
    static Result find(const std::string& name, const std::string& pathValue, const std::string& startFolder = {});
    // The same on the process's PATH.
    static Result find(const std::string& name);
    // The PATH value with only its trusted entries, as their real folders.
    static std::string trustedPath(const std::string& pathValue);
    // For a program named by its path: why the judge does not trust where it lies (the file, where
    // it leads, the folders that hold them); "" when it does or the file does not exist.
    static std::string placeRefusal(const std::string& program);

    // The paths a shell would try for the name, in order, as PATH gives them (an empty entry:
    // the name alone, in the folder the child is in).
    static std::vector<std::string> candidates(const std::string& name, const std::string& pathValue);
    // The process's PATH, or the shell's default when it has none.
    static std::string processPath();
};

}  // namespace Vx::Lang
