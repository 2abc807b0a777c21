// RiDir::CliView: the command-line view of a CLI panel: an input line over the panel, and the
// one interactive child it may run.
//
// This build runs a command as a real child on a pseudo-terminal in the view's working folder
// and can end it (with its whole process group). The terminal emulator, the output rows,
// history, completion and the built-in cd arrive with the command-line subsystem; until then the
// child's output is read and dropped so that it never blocks on a full terminal.
#pragma once

#include "foundation/lang/String.h"
#include "foundation/process/RunningProcess.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class TextField;
}

namespace RiDir {

class CliView : public Vx::Uix::VStack {
    VX_OBJECT(CliView, "RiDir.CliView", Vx::Uix::VStack)
public:
    explicit CliView(const Vx::Ref<Vx::Lang::String>& workingDir);

    // Gives keyboard focus to the input line.
    void focusInput();
    // Starts the command line as the interactive child ("/bin/sh -c"), replacing none: a child
    // that still runs is ended first.
    void executeInteractive(const Vx::Ref<Vx::Lang::String>& command);
    // Whether the interactive child is still alive.
    bool hasRunningChild();
    // The running child's command line, "" when none runs.
    Vx::Ref<Vx::Lang::String> runningCommand();
    // Ends the running child and its process group; nothing when none runs.
    void killRunningChild();
    void setWorkingDir(const Vx::Ref<Vx::Lang::String>& dir);
    const Vx::Ref<Vx::Lang::String>& getWorkingDir() const noexcept { return workingDir; }
    // The input line; it holds the keyboard focus and answers the Edit menu's clipboard and
    // selection commands.
    const Vx::Ref<Vx::Uix::TextField>& getInput() const noexcept { return input; }

private:
    class InputLine;
    void drainOutput();

    Vx::Ref<Vx::Lang::String> workingDir;
    Vx::Ref<Vx::Uix::TextField> input;
    Vx::Ref<Vx::Lang::RunningProcess> child;
    Vx::Ref<Vx::Lang::String> childCommand;
};

}  // namespace RiDir
