/*
 * Keeps a tree of files and folders, listed from disk on demand, and shows its open part as a flat
 * column of rows. State lives in the nodes and in the pending paths of an inline edit; a change
 * alters that state, and rebuild then makes the rows anew. A folder is listed only while its
 * children are null, so a refresh clears them, lists again and reopens what was open. An inline
 * edit sets its pending path and rebuilds, which puts a text field among the rows; commit and
 * cancel clear the path before the next rebuild.
 */
#include "ide/workspace/FolderTreeView.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/settings/IconSet.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::IO::File;
using Vx::Lang::String;
using Vx::Uix::Label;
using Vx::Uix::TextField;
using StringRef = FolderTreeView::StringRef;

// The indent of one level in pixels, shared by the trees of the program; addRowsForNode reads it
// each time it makes a row.
uint16_t FolderTreeView::indentStep = 10;

namespace {

const StringRef& orEmpty(const StringRef& text) { return text ? text : String::empty(); }

// Folds the ASCII letters only: "A" (65) becomes "a" (97), while accented letters stay as they
// are.
uint16_t foldUnit(uint16_t unit) { return unit >= 'A' && unit <= 'Z' ? unit + 32 : unit; }

// Two nulls do not count as the same text, so a pending path that is not set matches no node.
bool sameText(const StringRef& a, const StringRef& b) { return a && b && a->equals(b.get()); }

// A name as compareNamesCI sees it: its UTF-16 units with A-Z folded to a-z. Comparing two
// keys unit by unit, a prefix first, is compareNamesCI of the names.
std::u16string foldedUnits(const String& name) {
    std::u16string key(name.unitCount(), u'\0');
    for (uint32_t i = 0; i < name.unitCount(); i++) key[i] = static_cast<char16_t>(foldUnit(name.unitAt(i)));
    return key;
}

// A child and its sort key, held together so that the sort moves both.
struct SortEntry {
    std::u16string key;
    Ref<FolderTreeNode> node;
};

}  // namespace

FolderTreeView::FolderTreeView() : VStack(0.0) {}

// ---------------------------------------------------------------------------------------------
// The nodes

void FolderTreeView::setRoot(const StringRef& path) {
    VX_FRAME();
    const StringRef& folder = orEmpty(path);
    StringRef name = File(folder).getName();
    // When the path yields no name, the root row shows the path itself.
    if (!name || name->isEmpty()) name = folder;
    root = make<FolderTreeNode>(name, folder, true);
    root->expanded = true;
    root->isRepo = isRepoFolder(folder);
    if (root->isRepo) notifyGitRepoFound(folder);
    loadChildren(root);
    rebuild();
}

void FolderTreeView::loadChildren(const Ref<FolderTreeNode>& node) {
    VX_FRAME();
    // Children that are there mean the folder has been listed, so calling this again costs
    // nothing. Whoever wants a fresh listing must clear them first.
    if (!node || node->children) return;
    auto children = make<FolderTreeNode::NodeList>();
    File folder(node->path);
    bool listable = false;
    try {
        listable = folder.exists() && folder.isDirectory();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        listable = false;
    }
    // A folder that cannot be listed gets an empty list, not null: it then counts as listed, and
    // opening it again does not go back to the disk until a refresh.
    if (!listable) {
        node->children = children;
        return;
    }
    Ref<Vx::Lang::Array<Ref<File>>> entries;
    try {
        entries = folder.listFiles();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        node->children = children;
        return;
    }
    std::vector<SortEntry> kept;
    kept.reserve(entries->length());
    for (const Ref<File>& entry : *entries) {
        StringRef name = entry->getName();
        if (hideInfoFiles && endsWithInfo(name)) continue;
        // A save's temporary file is never one of the user's files.
        if (Vx::IO::AtomicFileWriter::isTemporaryName(name)) continue;
        // The name must match exactly, case included, but the kind is not looked at: a plain file
        // named ".git" is left out too.
        if (hideGitFolders && name->view() == ".git") continue;
        if (hideDovraFolders && name->view() == ".dovra") continue;
        bool directory = false;
        try {
            directory = entry->isDirectory();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // A broken link, or an entry gone since the listing: shown as a file.
            directory = false;
        }
        auto child = make<FolderTreeNode>(name, entry->toString(), directory);
        child->depth = node->depth + 1;
        // Looking for a repository touches the disk once more for each folder, so it stops at a
        // set depth. The root is at depth 0 and its entries at 1; a folder deeper than the limit
        // keeps isRepo false.
        if (directory && child->depth <= gitRepoScanDepth) {
            child->isRepo = isRepoFolder(child->path);
            if (child->isRepo) notifyGitRepoFound(child->path);
        }
        kept.push_back({foldedUnits(*name), std::move(child)});
    }
    // The order of compareEntries, on keys folded once per entry rather than once per
    // comparison. The sort is stable, so entries that compare equal (Zeta, zeta) keep the
    // listing's order.
    std::stable_sort(kept.begin(), kept.end(), [](const SortEntry& a, const SortEntry& b) {
        // Folders go before files whatever their names: the folder "src" comes before the file
        // "a.txt".
        if (a.node->isDirectory != b.node->isDirectory) return a.node->isDirectory;
        return a.key < b.key;
    });
    for (SortEntry& entry : kept) children->add(std::move(entry.node));
    // Handed over only when complete, so a repository callback that runs during the loop above
    // still sees this folder as not listed.
    node->children = children;
}

void FolderTreeView::refreshFilter() {
    VX_FRAME();
    if (root) {
        // Listing again applies the current hide flags. The new nodes start collapsed, so unlike
        // refreshAtPath this leaves only the root open.
        clearLoadedChildren(root);
        loadChildren(root);
    }
    rebuild();
}

void FolderTreeView::refreshAtPath(const StringRef& path) {
    VX_FRAME();
    if (!root) return;
    Ref<FolderTreeNode> node = findNodeByPath(root, path);
    // A workspace opened as "/w/" lists its entries as "/w/a", whose folder reads "/w".
    std::string_view rootPath = root->path->view();
    // For a root of "/w/" the first two characters, "/w", equal the path asked for, so the root is
    // taken. The size test keeps a root of "/" from being cut down to nothing.
    if (!node && path && rootPath.size() > 1 && rootPath.back() == '/' &&
        rootPath.substr(0, rootPath.size() - 1) == path->view())
        node = root;
    if (!node) return;
    // This node stays while its children are replaced, and loadChildren sets isRepo on children
    // only, so the node's own flag is worked out here, for example after a repository was created
    // in it.
    if (node->isDirectory && node->depth <= gitRepoScanDepth) {
        node->isRepo = isRepoFolder(node->path);
        if (node->isRepo) notifyGitRepoFound(node->path);
    }
    // Must come before the clearing: the expanded flags live in the nodes that clearing drops.
    auto expandedPaths = make<StringList>();
    collectExpandedPaths(node, expandedPaths);
    clearLoadedChildren(node);
    reloadAndRestoreExpansion(node, expandedPaths);
    rebuild();
}

// Lists the node and goes down only into child folders whose paths were open, so closed ones are
// not read from disk. A path that no longer exists matches no child and is simply forgotten. An
// open folder inside a closed one is not reached, and ends up closed.
void FolderTreeView::reloadAndRestoreExpansion(const Ref<FolderTreeNode>& node,
                                               const Ref<StringList>& expandedPaths) {
    VX_FRAME();
    if (!node || !node->isDirectory) return;
    loadChildren(node);
    // loadChildren always leaves a list behind, an empty one on failure, so this needs no null
    // test.
    for (const Ref<FolderTreeNode>& child : *node->children) {
        if (!child->isDirectory || !containsString(expandedPaths, child->path)) continue;
        child->expanded = true;
        reloadAndRestoreExpansion(child, expandedPaths);
    }
}

void FolderTreeView::notifyGitRepoFound(const StringRef& path) {
    VX_FRAME();
    // A copy, so that a handler that replaces the callback does not destroy the function that is
    // running.
    PathCallback callback = onGitRepoFound;
    if (callback) callback(path);
}

// ---------------------------------------------------------------------------------------------
// The rows

void FolderTreeView::rebuild() {
    VX_FRAME();
    // Rows and the inline field are dropped here, not updated, so whatever runs inside one of them
    // must hold on to what it still needs.
    removeChildren();
    if (root) addRowsForNode(root, 0);
    if (Vx::Uix::Window* window = getWindow()) {
        // Adding children does not lay them out.
        window->layout();
        window->requestFullRepaint();
    }
}

// Adds the node's row and then, depth first, those of its open children, so the order of the
// addChild calls is the order on screen. The depth is counted by the recursion, not read from the
// node.
void FolderTreeView::addRowsForNode(const Ref<FolderTreeNode>& node, int32_t depth) {
    VX_FRAME();
    // The field takes the place of the row; the rows of an open folder's children still follow
    // below it.
    if (sameText(renamingPath, node->path)) {
        addPendingRenameRow(node->name);
    } else {
        auto row = make<Label>(node->name);
        row->font = rowFont;
        row->truncate = true;
        row->backgroundPen = backgroundPen;
        row->hoverEnabled = true;
        row->hoverBackgroundPen = hoverBackgroundPen;
        // A file has no chevron and gets one more step instead. With a step of 10, a folder at
        // depth 2 is indented by 0 + 20 = 20 and a file beside it by 10 + 20 = 30.
        uint16_t indent = static_cast<uint16_t>((node->isDirectory ? 0 : indentStep) +
                                                depth * static_cast<int32_t>(indentStep));
        row->padding->left = indent;
        row->padding->top = 2.0;
        row->padding->right = 0.0;
        row->padding->bottom = 2.0;
        row->textPen = !node->isDirectory ? fileTextPen
                       : node->isRepo     ? repoFolderTextPen
                                          : folderTextPen;
        if (node->isDirectory) {
            row->leadingBitmap = node->expanded ? IconSet::chevronDown() : IconSet::chevronRight();
            row->leadingGap = 2.0;
        }
        row->trailingBitmap = IconSet::dotsHorizontalWhite();
        // Text stands in for the menu button when the icon set has no bitmap for it.
        if (!row->trailingBitmap) row->trailingText = VX_STR("[...]");
        row->trailingTextPen = menuButtonTextPen;
        row->trailingInset = menuButtonRightInset;
        row->primaryButtonPen = menuButtonIconPen;

        // The rows belong to the tree, so a plain back link never outlives it.
        FolderTreeView* self = this;
        // A counted reference: a refresh may drop the node from the tree while a handler of its
        // old row still works with it.
        Ref<FolderTreeNode> entry = node;
        // Each handler works on copies: what it calls may rebuild the rows and so drop the
        // row that holds the handler.
        row->onClick = [self, entry](const Ref<Vx::Uix::View>&) {
            Ref<FolderTreeNode> clicked = entry;
            return self->toggleOrOpen(clicked);
        };
        row->onPrimaryButtonClick = [self, entry](const Ref<Label>&) {
            StringRef path = entry->path;
            // The callback is looked up at the press, not when the row is made, so one that is set
            // later also reaches rows already on screen.
            PathAction menu = entry->isDirectory ? self->onFolderMenu : self->onFileMenu;
            return menu ? menu(path) : true;
        };
        row->onSecondaryClick = [self, entry](const Ref<Vx::Uix::View>&) {
            StringRef path = entry->path;
            // Folders have a callback of their own for this click; files use the same menu as for
            // the button.
            PathAction action = entry->isDirectory ? self->onFolderSecondaryClick : self->onFileMenu;
            return action ? action(path) : true;
        };
        addChild(row);
    }
    if (!node->isDirectory || !node->expanded || !node->children) return;
    for (const Ref<FolderTreeNode>& child : *node->children) addRowsForNode(child, depth + 1);
    // The field for a new entry comes after the folder's last row, and only when the folder is
    // open and listed, which is why beginNewEntry sees to both.
    if (sameText(pendingNewEntryFolder, node->path)) addPendingNewEntryRow();
}

bool FolderTreeView::toggleOrOpen(const Ref<FolderTreeNode>& node) {
    VX_FRAME();
    if (!node->isDirectory) {
        PathAction open = onOpenFile;
        return open ? open(node->path) : true;
    }
    node->expanded = !node->expanded;
    // Closing keeps the children, so opening again shows the earlier listing without reading the
    // disk; changes made meanwhile need a refresh.
    if (node->expanded) loadChildren(node);
    rebuild();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Inline create and rename

Ref<TextField> FolderTreeView::makeInlineField() {
    VX_FRAME();
    auto field = make<TextField>();
    field->textPen = fileTextPen;
    // The focused and unfocused looks get the same pens, so the field does not change its
    // appearance with the focus.
    field->backgroundPen = inlineFieldBackgroundPen;
    field->focusedBackgroundPen = inlineFieldBackgroundPen;
    auto frame = make<Vx::Uix::BorderPens>(inlineFieldFramePen, inlineFieldFramePen,
                                           inlineFieldFramePen, inlineFieldFramePen);
    field->borderPens = frame;
    field->focusedBorderPens = frame;
    field->innerBorderPens = frame;
    field->focusedInnerBorderPens = frame;
    field->setPadding(2.0, 2.0);
    field->setBorderWidths(1.0);
    field->setMargin(0.0);
    field->font = rowFont;
    // Marks the field itself, which is in no window yet; the window's keyboard focus follows in
    // focusInlineField, after the rebuild.
    field->setFocused(true);
    return field;
}

void FolderTreeView::addPendingNewEntryRow() {
    VX_FRAME();
    Ref<TextField> field = makeInlineField();
    field->setPlaceholder(pendingNewEntryIsFolder ? VX_STR("new folder name...")
                                                  : VX_STR("new file name..."));
    FolderTreeView* self = this;
    field->onSubmit = [self](const StringRef& text) {
        self->commitNewEntry(text);
        return true;
    };
    field->onEscape = [self]() {
        self->cancelNewEntry();
        return true;
    };
    // Remembered apart from the rows, so that the focus can be given to the field after this
    // rebuild and taken back before the next.
    inlineField = field;
    addChild(field);
}

void FolderTreeView::addPendingRenameRow(const StringRef& name) {
    VX_FRAME();
    Ref<TextField> field = makeInlineField();
    field->setText(name);
    FolderTreeView* self = this;
    field->onSubmit = [self](const StringRef& text) {
        self->commitRename(text);
        return true;
    };
    field->onEscape = [self]() {
        self->cancelRename();
        return true;
    };
    inlineField = field;
    addChild(field);
}

// Has to run after rebuild, which makes the field. Without a field or a window it does nothing.
void FolderTreeView::focusInlineField() {
    VX_FRAME();
    Vx::Uix::Window* window = getWindow();
    if (inlineField && window) window->setKeyboardFocus(inlineField.get());
}

void FolderTreeView::releasePendingFocus() {
    VX_FRAME();
    // Callers run this before their rebuild, so that the window's keyboard focus does not stay on
    // a field that has left the tree. The local reference keeps the field alive once the member is
    // cleared.
    Ref<TextField> field = inlineField;
    inlineField = nullptr;
    Vx::Uix::Window* window = getWindow();
    if (field && window) window->clearKeyboardFocus(field.get());
}

void FolderTreeView::beginNewEntry(const StringRef& folder, bool isFolder) {
    VX_FRAME();
    if (!root) return;
    Ref<FolderTreeNode> node = findNodeByPath(root, folder);
    // The search covers loaded nodes only, so a folder that the tree has not listed yet starts no
    // edit.
    if (!node || !node->isDirectory) return;
    if (!node->children) loadChildren(node);
    node->expanded = true;
    // Only one inline edit can be pending: starting a new entry ends a rename, and beginRename
    // does the reverse.
    renamingPath = nullptr;
    pendingNewEntryFolder = node->path;
    pendingNewEntryIsFolder = isFolder;
    rebuild();
    focusInlineField();
}

void FolderTreeView::cancelNewEntry() {
    VX_FRAME();
    // The field whose key ends the edit is about to leave the tree; it lives to the end.
    Ref<TextField> keep = inlineField;
    // Cleared before the rebuild, which would otherwise make the field again.
    pendingNewEntryFolder = nullptr;
    releasePendingFocus();
    rebuild();
}

void FolderTreeView::commitNewEntry(const StringRef& typed) {
    VX_FRAME();
    // The text may be the field's own, and the field leaves the tree below.
    Ref<TextField> keep = inlineField;
    StringRef name = typed;
    ArcfindBridge::log(VX_STR("newentry: commit name='") + orEmpty(name) + VX_STR("' parent=") +
                       (pendingNewEntryFolder ? VX_STR("false") : VX_STR("true")));
    // The folder and the kind are copied out and the pending path is cleared first, so none of the
    // rebuilds below brings the field back.
    StringRef folder = pendingNewEntryFolder;
    bool isFolder = pendingNewEntryIsFolder;
    pendingNewEntryFolder = nullptr;
    releasePendingFocus();
    // An empty name ends the edit like a cancel, and nothing is created.
    if (!folder || !name || name->isEmpty()) {
        rebuild();
        return;
    }
    // Not trimmed and not checked for separators: "sub/notes.txt" lands in the folder sub.
    StringRef target = childPath(folder, name);
    if (isFolder) {
        // A folder that cannot be made simply does not show up after the refresh.
        File::createDirectory(target);
    } else {
        StringRef reason;
        // The exclusive create leaves an entry that is already there as it is.
        if (!File(target).createNewFile(&reason) && !File(target).exists())
            ArcfindBridge::log(VX_STR("newentry: create FAILED ") + target + VX_STR(" : ") +
                               orEmpty(reason));
    }
    ArcfindBridge::log(VX_STR("newentry: created ") + target);
    refreshAtPath(folder);
    if (!isFolder) {
        // The refresh comes first, so the tree is up to date when the handler runs. A file that
        // was already there is opened in the same way.
        PathAction open = onOpenFile;
        if (open) open(target);
    }
}

void FolderTreeView::beginRename(const StringRef& path) {
    VX_FRAME();
    // The root is left out: renaming it would change the path on which the whole tree rests.
    if (!root || !path || path->isEmpty() || path->equals(root->path.get())) return;
    if (!findNodeByPath(root, path)) return;
    pendingNewEntryFolder = nullptr;
    renamingPath = path;
    rebuild();
    focusInlineField();
}

void FolderTreeView::cancelRename() {
    VX_FRAME();
    Ref<TextField> keep = inlineField;
    // The same order as in cancelNewEntry: hold the field, clear the path, release the focus, then
    // rebuild.
    renamingPath = nullptr;
    releasePendingFocus();
    rebuild();
}

void FolderTreeView::commitRename(const StringRef& typed) {
    VX_FRAME();
    Ref<TextField> keep = inlineField;
    StringRef text = typed;
    StringRef old = renamingPath;
    renamingPath = nullptr;
    releasePendingFocus();
    // With no rename pending there is nothing to move, and the rows are just made again.
    if (!old) {
        rebuild();
        return;
    }
    // Unlike the name of a new entry, this one is trimmed and refused if it holds "/" or ":", so
    // "sub/a" is not read as a path. A refusal ends the edit without a call to onError.
    StringRef name = text ? text->trim() : nullptr;
    if (!name || name->isEmpty() || name->indexOf(VX_STR("/")) >= 0 ||
        name->indexOf(VX_STR(":")) >= 0) {
        rebuild();
        return;
    }
    StringRef parent = parentPathOf(old);
    StringRef newPath = childPath(parent, name);
    // An unchanged name ends the edit quietly. Passed on, it would be refused, since its target
    // exists, and shown to the user as an error.
    if (newPath->equals(old.get())) {
        rebuild();
        return;
    }
    // The rename itself refuses a target that is there, also one that appeared just now.
    bool moved = false;
    try {
        moved = File(old).moveNoReplace(newPath);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        moved = false;
    }
    if (moved) {
        // Listing the parent again puts the entry in its new place in the order. A renamed folder
        // comes back closed: if "/w/src" was open, the new "/w/lib" is not among the paths to
        // reopen.
        refreshAtPath(parent);
        RenameCallback renamed = onEntryRenamed;
        if (renamed) renamed(old, newPath);
        return;
    }
    // The old name is back in its row before the error is reported.
    rebuild();
    PathCallback report = onError;
    if (report)
        report(VX_STR("Could not rename to '") + name +
               VX_STR("'. A file of that name may already exist, or the folder may be read-only."));
}

// ---------------------------------------------------------------------------------------------
// Paths and order

StringRef FolderTreeView::parentPathOf(const StringRef& path) {
    // Works on the text alone, without asking the disk. "/w/src/a.txt" gives "/w/src", and
    // "/w/src/" first loses its last slash and gives "/w". "Work:a" has no slash and gives
    // "Work:".
    VX_FRAME();
    if (!path || path->isEmpty()) return String::empty();
    std::string_view p = path->view();
    if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    size_t slash = p.rfind('/');
    if (slash != std::string_view::npos) {
        // Cutting at position 0 would leave an empty path, so the slash is given back: "/w" and
        // "/" itself both answer "/".
        if (slash == 0) return VX_STR("/");
        return String::fromUtf8(p.substr(0, slash));
    }
    // No "/" at all: a ":" marks the volume, which is its own parent.
    size_t colon = p.rfind(':');
    if (colon != std::string_view::npos) return String::fromUtf8(p.substr(0, colon + 1));
    return String::empty();
}

StringRef FolderTreeView::childPath(const StringRef& folder, const StringRef& name) {
    VX_FRAME();
    return File::joinPath(folder, orEmpty(name));
}

bool FolderTreeView::isRepoFolder(const StringRef& path) {
    VX_FRAME();
    if (!path || path->isEmpty()) return false;
    File git(File::joinPath(path, VX_STR(".git")));
    try {
        // Only a folder named .git marks a repository here; a plain file of that name does not.
        return git.exists() && git.isDirectory();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Gone between the two questions.
        return false;
    }
}

// Looks at the node itself, then depth first through its loaded children, comparing whole paths.
// Nothing is listed on the way, so an entry in a folder that was never opened is not found.
Ref<FolderTreeNode> FolderTreeView::findNodeByPath(const Ref<FolderTreeNode>& node,
                                                   const StringRef& path) {
    VX_FRAME();
    if (!node || !path) return nullptr;
    if (node->path && node->path->equals(path.get())) return node;
    if (!node->children) return nullptr;
    for (const Ref<FolderTreeNode>& child : *node->children)
        if (Ref<FolderTreeNode> found = findNodeByPath(child, path)) return found;
    return nullptr;
}

// Goes down before it clears, so that a node still held elsewhere, as by a row's handlers, does
// not keep its old subtree with it.
void FolderTreeView::clearLoadedChildren(const Ref<FolderTreeNode>& node) {
    VX_FRAME();
    if (!node) return;
    if (node->children)
        for (const Ref<FolderTreeNode>& child : *node->children) clearLoadedChildren(child);
    node->children = nullptr;
}

void FolderTreeView::collectExpandedPaths(const Ref<FolderTreeNode>& node,
                                          const Ref<StringList>& paths) {
    VX_FRAME();
    if (!node) return;
    // Open folders are noted even below a closed one, since the walk follows loaded children and
    // not what is on screen.
    if (node->expanded) paths->add(node->path);
    if (!node->children) return;
    for (const Ref<FolderTreeNode>& child : *node->children) collectExpandedPaths(child, paths);
}

// The sort in loadChildren writes out this same order on folded keys, so a change here needs the
// same change there.
int32_t FolderTreeView::compareEntries(const Ref<FolderTreeNode>& a, const Ref<FolderTreeNode>& b) {
    if (a->isDirectory != b->isDirectory) return a->isDirectory ? -1 : 1;
    return compareNamesCI(a->name, b->name);
}

// Null counts as empty. "Readme" against "read" agrees on four folded units, then the longer name
// goes last, which gives 1. As letters fold to lower case, "_" (95) sorts before "a" (97), and so
// before "A" as well.
int32_t FolderTreeView::compareNamesCI(const StringRef& a, const StringRef& b) {
    const String& x = *orEmpty(a);
    const String& y = *orEmpty(b);
    uint32_t shorter = std::min(x.unitCount(), y.unitCount());
    for (uint32_t i = 0; i < shorter; i++) {
        uint16_t ux = foldUnit(x.unitAt(i));
        uint16_t uy = foldUnit(y.unitAt(i));
        if (ux != uy) return ux < uy ? -1 : 1;
    }
    if (x.unitCount() == y.unitCount()) return 0;
    return x.unitCount() < y.unitCount() ? -1 : 1;
}

bool FolderTreeView::equalsIgnoreCase(const StringRef& a, const StringRef& b) {
    // Two nulls are equal but null and an empty name are not, unlike in compareNamesCI, which
    // takes null as empty.
    if (!a || !b) return !a && !b;
    return a->unitCount() == b->unitCount() && compareNamesCI(a, b) == 0;
}

bool FolderTreeView::endsWithInfo(const StringRef& name) {
    VX_FRAME();
    // The suffix has five units, so a shorter name would make the start below wrap around. ".info"
    // alone is long enough and counts.
    if (!name || name->unitCount() <= 4) return false;
    static constexpr char suffix[] = ".info";
    uint32_t start = name->unitCount() - 5;
    // Only the name is folded, as the suffix is in lower case already. For "Disk.INFO", nine units
    // long, the start is 4 and the units from there fold to ".info".
    for (uint32_t i = 0; i < 5; i++)
        if (foldUnit(name->unitAt(start + i)) != static_cast<uint16_t>(suffix[i])) return false;
    return true;
}

// Compares the text, not the references: after a refresh the paths are new strings that merely
// read the same as the collected ones.
bool FolderTreeView::containsString(const Ref<StringList>& list, const StringRef& value) {
    if (!list || !value) return false;
    for (const StringRef& item : *list)
        if (item && item->equals(value.get())) return true;
    return false;
}

}  // namespace RiDir
