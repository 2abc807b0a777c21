// RiDir::GitSidebarApp: the "Git" side bar: the workspace's repositories and, for the selected
// one, its current branch.
//
// Status trees, staging, commits and the diff page arrive with the Git subsystem.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/apps/App.h"
#include "toolkit/graphics/Font.h"

namespace Vx::Uix {
class Label;
class LayeredPane;
class ScrollView;
class Window;
}

namespace RiDir {

class GitSidebarApp : public App {
    VX_OBJECT(GitSidebarApp, "RiDir.GitSidebarApp", App)
public:
    using PathAction = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&)>;
    using RepoList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    GitSidebarApp();

    void setRepos(const Vx::Ref<RepoList>& repos, const Vx::Ref<Vx::Lang::String>& workspaceDir);
    // The selected repository, or null.
    const Vx::Ref<Vx::Lang::String>& getRepoPath() const noexcept { return repoPath; }
    // Selects the repository and refreshes the page.
    void setRepoPath(const Vx::Ref<Vx::Lang::String>& path);
    // Rebuilds the page from the selection.
    void refresh();

    uint8_t backgroundPen = 0;
    uint8_t textPen = 1;
    uint8_t headingPen = 1;
    uint8_t headerPen = 1;
    uint8_t untrackedBadgePen = 1;
    uint8_t changedBadgePen = 1;
    uint8_t unstageButtonPen = 1;
    uint8_t actionButtonPen = 1;
    uint8_t dimPen = 1;
    uint8_t hoverPen = 0;
    uint8_t borderPen = 1;
    Vx::Uix::LayeredPane* rootPane = nullptr;
    int32_t popupDepth = 200;
    Vx::Uix::Window* mainWindow = nullptr;
    Vx::Ref<Vx::Uix::Font> sidebarFont;
    PathAction openPathAction;
    PathAction openDiffAction;
    PathAction gitLogAction;

    Vx::Ref<Vx::Uix::ScrollView> scroll;
    Vx::Ref<RepoList> repos;
    Vx::Ref<Vx::Lang::String> workspaceDir;

private:
    Vx::Ref<Vx::Lang::String> repoPath;
};

}  // namespace RiDir
