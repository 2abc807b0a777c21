// RiDir::FolderTreeView: the workspace file tree in the side bar, a vertical stack of rows.
//
// The nodes (FolderTreeNode) mirror the workspace folder as far as it has been opened: a
// folder is listed the first time it is shown open, and again only after a refresh cleared
// it. Rows are throw-away: every change recreates all of them from the nodes and from the
// tree's fields, so expansion lives in the nodes and an inline edit (the text field that
// names a new entry, or the one that renames an entry) lives in the tree's fields, never in
// a row. A row acts at once on a click; there is no selection.
//
// Paths come in two notations, "/" as separator and a volume name ending in ":"
// (Work:Projects/demo). The path helpers split and join both, with the foundation's rule
// that a ":" after a "/" belongs to a name (a Linux folder may be called "a:b").
//
// An entry that is already there is never replaced: a new file is made with the file
// system's exclusive create, a rename with its exclusive rename, so an entry that another
// program makes meanwhile survives too.
//
// Main thread only; the disk work runs synchronously in the input handlers.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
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
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using StringList = Vx::Collections::List<StringRef>;
    using PathAction = Vx::Lang::Function<bool(const StringRef&)>;
    using PathCallback = Vx::Lang::Function<void(const StringRef&)>;
    using RenameCallback = Vx::Lang::Function<void(const StringRef&, const StringRef&)>;

    // Pixels per nesting level.
    static uint16_t indentStep;

    FolderTreeView();

    // --- The tree ---

    // Replaces every node by the folder at path, listed and expanded one level.
    void setRoot(const StringRef& path);
    const Vx::Ref<FolderTreeNode>& getRoot() const noexcept { return root; }
    // Lists the root again under the current filter values; every folder but the root closes.
    void refreshFilter();
    // Lists the loaded folder at path again, keeping open the open folders below it whose
    // parents are open too; nothing when no loaded node has that path.
    void refreshAtPath(const StringRef& path);
    // Lists the folder once; a folder that cannot be listed counts as listed and empty.
    void loadChildren(const Vx::Ref<FolderTreeNode>& node);
    // Recreates every row.
    void rebuild();
    void notifyGitRepoFound(const StringRef& path);
    void reloadAndRestoreExpansion(const Vx::Ref<FolderTreeNode>& node,
                                   const Vx::Ref<StringList>& expandedPaths);
    void addRowsForNode(const Vx::Ref<FolderTreeNode>& node, int32_t depth);

    // --- Inline create and rename ---

    // Shows the new-entry row at the end of the folder's entries and opens the folder.
    void beginNewEntry(const StringRef& folder, bool isFolder);
    void commitNewEntry(const StringRef& name);
    void cancelNewEntry();
    // Replaces the entry's row by a field holding its name; never for the root.
    void beginRename(const StringRef& path);
    void commitRename(const StringRef& text);
    void cancelRename();
    // Forgets inlineField and takes the keyboard focus from it.
    void releasePendingFocus();
    Vx::Ref<Vx::Uix::TextField> makeInlineField();
    void addPendingRenameRow(const StringRef& name);
    void addPendingNewEntryRow();

    // --- Paths and order (static) ---

    // The folder that holds path: "/a" for "/a/b", "/" for "/a", "Work:" for "Work:a" and
    // for "Work:" itself, "" for a bare name.
    static StringRef parentPathOf(const StringRef& path);
    // name inside folder: name alone for an empty folder, no "/" after a separator.
    static StringRef childPath(const StringRef& folder, const StringRef& name);
    // Whether path holds a ".git" folder; never raises.
    static bool isRepoFolder(const StringRef& path);
    // The first node, depth first in display order, among node and its loaded descendants
    // whose path is exactly path.
    static Vx::Ref<FolderTreeNode> findNodeByPath(const Vx::Ref<FolderTreeNode>& node,
                                                  const StringRef& path);
    static void clearLoadedChildren(const Vx::Ref<FolderTreeNode>& node);
    // Appends node's path when it is expanded, then visits every loaded child, also below
    // closed folders.
    static void collectExpandedPaths(const Vx::Ref<FolderTreeNode>& node,
                                     const Vx::Ref<StringList>& paths);
    // Folders before files, then the names under compareNamesCI.
    static int32_t compareEntries(const Vx::Ref<FolderTreeNode>& a, const Vx::Ref<FolderTreeNode>& b);
    // UTF-16 units compared after folding A-Z to a-z; a prefix sorts first.
    static int32_t compareNamesCI(const StringRef& a, const StringRef& b);
    static bool equalsIgnoreCase(const StringRef& a, const StringRef& b);
    // Whether the name is longer than 4 units and ends in ".info" in any letter case.
    static bool endsWithInfo(const StringRef& name);
    static bool containsString(const Vx::Ref<StringList>& list, const StringRef& value);

    // --- Fields, in the order the host knows them ---

    Vx::Ref<FolderTreeNode> root;
    PathAction onOpenFile;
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
    // After an entry moved, by a rename here or a move from the file clipboard (old, new).
    RenameCallback onEntryRenamed;
    // After the tree's menus deleted an entry (or tried to: part of a folder may be gone).
    PathCallback onEntryDeleted;
    // Reports a failed inline rename.
    PathCallback onError;
    bool hideInfoFiles = false;
    bool hideGitFolders = false;
    bool hideDovraFolders = false;
    PathCallback onGitRepoFound;
    // The deepest node depth at which folders are tested for a repository.
    int32_t gitRepoScanDepth = 3;
    StringRef pendingNewEntryFolder;
    bool pendingNewEntryIsFolder = false;
    Vx::Ref<Vx::Uix::TextField> inlineField;
    StringRef renamingPath;
    uint8_t inlineFieldBackgroundPen = 0;
    uint8_t inlineFieldFramePen = 0;

private:
    // The click on a row: a folder opens or closes, a file goes to onOpenFile.
    bool toggleOrOpen(const Vx::Ref<FolderTreeNode>& node);
    // Gives the inline field the keyboard focus when the tree is in a window.
    void focusInlineField();
};

}  // namespace RiDir
