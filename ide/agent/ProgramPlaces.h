// RiDir::ProgramPlaces: where the programs that the IDE starts by itself may not come from.
//
// git (and the ssh it names for git), the archive tools of extension installs, arcfind and the
// file and folder chooser run with the user's rights, outside the agent's confinement, each
// started by its name. None of them may come from a place that an agent's tool or command could
// have written: the open workspace, a workspace of the recent list (the agent may have worked
// there in an earlier session), and wherever AgentConfinement says the open workspace's commands
// may write (with Landlock the workspace alone; without it, wherever the user may). This class is
// the judge that Vx::Lang::ProgramSearch asks about those places; the IDE installs it at
// start-up, and every search of the process then passes such places over.
#pragma once

#include "foundation/process/ProgramSearch.h"

namespace RiDir {

class ProgramPlaces {
public:
    // The judge for the current settings: why a real path is no place to take a program from,
    // "" when it is one.
    static Vx::Lang::ProgramSearch::Judge judge();
    // Makes it the process's judge (ProgramSearch::setJudgeMaker).
    static void install();
};

}  // namespace RiDir
