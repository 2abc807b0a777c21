#include "ide/mainwindow/SidebarActions.h"

#include "foundation/collections/List.h"
#include "ide/git/GitHelper.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/git/RepoRegistry.h"
#include "ide/search/SearchApp.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;

SidebarActions::SidebarActions(const Ref<StartupContext>& context) : context(context) {}

void SidebarActions::showContent(const Ref<View>& chosen) {
    VX_FRAME();
    // The pane keeps a replaced child attached, so every content leaves the window first,
    // the one about to be shown included.
    if (Program::gitSidebar && Program::gitSidebar->content) Program::gitSidebar->content->onDetach();
    if (Program::searchSidebar && Program::searchSidebar->content)
        Program::searchSidebar->content->onDetach();
    if (context->fileTreeScroll) context->fileTreeScroll->onDetach();
    context->filesPane->setChild(chosen);
}

void SidebarActions::layoutAndPaint() {
    VX_FRAME();
    Vx::Uix::Window* window = context->mainWindow.get();
    if (!window) return;
    window->layout();
    window->requestFullRepaint();
    window->repaint();
}

bool SidebarActions::filesTab() {
    VX_FRAME();
    showContent(context->fileTreeScroll);
    layoutAndPaint();
    return true;
}

bool SidebarActions::searchTab() {
    VX_FRAME();
    Ref<SearchApp> search = Program::searchSidebar;
    if (search && search->content) showContent(search->content);
    Ref<String> folder = Settings::current ? Settings::current->workspaceFolder : nullptr;
    if (search) search->setRoot(folder ? folder : String::empty());
    layoutAndPaint();
    // Opening Search is asking to search: what the user types next goes into its field.
    Vx::Uix::Window* window = context->mainWindow.get();
    if (search && search->queryField && window) window->setKeyboardFocus(search->queryField.get());
    return true;
}

bool SidebarActions::gitTab() {
    VX_FRAME();
    Program::reconcileGitProvider(context->extensionCatalog);
    if (GitHelper::isConfigured()) return showGitSidebar();
    Ref<SidebarActions> self(this);
    Program::showGitSetupPrompt([self]() { return self->askGitPath(); },
                                context->manageExtensionsAction);
    return true;
}

namespace {

// The open workspace's folder, "" when none is open.
Ref<String> openWorkspace() {
    Ref<String> folder = Settings::current ? Settings::current->workspaceFolder : nullptr;
    return folder ? folder : String::empty();
}

// Lists the workspace's repositories in the Git page and selects one: the one selected before
// when it is still listed, else the first; the selection reads the status.
void listRepositories(GitSidebarApp& git, const Ref<String>& workspace) {
    VX_FRAME();
    Ref<GitSidebarApp::RepoList> repos =
        workspace->isEmpty() ? make<GitSidebarApp::RepoList>() : RepoRegistry::getRepos(workspace);
    git.setRepos(repos, workspace);
    Ref<String> selected = String::empty();
    if (repos->getSize() > 0) {
        selected = repos->get(0);
        Ref<String> current = git.getRepoPath();
        for (int32_t i = 0; current && i < repos->getSize(); ++i)
            if (repos->get(i)->equals(current.get())) selected = current;
    }
    git.setRepoPath(selected);
}

}  // namespace

bool SidebarActions::showGitSidebar() {
    VX_FRAME();
    Ref<GitSidebarApp> git = Program::gitSidebar;
    if (!git) return true;
    if (git->content) showContent(git->content);
    git->popupLayer = Program::popupLayerDepth;
    listRepositories(*git, openWorkspace());
    layoutAndPaint();
    return true;
}

void Program::followWorkspaceInSideBars() {
    VX_FRAME();
    Ref<String> workspace = openWorkspace();
    if (Ref<SearchApp> search = Program::searchSidebar) search->setRoot(workspace);
    Ref<GitSidebarApp> git = Program::gitSidebar;
    if (!git) return;
    bool shown = git->content && git->content->getWindow();
    if (shown && GitHelper::isConfigured()) {
        listRepositories(*git, workspace);
        return;
    }
    // Nothing to read for a page out of sight (or without a git program): what it shows of
    // another workspace goes, so none of its rows acts there.
    if (shown || !git->workspaceRoot->equals(workspace.get())) {
        git->setRepos(nullptr, workspace);
        git->setRepoPath(String::empty());
    }
}

bool SidebarActions::askGitPath() {
    VX_FRAME();
    Ref<SidebarActions> self(this);
    Program::showTextInputDialog(
        VX_STR("Set git path"),
        VX_STR("Path to your git executable (\"git\", or an absolute path):"), String::empty(),
        VX_STR("Save"), [self](const Ref<String>& text) { return self->saveGitPath(text); });
    return true;
}

bool SidebarActions::saveGitPath(const Ref<String>& text) {
    VX_FRAME();
    if (!Settings::current || !text || text->isEmpty()) return true;
    Settings::updateAndSave([&](Settings& settings) { settings.gitPath = text; });
    Program::showAlert(VX_STR("Git path set. Open the Git tab to continue."));
    return true;
}

bool SidebarActions::sidebarResize(double delta) {
    VX_FRAME();
    Ref<Vx::Uix::Panel> panel = context->sidebarPanel;
    if (!panel) return true;
    double width = panel->preferredWidth + delta;
    if (width < Program::sidePaneMinWidth) width = Program::sidePaneMinWidth;
    if (width > Program::sidePaneMaxWidth) width = Program::sidePaneMaxWidth;
    if (width != panel->preferredWidth) {
        panel->preferredWidth = width;
        layoutAndPaint();
    }
    return true;
}

}  // namespace RiDir
