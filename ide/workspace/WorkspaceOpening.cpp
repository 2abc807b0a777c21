// Opening a workspace: the open-workspace action of RiDir::Program, the one operation through
// which the product menu, the Welcome tab's cards, the New workspace dialog and the script
// host make a folder the open workspace, and the rest of the workspace area's start-up wiring
// (the file tree's context menus).
//
// At most one workspace is open; only the recent list remembers it across runs. Opening puts
// the folder first in the recent list and saves it at once, then rebuilds the Welcome tab,
// makes the folder the settings' workspace folder (not saved), roots the file tree at it and
// tells the side bars, the chat panel and the Workspace and Extensions menus. Open tabs stay
// open. A recent list that cannot be saved does not keep the folder from opening: the user is
// told in an alert once the workspace is open. Any other step that fails ends the action there
// and passes the failure on; the steps done stay done.
//
// The action captures the start-up context by a plain pointer: the context owns it and lives
// for the whole run.
#include "foundation/lang/Exception.h"
#include "ide/chat/ChatGptView.h"
#include "ide/cli/ExtensionsMenuRebuildHook.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/editing/EditorTabs.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FileTreeMenus.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/RecentFolders.h"
#include "ide/workspace/WelcomeView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

void openWorkspace(StartupContext* c, const Ref<String>& path) {
    VX_FRAME();
    if (!path || path->isEmpty()) return;
    Ref<String> listNotSaved;
    if (c->recentFolders) {
        c->recentFolders->add(path);
        try {
            c->recentFolders->save();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            listNotSaved = e.message() ? e.message() : String::empty();
        }
    }
    if (auto* welcome = dynamic_cast<WelcomeView*>(c->welcomeView.get())) welcome->rebuild();

    Ref<Settings> settings;
    if (Settings::current) settings = Settings::update([&](Settings& s) { s.workspaceFolder = path; });
    Program::refreshSidebarTabs();
    Program::followWorkspaceInSideBars();
    Program::refreshAiChatEnabled();

    if (Ref<FolderTreeView> tree = Program::folderTree) {
        if (settings) {
            tree->hideInfoFiles = settings->hideInfoFiles;
            tree->hideGitFolders = settings->hideGitFolders;
            tree->hideDovraFolders = settings->hideDovraFolders;
            tree->gitRepoScanDepth = settings->gitRepoScanDepth;
        }
        tree->setRoot(path);
    }

    if (c->workspaceMenus) c->workspaceMenus->workspaceRoot = path;
    ChatGptView::notifyWorkspaceChanged();
    if (c->workspaceMenus) c->workspaceMenus->load();
    Program::scheduleWorkspaceMenuRebuild(Ref<StartupContext>(c));
    ExtensionsMenuRebuildHook::run();

    if (c->mainWindow) {
        c->mainWindow->layout();
        c->mainWindow->requestFullRepaint();
    }
    if (listNotSaved)
        Program::showAlert(String::concat(
            {VX_STR("The workspace is open, but the list of recent workspaces could not be saved: ").get(),
             listNotSaved.get()}));
}

}  // namespace

void Program::buildWorkspaceWiring(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();
    c->openWorkspaceAction = [c](const Ref<String>& path) { openWorkspace(c, path); };
    openWorkspaceAction = c->openWorkspaceAction;
    if (auto* welcome = dynamic_cast<WelcomeView*>(c->welcomeView.get())) {
        welcome->openHandler = [c](const Ref<String>& path) {
            openWorkspace(c, path);
            return true;
        };
    }
    FileTreeMenus::install(folderTree);
    // Open tabs follow their files when the tree renames, moves or deletes them.
    if (folderTree) {
        folderTree->onEntryRenamed = [c](const Ref<String>& from, const Ref<String>& to) {
            EditorTabs::retargetTabs(c, from, to);
        };
        folderTree->onEntryDeleted = [c](const Ref<String>& path) { EditorTabs::markDeleted(c, path); };
    }
}

}  // namespace RiDir
