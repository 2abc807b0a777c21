// RiDir::WorkspaceMenu: one named command of a workspace's Workspace menu.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class WorkspaceMenu : public Vx::Lang::Object {
    VX_OBJECT(WorkspaceMenu, "RiDir.WorkspaceMenu", Vx::Lang::Object)
public:
    WorkspaceMenu(const Vx::Ref<Vx::Lang::String>& name, const Vx::Ref<Vx::Lang::String>& command,
                  const Vx::Ref<Vx::Lang::String>& workingDir);

    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> command;
    // Empty: the workspace root; relative values are relative to the root.
    Vx::Ref<Vx::Lang::String> workingDir;
};

}  // namespace RiDir
