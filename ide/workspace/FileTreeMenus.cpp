/*
 * Hooks menus to the file tree: the two callbacks set here build a menu for the path they are
 * given and open it at once. The folder and file menus share one helper for their common entries
 * and differ there only in where a paste goes: into the folder itself, or into the file's parent.
 * Entries that work on the tree hold a counted reference to it along with the path, so they
 * outlive the rows that opened the menu.
 */
#include "ide/workspace/FileTreeMenus.h"

#include "foundation/lang/Exception.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/controls/PopupMenuItem.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Uix::PopupMenu;
using Vx::Uix::PopupMenuItem;

namespace {

using Action = Vx::Lang::Function<void()>;

void addEntry(const Ref<PopupMenu>& menu, const char* label, Action action) {
    auto item = Vx::make<PopupMenuItem>(Vx::Lang::String::fromUtf8(label));
    item->action = std::move(action);
    menu->addItem(item);
}

// Rename, Delete, Copy, Cut and, while the clipboard holds an entry, the paste entry into
// pasteFolder: the entries both menus share, in their order.
void addEntryActions(const Ref<PopupMenu>& menu, const Ref<FolderTreeView>& tree,
                     const Program::StringRef& path, const Program::StringRef& pasteFolder) {
    addEntry(menu, "Rename", [tree, path]() { tree->beginRename(path); });
    addEntry(menu, "Delete", [tree, path]() { Program::confirmDeleteEntry(path, tree); });
    addEntry(menu, "Copy", [path]() { Program::copyToClipboard(path, false); });
    // The flag tells a cut (true) from a copy (false).
    addEntry(menu, "Cut", [path]() { Program::copyToClipboard(path, true); });
    // The paste entry comes last in the shared group, so returning here leaves out nothing else.
    if (!Program::clipboardHasEntry()) return;
    auto paste = Vx::make<PopupMenuItem>(Program::pasteLabel());
    paste->action = [tree, pasteFolder]() { Program::pasteInto(pasteFolder, tree); };
    menu->addItem(paste);
}

}  // namespace

Ref<PopupMenu> Program::buildContextMenu() {
    return AppStyler().stylePopupMenu(Vx::make<PopupMenu>());
}

void FileTreeMenus::install(const Ref<FolderTreeView>& tree) {
    VX_FRAME();
    if (!tree) return;
    // Plain back links: the tree owns its callbacks, and a counted link would keep it alive.
    FolderTreeView* view = tree.get();
    // The plain pointer becomes a counted reference for the length of the call, so the tree stays
    // alive while the menu is built and shown.
    tree->onFolderMenu = [view](const StringRef& path) {
        Ref<FolderTreeView> keep(view);
        return show(buildFolderMenu(keep, path), keep);
    };
    tree->onFileMenu = [view](const StringRef& path) {
        Ref<FolderTreeView> keep(view);
        return show(buildFileMenu(keep, path), keep);
    };
}

Ref<PopupMenu> FileTreeMenus::buildFolderMenu(const Ref<FolderTreeView>& tree, const StringRef& path) {
    VX_FRAME();
    Ref<PopupMenu> menu = Program::buildContextMenu();
    addEntry(menu, "New file", [tree, path]() { tree->beginNewEntry(path, false); });
    addEntry(menu, "New folder", [tree, path]() { tree->beginNewEntry(path, true); });
    // The folder is both the entry acted on and the paste target: a paste on "/w/src" lands inside
    // src, not beside it.
    addEntryActions(menu, tree, path, path);
    addEntry(menu, "Refresh", [tree, path]() { tree->refreshAtPath(path); });
    Ref<PopupMenu> git = Program::buildContextMenu();
    addEntry(git, "Create repository here", [tree, path]() { Program::createGitRepoAt(path, tree); });
    auto gitEntry = Vx::make<PopupMenuItem>(VX_STR("Git"));
    gitEntry->submenu = git;
    menu->addItem(gitEntry);
    return menu;
}

Ref<PopupMenu> FileTreeMenus::buildFileMenu(const Ref<FolderTreeView>& tree, const StringRef& path) {
    VX_FRAME();
    Ref<PopupMenu> menu = Program::buildContextMenu();
    // For "/w/src/a.txt" the paste folder is "/w/src".
    addEntryActions(menu, tree, path, FolderTreeView::parentPathOf(path));
    return menu;
}

bool FileTreeMenus::show(const Ref<PopupMenu>& menu, const Ref<FolderTreeView>& tree) {
    VX_FRAME();
    Vx::Uix::Window* window = tree ? tree->getWindow() : nullptr;
    // A null tree, or one that is in no window, falls back to the main window; with neither, the
    // menu keeps the position it already has.
    if (!window) window = Program::mainWindow.get();
    if (window) {
        menu->menuX = window->getLastMouseX();
        menu->menuY = window->getLastMouseY();
    }
    // A plain link: the menu owns its close handler.
    PopupMenu* self = menu.get();
    // Set before the menu opens, so that a close finds its handler. The counted reference made
    // inside keeps the menu alive during closePopup.
    menu->onClose = [self]() { Program::closePopup(Ref<PopupMenu>(self)); };
    Program::openPopup(menu);
    return true;
}

}  // namespace RiDir
