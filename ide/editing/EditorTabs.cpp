/*
 * Keeps the per-tab registries, the page on show, the status bar and the File menu in step with
 * the tab bar. The bar's callbacks lead in: activation puts the tab's page in the editor host,
 * closing drops its entries, and both end in activeTabChanged, which sets the menu items. Changes
 * in the file tree enter through retargetTabs and markDeleted, which give tabs new ids or mark
 * them. The shared state is the StartupContext, whose registries use the tab id as key.
 * buildEditorTabs connects it all and needs the tab bar in the context beforehand.
 */
#include "ide/editing/EditorTabs.h"

#include <vector>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/editing/DiskChanges.h"
#include "ide/editing/EditDispatch.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/MarkdownTabs.h"
#include "ide/editing/OpenFiles.h"
#include "ide/editing/SavePlace.h"
#include "ide/editing/Saving.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/editing/UnsavedWork.h"
#include "ide/forms/FileEditorTab.h"
#include "ide/program/MainLoop.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/WelcomeView.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::TextEditor;

namespace {

bool isWelcome(const Ref<String>& id) { return id && id->equals(Program::welcomeTabId.get()); }

// Whether the item's enabled flag had to change to become `enabled`.
bool setEnabled(const Ref<Vx::Uix::MenuItem>& item, bool enabled) {
    // A missing item counts as unchanged, so a menu without it never causes the strip to be
    // installed again.
    if (!item || item->enabled == enabled) return false;
    item->enabled = enabled;
    return true;
}

}  // namespace

// The bar leaves here with its colours and growth but without callbacks; EditorTabs::install sets
// those once the context holds the bar.
Ref<Vx::Uix::TabBar> Program::buildTabBar() {
    VX_FRAME();
    auto bar = Vx::make<Vx::Uix::TabBar>();
    bar->backgroundPen = Pens::resolvePen(AppPen::statusBg);
    bar->activeBackgroundPen = Pens::resolvePen(AppPen::editorBg);
    bar->inactiveBackgroundPen = Pens::resolvePen(AppPen::statusBg);
    bar->hoverBackgroundPen = Pens::resolvePen(AppPen::selection);
    bar->activeIndicatorPen = Pens::resolvePen(AppPen::accent);
    bar->textPen = Pens::resolvePen(AppPen::text);
    bar->closePen = Pens::resolvePen(AppPen::textBright);
    bar->separatorPen = Pens::resolvePen(AppPen::border);
    bar->arrowPen = Pens::resolvePen(AppPen::textBright);
    bar->arrowDisabledPen = Pens::resolvePen(AppPen::muted);
    bar->arrowSeparatorPen = Pens::resolvePen(AppPen::muted);
    bar->arrowHoverPen = Pens::resolvePen(AppPen::hoverBg);
    bar->growX = 1;
    bar->growY = 0;
    return bar;
}

// The four endings are compared as written, so "notes.md" and "NOTES.MD" match and "notes.Md" does
// not. The length test fits the shortest ending, which has three characters.
bool Program::isMarkdownFile(const StringRef& path) {
    if (!path || path->length() < 3) return false;
    for (const char* suffix : {".md", ".MD", ".markdown", ".MARKDOWN"})
        if (path->endsWith(String::fromUtf8(suffix))) return true;
    return false;
}

// EditorTabs::install comes first and makes the text-format registry, so the installs after it
// find it in the context.
void Program::buildEditorTabs(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();
    EditorTabs::install(c);
    OpenFiles::install(c);
    Saving::install(c);
    UnsavedWork::install(c);
    EditDispatch::install(c);
    // The tabs follow their files on disk. Both hooks hold the context by a counted
    // reference: they outlive any one call, and the context with them.
    fileWrittenAction = [context](const StringRef& path) { DiskChanges::checkTab(context.get(), path); };
    MainLoop::periodicLook = [context]() { DiskChanges::checkOpenTabs(context.get()); };
    MarkdownTabs::install(c);
}

void EditorTabs::install(StartupContext* c) {
    VX_FRAME();
    // A registry that is there already is kept, so a second call does not lose the formats of open
    // tabs.
    if (!c->textFormatsByTab) c->textFormatsByTab = Vx::make<StartupContext::ByTab<Ref<TextFileFormat>>>();
    if (!c->tabBar) return;
    // The closures take the context as a plain pointer because the context holds the bar and the
    // bar holds them; a counted reference would close a ring that never lets go.
    c->tabBar->onTabActivated = [c](const Ref<String>& id) { tabActivated(c, id); };
    c->tabBar->onTabClosed = [c](const Ref<String>& id) { tabClosed(c, id); };
}

Program::StringRef EditorTabs::activeId(StartupContext* c) {
    Ref<String> id = c->tabBar ? c->tabBar->getActiveId() : nullptr;
    // Never null, so callers can call isEmpty or equals on the answer directly, as tabClosed and
    // retargetTabs do.
    return id ? id : String::empty();
}

// The id from activeId can be passed in as it is: "" gives null, like the Welcome tab and an id
// without a registered editor.
Ref<TextEditor> EditorTabs::editorOf(StartupContext* c, const StringRef& id) {
    if (Vx::Lang::String::isNullOrEmpty(id) || isWelcome(id)) return nullptr;
    if (!c->editorsByTab || !c->editorsByTab->containsKey(id)) return nullptr;
    return c->editorsByTab->get(id);
}

// The cast gives null for no editor and for one of another class, and both then get the plain
// footer. The state is read at the time of the call, so a label already on show needs
// refreshFooter when highlighting stops.
Program::StringRef EditorTabs::footerOf(StartupContext* c, const StringRef& id) {
    Ref<String> footer = Program::formatFooterLeft(id);
    Ref<HighlightedTextEditor> editor = Vx::refCast<HighlightedTextEditor>(editorOf(c, id));
    if (!editor || !editor->highlightingStopped()) return footer;
    return footer + " - highlighting stopped: the script is too slow";
}

void EditorTabs::refreshFooter(StartupContext* c) {
    if (!c->fileLabel) return;
    c->fileLabel->text = footerOf(c, activeId(c));
    Program::refreshStatusBar(c->statusRow);
}

bool EditorTabs::isFileEditorTab(StartupContext* c, const StringRef& id) {
    return !Vx::Lang::String::isNullOrEmpty(id) && c->fileEditorTabsByTab && c->fileEditorTabsByTab->containsKey(id);
}

Ref<Settings> EditorTabs::settingsOf(StartupContext*) { return Settings::current; }

// No settings and settings without a folder both answer "", so callers need no null test.
Program::StringRef EditorTabs::workspaceFolder(StartupContext* c) {
    Ref<Settings> settings = settingsOf(c);
    if (!settings || !settings->workspaceFolder) return String::empty();
    return settings->workspaceFolder;
}

// The old page goes first, so a null page leaves the host empty. Nothing is laid out here: the
// caller must follow with layoutAndRepaint once its other changes are made.
void EditorTabs::showPage(StartupContext* c, const Ref<Vx::Uix::View>& page) {
    VX_FRAME();
    if (!c->editorArea) return;
    c->editorArea->removeChildren();
    if (page) {
        // The host shows one page at a time, and it fills the host.
        if (page->growY == 0) page->growY = 1;
        c->editorArea->addChild(page);
    }
}

void EditorTabs::layoutAndRepaint(StartupContext* c) {
    if (!c->mainWindow) return;
    // The layout comes first, so the repaint works with the new sizes.
    c->mainWindow->layout();
    c->mainWindow->requestFullRepaint();
}

// There are three ways through: the Welcome page, a tab with a registered page, and any other id.
// The first two share the footer, layout and menu work at the end.
bool EditorTabs::tabActivated(StartupContext* c, const StringRef& id) {
    VX_FRAME();
    if (isWelcome(id)) {
        // The cursor label keeps what it showed: there is no cursor on the Welcome page.
        showPage(c, c->welcomeView);
        if (Ref<WelcomeView> welcome = Vx::refCast<WelcomeView>(c->welcomeView)) welcome->rebuild();
    } else if (!Vx::Lang::String::isNullOrEmpty(id) && c->pagesByTab && c->pagesByTab->containsKey(id)) {
        showPage(c, c->pagesByTab->get(id));
        // A tab shown again shows its file as it is now.
        DiskChanges::checkTab(c, id);
        // Looked up after the disk check, so the cursor position in the label is the one that
        // holds after it.
        Ref<TextEditor> editor = editorOf(c, id);
        if (!editor) {
            // A diff or a file-editor tab has no text cursor. The label is cleared, and the
            // keyboard focus is left where it was.
            Program::clearLnCol(c->lnColLabel);
        } else {
            if (c->lnColLabel)
                c->lnColLabel->text = Program::formatLnCol(editor->getCursorLine(), editor->getCursorCol());
            // A markdown tab showing only its preview keeps its source out of the keys.
            if (c->mainWindow && editor->getViewContext()) c->mainWindow->setKeyboardFocus(editor.get());
        }
    } else {
        // An empty id or one without a page changes nothing: the page on show, the footer and the
        // menu stay as they are.
        return true;
    }
    if (c->fileLabel) c->fileLabel->text = footerOf(c, id);
    Program::refreshStatusBar(c->statusRow);
    layoutAndRepaint(c);
    Program::refreshChatContextLabel();
    // This asks the bar for the active id instead of taking the one passed in, so the bar must
    // have made the tab active before it calls back.
    activeTabChanged(c);
    return true;
}

// The order matters: the focus is released while the registries can still find the tab's views,
// then the entries go, and the screen and the menu follow last.
bool EditorTabs::tabClosed(StartupContext* c, const StringRef& argument) {
    VX_FRAME();
    // The id may be a field of the closed tab; keep the text while the registries let go.
    Ref<String> id = argument;
    if (id) {
        // The window keeps the focused view; a closed tab's editor must not stay focused (it
        // would take the keys and keep its whole document alive).
        if (c->editorsByTab && c->mainWindow && c->editorsByTab->containsKey(id))
            c->mainWindow->clearKeyboardFocus(c->editorsByTab->get(id).get());
        // The same for a view inside any other page (a diff view).
        if (c->pagesByTab && c->mainWindow && c->pagesByTab->containsKey(id)) {
            Vx::Uix::View* page = c->pagesByTab->get(id).get();
            Vx::Uix::View* focused = c->mainWindow->getKeyboardFocus().get();
            // Walks from the focused view up through its parents. Meeting the page on the way
            // means that the focus lies inside the closing tab; with no focused view the loop does
            // not run.
            for (Vx::Uix::View* v = focused; v; v = v->parentView)
                if (v == page) {
                    c->mainWindow->clearKeyboardFocus(focused);
                    break;
                }
        }
        // These are the same six registries that retargetTabs moves. A new per-tab registry needs
        // a line in both places, or a closed tab's entry stays behind.
        if (c->editorsByTab) c->editorsByTab->remove(id);
        if (c->pagesByTab) c->pagesByTab->remove(id);
        if (c->markdownViewsByTab) c->markdownViewsByTab->remove(id);
        if (c->markdownModesByTab) c->markdownModesByTab->remove(id);
        if (c->fileEditorTabsByTab) c->fileEditorTabsByTab->remove(id);
        if (c->textFormatsByTab) c->textFormatsByTab->remove(id);
    }
    // An empty active id means that no tab is active, so the host is emptied and the footer
    // cleared. With a tab still active no page is put up here, since that is the work of
    // tabActivated; only the layout and the repaint of bar and host follow.
    if (activeId(c)->isEmpty()) {
        showPage(c, nullptr);
        if (c->fileLabel) c->fileLabel->text = String::empty();
        Program::refreshStatusBar(c->statusRow);
        layoutAndRepaint(c);
    } else if (c->mainWindow) {
        c->mainWindow->layout();
        if (c->tabBar) c->tabBar->requestRepaintTree();
        if (c->editorArea) c->editorArea->requestRepaintTree();
    }
    activeTabChanged(c);
    // What the tab held is freed by the end of this pass; hand it back to the system after it.
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                           []() { Vx::Lang::Runtime::releaseFreedMemory(); });
    return true;
}

// Null on either side answers false, so a tab without an id is never taken for one below a path.
bool EditorTabs::isAtOrBelow(const StringRef& id, const StringRef& path) {
    return id && path && Vx::IO::File::isWithin(id->view(), path->view());
}

namespace {

// Moves the entry of one per-tab registry from one id to another.
template <class Map>
void moveEntry(const Ref<Map>& map, const Ref<String>& from, const Ref<String>& to) {
    if (!map || !map->containsKey(from)) return;
    // The local variable keeps the value alive between its removal and its return under the new
    // id.
    auto value = map->get(from);
    map->remove(from);
    map->set(to, value);
}

// This text is itself the mark of a deleted file: retargetTabs and forgetDeletedMark recognise the
// state by comparing a title with it. "/w/a.cpp" gives "a.cpp (deleted)".
Ref<String> deletedTitle(const Ref<String>& id) {
    return Vx::IO::File(id).getName() + " (deleted)";
}

}  // namespace

void EditorTabs::retargetTabs(StartupContext* c, const StringRef& oldPath, const StringRef& newPath) {
    VX_FRAME();
    if (!c->tabBar || Vx::Lang::String::isNullOrEmpty(oldPath) || Vx::Lang::String::isNullOrEmpty(newPath)) return;
    // The ids first: renaming changes the list being walked.
    std::vector<Ref<String>> moving;
    for (const auto& tab : *c->tabBar->tabs)
        if (isAtOrBelow(tab->id, oldPath)) moving.push_back(tab->id);
    bool activeMoved = false;
    for (const Ref<String>& from : moving) {
        // The part after the old path is kept. With oldPath "/w/src" and newPath "/w/lib", the tab
        // "/w/src/a.cpp" loses its first 6 characters, leaving "/a.cpp", and becomes
        // "/w/lib/a.cpp". For the tab of oldPath itself nothing is left over, and the id is
        // newPath.
        Ref<String> to = newPath + from->substringToEnd(static_cast<uint32_t>(oldPath->length()));
        // Going on would put this tab's entries over those of the tab already open under the new
        // id.
        if (c->tabBar->indexOf(to) >= 0) continue;
        Ref<Vx::Uix::TabView> tab = c->tabBar->findTab(from);
        // Asked before the rename, while the title still belongs to the old name, so that the mark
        // can be put on the new name too.
        bool deleted = tab && tab->title && tab->title->equals(deletedTitle(from).get());
        moveEntry(c->editorsByTab, from, to);
        moveEntry(c->pagesByTab, from, to);
        moveEntry(c->markdownViewsByTab, from, to);
        moveEntry(c->markdownModesByTab, from, to);
        moveEntry(c->fileEditorTabsByTab, from, to);
        moveEntry(c->textFormatsByTab, from, to);
        // The file was moved in the tree: its new place is the one the tab saves to.
        if (c->textFormatsByTab && c->textFormatsByTab->containsKey(to))
            c->textFormatsByTab->get(to)->realPath = SavePlace::of(to).realPath;
        // The unsaved mark follows the new id from now on.
        if (Ref<TextEditor> editor = editorOf(c, to)) {
            // The callbacks were made for the old id, so they are made again for the new one.
            editor->contentChangedHandler = Saving::dirtyCallback(c, to);
            MarkdownTabs::wireEditor(c, to, editor);
        }
        // This too must come before renameTab, after which the bar no longer answers with the old
        // id.
        activeMoved |= activeId(c)->equals(from.get());
        c->tabBar->renameTab(from, to, deleted ? deletedTitle(to) : Vx::IO::File(to).getName());
    }
    // The footer is made from the active tab's id, so it needs new text only when that id moved.
    if (activeMoved && c->fileLabel) {
        c->fileLabel->text = footerOf(c, activeId(c));
        Program::refreshStatusBar(c->statusRow);
        Program::refreshChatContextLabel();
    }
    if (!moving.empty() && c->mainWindow) {
        c->mainWindow->layout();
        c->tabBar->requestRepaintTree();
    }
}

// Tabs without an editor are passed over, so diffs, the Welcome tab and file-editor tabs get no
// mark.
void EditorTabs::markDeleted(StartupContext* c, const StringRef& path) {
    VX_FRAME();
    if (!c->tabBar) return;
    bool marked = false;
    for (const auto& tab : *c->tabBar->tabs) {
        Ref<String> id = tab->id;
        if (!isAtOrBelow(id, path) || !editorOf(c, id)) continue;
        Vx::IO::File file(id);
        // A link that is still there counts as present even when its target is gone, so its tab is
        // not marked.
        if (file.exists() || file.isSymbolicLink()) continue;
        // The id is renamed to itself, so just the title changes and the registries need no move.
        c->tabBar->renameTab(id, id, deletedTitle(id));
        // What the tab holds is on disk nowhere now.
        c->tabBar->setDirty(id, true);
        marked = true;
    }
    if (marked && c->mainWindow) {
        c->mainWindow->layout();
        c->tabBar->requestRepaintTree();
    }
}

// Acts only on a title that is exactly the deleted one. The unsaved mark is not touched here.
void EditorTabs::forgetDeletedMark(StartupContext* c, const StringRef& id) {
    VX_FRAME();
    Ref<Vx::Uix::TabView> tab = c->tabBar ? c->tabBar->findTab(id) : nullptr;
    if (!tab || !tab->title || !tab->title->equals(deletedTitle(id).get())) return;
    c->tabBar->renameTab(id, id, Vx::IO::File(id).getName());
    if (c->mainWindow) c->mainWindow->layout();
}

bool EditorTabs::activeTabChanged(StartupContext* c) {
    VX_FRAME();
    Ref<String> id = activeId(c);
    bool textTab = editorOf(c, id) != nullptr;
    bool fileEditorTab = isFileEditorTab(c, id);
    // The path alone is not enough: a markdown file shown without a text editor leaves the three
    // markdown items off.
    bool markdown = textTab && Program::isMarkdownFile(id);
    bool changed = false;
    // The |= makes all five calls run. Joined with ||, the first change would skip the rest and
    // leave their items in the state of the previous tab. Going from one markdown text tab to
    // another changes nothing, so the strip is not installed again.
    changed |= setEnabled(c->saveItem, textTab || fileEditorTab);
    changed |= setEnabled(c->saveAsItem, fileEditorTab);
    changed |= setEnabled(c->markdownEditItem, markdown);
    changed |= setEnabled(c->markdownPreviewItem, markdown);
    changed |= setEnabled(c->markdownSplitItem, markdown);
    if (changed && c->mainWindow && c->menuStrip) Program::deferSetMenuStrip(c->mainWindow, c->menuStrip);
    return true;
}

}  // namespace RiDir
