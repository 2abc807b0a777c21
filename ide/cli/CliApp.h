// RiDir::CliApp: the "CLI" app: a command-line view (RiDir::CliView) docked in the bottom bar.
// It builds and styles the view and forwards every operation to it. The "GitCLI" and
// "Workspace" terminals are CLI apps made once per run (RiDir::Program::ensureGitTerminal,
// ensureWorkspaceTerminal).
#pragma once

#include "foundation/lang/String.h"
#include "ide/apps/App.h"
#include "ide/cli/CliView.h"

namespace RiDir {

class CliApp : public App {
    VX_OBJECT(CliApp, "RiDir.CliApp", App)
public:
    explicit CliApp(const Vx::Ref<Vx::Lang::String>& workingDir);

    void setWorkingDir(const Vx::Ref<Vx::Lang::String>& dir);
    // Runs the command in the view, queued while another one runs. A command an extension
    // starts gets ChildEnvironment::WithoutSecrets (CliView::execute).
    void execute(const Vx::Ref<Vx::Lang::String>& command,
                 Vx::Lang::ChildEnvironment environment = Vx::Lang::ChildEnvironment::Whole);
    // Starts the command at once; refused while another one runs.
    void executeInteractive(const Vx::Ref<Vx::Lang::String>& command,
                            Vx::Lang::ChildEnvironment environment = Vx::Lang::ChildEnvironment::Whole);
    void appendLine(const Vx::Ref<Vx::Lang::String>& text);
    void focusInput();
    // Whether the view's child is still alive (false without a view).
    bool hasRunningChild();
    // The running child's command line; "" without a view or a running child.
    Vx::Ref<Vx::Lang::String> runningCommand();
    // Ends the running child and its process group; nothing when none runs.
    void killRunningChild();

    Vx::Ref<Vx::Lang::String> workingDir;
    Vx::Ref<CliView> cli;
};

}  // namespace RiDir
