// The statics of Program whose types belong to other areas; defined here, where every class
// they name is complete.
#include "ide/apps/AppPanel.h"
#include "ide/apps/OverlayHost.h"
#include "ide/cli/CliApp.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/search/SearchApp.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;

// Each definition here has no initial value, so the reference is null until something is assigned
// to it.
Ref<Vx::Uix::MenuItem> Program::aiChatMenuItem;
Ref<Vx::Uix::MenuStrip> Program::menuStrip;
Ref<Vx::Uix::Window> Program::mainWindow;
Ref<Vx::Uix::HStack> Program::sidebarTabRow;
Ref<Vx::Uix::Label> Program::filesTabButton;
Ref<Vx::Uix::Label> Program::gitTabButton;
Ref<Vx::Uix::Label> Program::searchTabButton;
// openPopup, closePopup and the permission wait take their own reference to the pane and give up
// when it is null: no popup appears and the permission answer is false. nextDialogZ still hands
// out depths without it.
Ref<Vx::Uix::LayeredPane> Program::rootLayerPane;
Ref<OverlayHost> Program::activeOverlayHost;
Ref<AppPanel> Program::activeOverlayPanel;
// The type needs its Program:: prefix because it is nested in the class and stands before the
// member's name, where class scope has not begun.
Ref<Program::OverlayRegistry> Program::singletonOverlays;
Ref<Program::SlotAppRegistry> Program::singletonSlotApps;
Ref<CliApp> Program::gitTerminal;
Ref<CliApp> Program::workspaceTerminal;
Ref<SearchApp> Program::searchSidebar;
Ref<GitSidebarApp> Program::gitSidebar;
Ref<Modules::Extensions::ExtensionCatalog> Program::extensionCatalog;
Ref<FolderTreeView> Program::folderTree;

}  // namespace RiDir
