// RiDir::FileTreeMenus: the file tree's two context menus, one for folders and one for files.
//
// A menu is built afresh each time it opens, at the window's last mouse position, so its Paste
// entry always shows the file clipboard as it is at that moment (and is left out while the
// clipboard is empty). The entries start the tree's inline edits and the workspace file
// operations of RiDir::Program; the menus keep no state of their own.
#pragma once

#include "foundation/lang/String.h"
#include "toolkit/controls/PopupMenu.h"

namespace RiDir {

class FolderTreeView;

class FileTreeMenus : public Vx::Lang::Object {
    VX_OBJECT(FileTreeMenus, "RiDir.FileTreeMenus", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // Sets the tree's onFolderMenu and onFileMenu.
    static void install(const Vx::Ref<FolderTreeView>& tree);
    // New file, New folder, Rename, Delete, Copy, Cut, the paste entry, Refresh, Git.
    static Vx::Ref<Vx::Uix::PopupMenu> buildFolderMenu(const Vx::Ref<FolderTreeView>& tree,
                                                       const StringRef& path);
    // Rename, Delete, Copy, Cut and the paste entry, which pastes into the file's folder.
    static Vx::Ref<Vx::Uix::PopupMenu> buildFileMenu(const Vx::Ref<FolderTreeView>& tree,
                                                     const StringRef& path);
    // Puts the menu at the window's last mouse position, makes it remove itself when it
    // closes, and shows it over the whole window; answers true.
    static bool show(const Vx::Ref<Vx::Uix::PopupMenu>& menu, const Vx::Ref<FolderTreeView>& tree);
};

}  // namespace RiDir
