#include "ide/cli/WorkspaceMenusApp.h"

#include "ide/apps/AppPlacement.h"

namespace RiDir {

WorkspaceMenusApp::WorkspaceMenusApp(const Vx::Ref<WorkspaceMenus>& menus, SaveAction onSave)
    : menus(menus), onSave(std::move(onSave)) {
    title = VX_STR("Workspace menus");
    placement = AppPlacement::LEFT_SIDEBAR;
    overlay = true;
    singleton = true;
    view = Vx::make<WorkspaceMenusView>(menus);
    content = view;
    // The view may outlive the app record (its panel keeps it), so the callback holds the
    // save action itself and only a plain link to the view that owns the callback.
    WorkspaceMenusView* editor = view.get();
    SaveAction save = this->onSave;
    view->saveAction = [editor, save]() {
        editor->commitFields();
        return save ? save() : true;
    };
}

}  // namespace RiDir
