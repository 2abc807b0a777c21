// RiDir::SidebarActions: what the side bar's tabs and the splitter beside it do.
//
// The side bar shows one content at a time in `filesPane`: the file tree's scroll view, the
// Search page or the Git page. The tab buttons "Files", "Search" and "Git" switch it; the Git
// tab first makes sure a git program is configured and otherwise asks for one. The splitter
// between the side bar and the editor column resizes the side bar between sidePaneMinWidth
// and sidePaneMaxWidth; the width lives only in the panel.
//
// One instance is made at start-up over the start-up context; the buttons' and the
// splitter's actions call it. Program::followWorkspaceInSideBars, here too, needs none: the
// side bars follow the open workspace, called when another workspace opens and after whatever
// may have changed its repositories (an agent round, a command of the command line, a
// repository made from the file tree). The Search page searches the workspace the settings
// name now; a Git page in sight lists that workspace's repositories again (the one selected
// stays when it is still listed) and reads the status anew. A Git page out of sight runs no
// git: it lets go of another workspace's repository at once, and its next showing lists the
// workspace's. Main thread only.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/program/StartupContext.h"
#include "toolkit/view/View.h"

namespace RiDir {

class SidebarActions : public Vx::Lang::Object {
    VX_OBJECT(SidebarActions, "RiDir.SidebarActions", Vx::Lang::Object)
public:
    explicit SidebarActions(const Vx::Ref<StartupContext>& context);

    // The "Files", "Search" and "Git" tabs.
    bool filesTab();
    bool searchTab();
    bool gitTab();
    // Shows the Git page with the workspace's repositories; the Git tab runs it when a git
    // program is configured.
    bool showGitSidebar();
    // "Set git path..." of the Git set-up prompt, and "Save" of the dialog it opens.
    bool askGitPath();
    bool saveGitPath(const Vx::Ref<Vx::Lang::String>& text);
    // The splitter's drag callback: the pointer's distance from the grab point.
    bool sidebarResize(double delta);

    Vx::Ref<StartupContext> context;

private:
    // Detaches every side-bar content, then shows `chosen` in filesPane.
    void showContent(const Vx::Ref<Vx::Uix::View>& chosen);
    // Lays the window out and paints it at once.
    void layoutAndPaint();
};

}  // namespace RiDir
