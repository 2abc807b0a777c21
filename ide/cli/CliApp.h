// RiDir::CliApp: the "CLI" app: a command-line view docked in the bottom bar.
#pragma once

#include "foundation/lang/String.h"
#include "ide/apps/App.h"
#include "ide/cli/CliView.h"

namespace RiDir {

class CliApp : public App {
    VX_OBJECT(CliApp, "RiDir.CliApp", App)
public:
    explicit CliApp(const Vx::Ref<Vx::Lang::String>& workingDir);

    // Runs the command line as the view's interactive child.
    void executeInteractive(const Vx::Ref<Vx::Lang::String>& command);
    void setWorkingDir(const Vx::Ref<Vx::Lang::String>& dir);
    // Whether the view's interactive child is still alive (false without a view).
    bool hasRunningChild();
    // The running child's command line; "" without a view or a running child.
    Vx::Ref<Vx::Lang::String> runningCommand();
    // Ends the running child and its process group; nothing when none runs.
    void killRunningChild();

    Vx::Ref<CliView> view;
};

}  // namespace RiDir
