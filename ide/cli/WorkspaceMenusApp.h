// RiDir::WorkspaceMenusApp: the "Workspace menus" overlay that edits a workspace's commands.
#pragma once

#include "foundation/lang/Function.h"
#include "ide/apps/App.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/cli/WorkspaceMenusView.h"

namespace RiDir {

class WorkspaceMenusApp : public App {
    VX_OBJECT(WorkspaceMenusApp, "RiDir.WorkspaceMenusApp", App)
public:
    using SaveAction = Vx::Lang::Function<bool()>;

    // The view's Save commits the fields, then answers onSave's result (true without one).
    WorkspaceMenusApp(const Vx::Ref<WorkspaceMenus>& menus, SaveAction onSave);

    Vx::Ref<WorkspaceMenus> menus;
    SaveAction onSave;
    Vx::Ref<WorkspaceMenusView> view;
};

}  // namespace RiDir
