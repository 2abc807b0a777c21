// RiDir::WorkspaceMenus: the named commands of one workspace, kept in ".dovra/menus.json" as a
// JSON array of {"name","command","workingDir"} objects, in menu order. The file is read and
// written beneath the workspace (WorkspaceFiles): a ".dovra" or a menus file that is a link
// leading out of the workspace reads as no file and is refused when saving.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/cli/WorkspaceMenu.h"

namespace RiDir {

class WorkspaceMenus : public Vx::Lang::Object {
    VX_OBJECT(WorkspaceMenus, "RiDir.WorkspaceMenus", Vx::Lang::Object)
public:
    using MenuList = Vx::Collections::List<Vx::Ref<WorkspaceMenu>>;

    static Vx::Ref<Vx::Lang::String> dirName();   // ".dovra"
    static Vx::Ref<Vx::Lang::String> fileName();  // "menus.json"

    // Reads nothing until load.
    explicit WorkspaceMenus(const Vx::Ref<Vx::Lang::String>& workspaceRoot);

    Vx::Ref<Vx::Lang::String> menusDir() const;
    Vx::Ref<Vx::Lang::String> menusPath() const;
    // Replaces the entries from the file; a damaged file keeps what was read before the fault.
    void load();
    // Writes the entries; nothing without a workspace. Write failures (and a place that leads out
    // of the workspace) raise.
    void save();
    Vx::Ref<Vx::Lang::String> resolveWorkingDir(const Vx::Ref<WorkspaceMenu>& menu) const;

    Vx::Ref<Vx::Lang::String> workspaceRoot;
    Vx::Ref<MenuList> menus;
};

}  // namespace RiDir
