// RiDir::FolderTreeView: the workspace file tree in the side bar, a vertical stack of rows.
//
// This build shows the workspace folder as the tree's top row and records whether it is a Git
// repository; listing folders, the row hover buttons, inline create and rename and the context
// menus arrive with the file-tree subsystem. The fields are the ones the main window and the
// menus set, so their wiring does not change when the rows grow.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/workspace/FolderTreeNode.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Font.h"

namespace Vx::Uix {
class TextField;
}

namespace RiDir {

class FolderTreeView : public Vx::Uix::VStack {
    VX_OBJECT(FolderTreeView, "RiDir.FolderTreeView", Vx::Uix::VStack)
public:
    using PathAction = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&)>;
    using PathCallback = Vx::Lang::Function<void(const Vx::Ref<Vx::Lang::String>&)>;
    using RenameCallback = Vx::Lang::Function<void(const Vx::Ref<Vx::Lang::String>&,
                                                   const Vx::Ref<Vx::Lang::String>&)>;

    // Pixels per nesting level.
    static uint16_t indentStep;

    FolderTreeView();

    // Replaces the tree by the folder at path, expanded.
    void setRoot(const Vx::Ref<Vx::Lang::String>& path);
    const Vx::Ref<FolderTreeNode>& getRoot() const noexcept { return root; }
    // Lists the root again under the current filter values and rebuilds the rows.
    void refreshFilter();
    // Recreates every row from the nodes.
    void rebuild();
    // Calls onGitRepoFound with the path when it is set.
    void notifyGitRepoFound(const Vx::Ref<Vx::Lang::String>& path);
    // Whether the path holds a ".git" folder.
    static bool isRepoFolder(const Vx::Ref<Vx::Lang::String>& path);

    Vx::Ref<FolderTreeNode> root;
    PathAction onOpenFile;
    // Opens a command line in the folder (the open-command-line callback of the main object).
    PathAction onFolderSecondaryClick;
    uint8_t fileTextPen = 1;
    uint8_t folderTextPen = 1;
    uint8_t repoFolderTextPen = 1;
    Vx::Ref<Vx::Uix::Font> rowFont;
    uint8_t backgroundPen = 0;
    uint8_t hoverBackgroundPen = 0;
    uint8_t menuButtonTextPen = 1;
    uint16_t menuButtonRightInset = 0;
    uint8_t menuButtonIconPen = 0;
    PathAction onFolderMenu;
    PathAction onFileMenu;
    RenameCallback onEntryRenamed;
    // Reports a failed inline rename (the alert callback of the main object).
    PathCallback onError;
    bool hideInfoFiles = false;
    bool hideGitFolders = false;
    bool hideDovraFolders = false;
    PathCallback onGitRepoFound;
    int32_t gitRepoScanDepth = 3;
    Vx::Ref<Vx::Lang::String> pendingNewEntryFolder;
    bool pendingNewEntryIsFolder = false;
    Vx::Ref<Vx::Uix::TextField> inlineField;
    Vx::Ref<Vx::Lang::String> renamingPath;
    uint8_t inlineFieldBackgroundPen = 0;
    uint8_t inlineFieldFramePen = 0;
};

}  // namespace RiDir
