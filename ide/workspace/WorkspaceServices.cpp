// The small workspace services of RiDir::Program: the editor tab bar, the Welcome page, the
// Edit menu's dispatch, the markdown test and the file tree's refresh.
#include "foundation/lang/Exception.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/WelcomeView.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/layers/LayeredPane.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

Ref<Vx::Uix::TabBar> Program::buildTabBar() {
    auto bar = Vx::make<Vx::Uix::TabBar>();
    bar->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    bar->activeBackgroundPen = Pens::resolvePen(AppPen::editorBg);
    bar->inactiveBackgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    bar->hoverBackgroundPen = Pens::resolvePen(AppPen::hoverBg);
    bar->activeIndicatorPen = Pens::resolvePen(AppPen::accent);
    bar->textPen = Pens::resolvePen(AppPen::text);
    bar->closePen = Pens::resolvePen(AppPen::muted);
    bar->separatorPen = Pens::resolvePen(AppPen::border);
    bar->arrowPen = Pens::resolvePen(AppPen::text);
    bar->arrowDisabledPen = Pens::resolvePen(AppPen::textDim);
    bar->arrowSeparatorPen = Pens::resolvePen(AppPen::border);
    bar->arrowHoverPen = Pens::resolvePen(AppPen::hoverBg);
    return bar;
}

Ref<Vx::Uix::View> Program::buildWelcomeView(const Ref<RecentFolders>& recentFolders) {
    auto view = Vx::make<WelcomeView>(recentFolders);
    view->backgroundPen = Pens::resolvePen(AppPen::editorBg);
    view->titlePen = Pens::resolvePen(AppPen::textBright);
    view->cardPen = Pens::resolvePen(AppPen::linkOrange);
    view->hoverPen = Pens::resolvePen(AppPen::hoverBg);
    view->rebuild();
    return view;
}

bool Program::dispatchEditAction(const Ref<Vx::Uix::View>& target, const StringRef& action) {
    VX_FRAME();
    if (!target || !action) return true;
    const String& a = *action;
    auto is = [&a](const Ref<String>& name) { return a.equals(name.get()); };
    if (is(VX_STR("copy"))) return target->canCopy() ? target->editCopy() : true;
    if (is(VX_STR("cut"))) return target->canCut() ? target->editCut() : true;
    if (is(VX_STR("paste"))) return target->canPaste() ? target->editPaste() : true;
    if (is(VX_STR("selectAll"))) return target->canSelectAll() ? target->editSelectAll() : true;
    if (is(VX_STR("toggleSelectMode"))) return target->canToggleSelectMode() ? target->editToggleSelectMode() : true;
    if (is(VX_STR("undo"))) return target->canUndo() ? target->editUndo() : true;
    if (is(VX_STR("redo"))) return target->canRedo() ? target->editRedo() : true;
    return true;
}

bool Program::isMarkdownFile(const StringRef& path) {
    if (!path) return false;
    Ref<String> lower = path->toLowerCase();
    return lower->endsWith(VX_STR(".md")) || lower->endsWith(VX_STR(".markdown"));
}

void Program::refreshWorkspaceTree() {
    VX_FRAME();
    if (folderTree) folderTree->refreshFilter();
}

Ref<Vx::Uix::PopupMenu> Program::buildContextMenu() {
    auto menu = Vx::make<Vx::Uix::PopupMenu>();
    menu->host = rootLayerPane.get();
    menu->layerDepth = popupLayerDepth;
    menu->backgroundPen = Pens::resolvePen(AppPen::statusBg);
    menu->textPen = Pens::resolvePen(AppPen::text);
    menu->hoverBackgroundPen = Pens::resolvePen(AppPen::selection);
    menu->hoverTextPen = Pens::resolvePen(AppPen::textBright);
    menu->borderPen = Pens::resolvePen(AppPen::border);
    return menu;
}

}  // namespace RiDir

namespace RiDir {

Program::TemplateRunner Program::makeTemplateRunner(const Ref<Vx::Uix::Window>&, const Ref<Vx::Uix::VStack>&,
                                                    const Ref<Vx::Uix::VStack>&, const Ref<Vx::Uix::VStack>&,
                                                    const Ref<Vx::Uix::VStack>&, const Ref<Vx::Uix::HStack>&) {
    // An extension template is a script, and no script host is part of this build: the runner
    // reports that it started nothing.
    return [](const StringRef&, const StringRef&, const StringRef&, const StringRef&) {
        showAlert(VX_STR("Extension templates cannot run in this build."));
        return false;
    };
}

void Program::openApplyTemplatePickerForWorkspace(const StringRef& workspaceFolder, const StringRef&,
                                                  const Ref<StartupContext>&) {
    VX_FRAME();
    if (!workspaceFolder || workspaceFolder->isEmpty()) return;
    showAlert(VX_STR("Workspace templates are not available in this build."));
}

}  // namespace RiDir
