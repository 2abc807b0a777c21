#include "ide/git/GitSidebarApp.h"

#include "foundation/lang/Exception.h"
#include "ide/apps/AppPlacement.h"
#include "ide/git/GitHelper.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

GitSidebarApp::GitSidebarApp() : repos(Vx::make<RepoList>()), workspaceDir(String::empty()) {
    title = VX_STR("Git");
    placement = AppPlacement::LEFT_SIDEBAR;
    overlay = true;
    singleton = true;
    scroll = Vx::make<Vx::Uix::ScrollView>();
    scroll->growX = 1;
    scroll->growY = 1;
    content = scroll;
    refresh();
}

void GitSidebarApp::setRepos(const Ref<RepoList>& list, const Ref<String>& folder) {
    VX_FRAME();
    repos = list ? list : Vx::make<RepoList>();
    workspaceDir = folder ? folder : String::empty();
    if (repoPath && !repos->contains(repoPath)) repoPath = nullptr;
    if (!repoPath && !repos->isEmpty()) repoPath = repos->get(0);
    refresh();
}

void GitSidebarApp::setRepoPath(const Ref<String>& path) {
    VX_FRAME();
    repoPath = path;
    refresh();
}

void GitSidebarApp::refresh() {
    VX_FRAME();
    auto page = Vx::make<Vx::Uix::VStack>(2.0);
    auto line = [&](const Ref<String>& text, uint8_t pen) {
        auto label = Vx::make<Vx::Uix::Label>(text);
        label->backgroundPen = backgroundPen;
        label->textPen = pen;
        if (sidebarFont) label->font = sidebarFont;
        page->addChild(label);
    };
    if (!repoPath || repoPath->isEmpty()) {
        line(VX_STR("No repository selected."), textPen);
    } else {
        line(repoPath, headerPen);
        Ref<String> branch = GitHelper::currentBranch(repoPath);
        line(String::concat({VX_STR("Branch: ").get(), (branch ? branch : VX_STR("unknown")).get()}), textPen);
        // Wrapped: the side bar is narrower than the sentence.
        auto notice = Vx::make<Vx::Uix::WrappedTextView>();
        notice->selectable = false;
        notice->opaque = false;
        notice->backgroundPen = backgroundPen;
        notice->textPen = dimPen;
        if (sidebarFont) notice->font = sidebarFont;
        notice->setText(VX_STR("Status and commits are not available in this build."));
        page->addChild(notice);
    }
    scroll->setChild(page);
    if (mainWindow) {
        mainWindow->layout();
        mainWindow->requestRepaint();
    }
}

}  // namespace RiDir
