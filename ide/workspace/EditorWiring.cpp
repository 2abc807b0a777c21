// Program::buildEditorWiring: the closures that the File and Edit menus, the tab bar, the file
// tree, the Welcome page and the side bars run, made once between the steps of the first menu
// part: the editor tabs' (ide/editing), then the workspace's, then the reload of the
// workspace menus.
//
// They capture the start-up context by a plain pointer: the context owns them and lives for
// the whole run, so a counted capture would only make a cycle.
#include "foundation/lang/Exception.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/editing/EditorTabs.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

void Program::buildEditorWiring(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();
    buildEditorTabs(context);

    // The open-workspace action, the Welcome cards and the file tree menus.
    buildWorkspaceWiring(context);

    c->workspaceFolderGetter = [c]() { return EditorTabs::workspaceFolder(c); };
    c->reloadWorkspaceMenusAction = [c]() {
        VX_FRAME();
        if (!c->workspaceMenus) return;
        c->workspaceMenus->workspaceRoot = EditorTabs::workspaceFolder(c);
        c->workspaceMenus->load();
        scheduleWorkspaceMenuRebuild(Ref<StartupContext>(c));
    };
    Program::reloadWorkspaceMenusAction = c->reloadWorkspaceMenusAction;
}

}  // namespace RiDir
