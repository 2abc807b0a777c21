// The closures of the editor tabs that Program::main hands to the tab bar, the file tree, the
// Welcome page and the menus: activating and closing tabs, opening files and workspaces,
// saving, the markdown view modes, untitled tabs and the Edit menu's target.
//
// They capture the start-up context by a plain pointer: the context owns them and lives for
// the whole run, so a counted capture would only make a cycle.
#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "ide/ai/ChatGptView.h"
#include "ide/cli/ExtensionsMenuRebuildHook.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/forms/FileEditorTab.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/RecentFolders.h"
#include "ide/workspace/UntitledCounter.h"
#include "ide/workspace/WelcomeView.h"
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

// The markdown view modes a tab records.
constexpr int32_t markdownEdit = 0;
constexpr int32_t markdownPreview = 1;
constexpr int32_t markdownSplit = 2;

bool isEmptyText(const Ref<String>& text) { return !text || text->isEmpty(); }

Ref<String> activeId(StartupContext* c) {
    Ref<String> id = c->tabBar ? c->tabBar->getActiveId() : nullptr;
    return id ? id : String::empty();
}

Ref<TextEditor> editorOf(StartupContext* c, const Ref<String>& id) {
    if (isEmptyText(id) || id->equals(Program::welcomeTabId.get())) return nullptr;
    if (!c->editorsByTab || !c->editorsByTab->containsKey(id)) return nullptr;
    return c->editorsByTab->get(id);
}

bool hasFileEditor(StartupContext* c, const Ref<String>& id) {
    return !isEmptyText(id) && c->fileEditorTabsByTab && c->fileEditorTabsByTab->containsKey(id) &&
           c->fileEditorTabsByTab->get(id);
}

bool setEnabled(const Ref<Vx::Uix::MenuItem>& item, bool enabled) {
    if (!item || item->enabled == enabled) return false;
    item->enabled = enabled;
    return true;
}

Ref<String> workspaceFolder(StartupContext* c) {
    Ref<Settings> settings = c->settings ? c->settings : Program::settings;
    if (!settings || !settings->workspaceFolder) return String::empty();
    return settings->workspaceFolder;
}

void layoutWindow(StartupContext* c) {
    if (!c->mainWindow) return;
    c->mainWindow->layout();
    c->mainWindow->requestRepaint();
}

void showPage(StartupContext* c, const Ref<Vx::Uix::View>& page) {
    if (!c->editorArea) return;
    c->editorArea->removeChildren();
    if (page) {
        page->growX = 1;
        page->growY = 1;
        c->editorArea->addChild(page);
    }
    layoutWindow(c);
}

// The File items follow the active tab; the strip is installed again only when a flag changed.
void applyFileStates(StartupContext* c) {
    Ref<String> id = activeId(c);
    bool textTab = editorOf(c, id) != nullptr;
    bool fileEditorTab = hasFileEditor(c, id);
    bool markdown = textTab && Program::isMarkdownFile(id);
    bool changed = false;
    changed |= setEnabled(c->saveItem, textTab || fileEditorTab);
    changed |= setEnabled(c->saveAsItem, fileEditorTab);
    changed |= setEnabled(c->markdownEditItem, markdown);
    changed |= setEnabled(c->markdownPreviewItem, markdown);
    changed |= setEnabled(c->markdownSplitItem, markdown);
    if (changed && c->mainWindow && c->menuStrip) Program::deferSetMenuStrip(c->mainWindow, c->menuStrip);
}

void onActiveTabChanged(StartupContext* c) {
    VX_FRAME();
    applyFileStates(c);
    Ref<String> id = activeId(c);
    if (c->fileLabel) c->fileLabel->text = Program::formatFooterLeft(id);
    if (c->lnColLabel) {
        Ref<TextEditor> editor = editorOf(c, id);
        // The Welcome page leaves the cursor label as it was: at start-up it shows the first
        // position until a file's editor is activated.
        bool welcome = id && id->equals(Program::welcomeTabId.get());
        if (editor)
            c->lnColLabel->text = Program::formatLnCol(editor->getCursorLine(), editor->getCursorCol());
        else if (!welcome)
            Program::clearLnCol(c->lnColLabel);
    }
    Program::refreshStatusBar(c->statusRow);
    Program::refreshChatContextLabel();
}

Ref<TextEditor> makeEditor(StartupContext* c, const Ref<String>& id, const Ref<String>& text) {
    auto editor = Vx::make<TextEditor>();
    editor->setText(text);
    editor->cursorChangedHandler = [c](int32_t line, int32_t column) {
        if (!c->lnColLabel) return;
        c->lnColLabel->text = Program::formatLnCol(line, column);
        Program::refreshStatusBar(c->statusRow);
    };
    Ref<String> key = id;
    editor->contentChangedHandler = [c, key]() {
        if (c->tabBar) c->tabBar->setDirty(key, true);
    };
    c->editorsByTab->set(id, editor);
    c->pagesByTab->set(id, editor);
    return editor;
}

Ref<Vx::Uix::View> markdownPage(const Ref<TextEditor>& editor, int32_t mode) {
    if (mode == markdownEdit) return editor;
    // The renderer is not part of this build: say so above the source rather than show an
    // empty preview.
    auto page = Vx::make<Vx::Uix::VStack>(0.0);
    auto notice = Vx::make<Vx::Uix::Label>(VX_STR("Markdown preview is not available in this build."));
    notice->backgroundPen = Pens::resolvePen(AppPen::statusBg);
    notice->textPen = Pens::resolvePen(AppPen::muted);
    page->addChild(notice);
    editor->growX = 1;
    editor->growY = 1;
    page->addChild(editor);
    return page;
}

bool showMarkdownMode(StartupContext* c, int32_t mode) {
    VX_FRAME();
    Ref<String> id = activeId(c);
    Ref<TextEditor> editor = editorOf(c, id);
    if (!editor || !Program::isMarkdownFile(id)) return true;
    c->markdownModesByTab->set(id, mode);
    Ref<Vx::Uix::View> page = markdownPage(editor, mode);
    c->pagesByTab->set(id, page);
    showPage(c, page);
    return true;
}

}  // namespace

void Program::buildEditorWiring(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();

    if (c->tabBar) {
        c->tabBar->onTabActivated = [c](const Ref<String>& id) {
            if (id && id->equals(welcomeTabId.get()))
                showPage(c, c->welcomeView);
            else if (c->pagesByTab && id && c->pagesByTab->containsKey(id))
                showPage(c, c->pagesByTab->get(id));
            else
                showPage(c, nullptr);
            onActiveTabChanged(c);
        };
        c->tabBar->onTabClosed = [c](const Ref<String>& id) {
            if (id) {
                c->editorsByTab->remove(id);
                c->pagesByTab->remove(id);
                c->markdownViewsByTab->remove(id);
                c->markdownModesByTab->remove(id);
                c->fileEditorTabsByTab->remove(id);
            }
            if (c->tabBar->tabs->isEmpty()) {
                if (c->fileLabel) c->fileLabel->text = String::empty();
                Program::refreshStatusBar(c->statusRow);
                showPage(c, nullptr);
            }
            onActiveTabChanged(c);
        };
    }

    c->openPathAction = [c](const Ref<String>& path) {
        VX_FRAME();
        if (isEmptyText(path)) return true;
        if (!c->editorsByTab->containsKey(path)) makeEditor(c, path, Vx::IO::readFromFile(path));
        Ref<String> name = Vx::IO::File(path).getName();
        c->tabBar->openTab(path, isEmptyText(name) ? path : name);
        return true;
    };

    c->openWorkspaceAction = [c](const Ref<String>& path) {
        VX_FRAME();
        if (isEmptyText(path)) return;
        c->recentFolders->add(path);
        c->recentFolders->save();
        if (WelcomeView* welcome = dynamic_cast<WelcomeView*>(c->welcomeView.get())) welcome->rebuild();
        Ref<Settings> settings = c->settings ? c->settings : Program::settings;
        if (settings) {
            settings->workspaceFolder = path;
            Program::settings = settings;
        }
        refreshSidebarTabs();
        refreshAiChatEnabled();
        if (Program::folderTree) {
            if (settings) {
                Program::folderTree->hideInfoFiles = settings->hideInfoFiles;
                Program::folderTree->hideGitFolders = settings->hideGitFolders;
                Program::folderTree->hideDovraFolders = settings->hideDovraFolders;
                Program::folderTree->gitRepoScanDepth = settings->gitRepoScanDepth;
            }
            Program::folderTree->setRoot(path);
        }
        if (c->workspaceMenus) c->workspaceMenus->workspaceRoot = path;
        ChatGptView::notifyWorkspaceChanged();
        if (c->workspaceMenus) c->workspaceMenus->load();
        Ref<StartupContext> keep(c);
        scheduleWorkspaceMenuRebuild(keep);
        ExtensionsMenuRebuildHook::run();
        if (c->mainWindow) {
            c->mainWindow->layout();
            c->mainWindow->requestFullRepaint();
        }
    };
    Program::openWorkspaceAction = c->openWorkspaceAction;
    if (WelcomeView* welcome = dynamic_cast<WelcomeView*>(c->welcomeView.get()))
        welcome->onOpenFolder = c->openWorkspaceAction;

    c->saveAction = [c]() {
        VX_FRAME();
        Ref<String> id = activeId(c);
        if (id->isEmpty() || id->equals(welcomeTabId.get())) return true;
        if (hasFileEditor(c, id)) {
            // Saving through an extension's own editor needs its script host.
            VX_FAIL("saving an extension file editor is not available in this build");
        }
        Ref<TextEditor> editor = editorOf(c, id);
        if (!editor) return true;
        Vx::IO::AtomicFileWriter::replaceContents(id, editor->getText());
        c->tabBar->setDirty(id, false);
        return true;
    };

    c->markdownEditAction = [c]() { return showMarkdownMode(c, markdownEdit); };
    c->markdownPreviewAction = [c]() { return showMarkdownMode(c, markdownPreview); };
    c->markdownSplitAction = [c]() { return showMarkdownMode(c, markdownSplit); };

    c->editTarget = [c]() -> Ref<Vx::Uix::View> {
        if (c->mainWindow) {
            const Ref<Vx::Uix::View>& focus = c->mainWindow->getKeyboardFocus();
            if (focus && (focus->canCopy() || focus->canCut() || focus->canPaste() || focus->canSelectAll() ||
                          focus->canToggleSelectMode()))
                return focus;
        }
        return editorOf(c, activeId(c));
    };

    c->untitledCounter = Vx::make<UntitledCounter>();
    c->newUntitledTabAction = [c]() {
        VX_FRAME();
        Ref<String> title = c->untitledCounter->nextTitle();
        makeEditor(c, title, String::empty());
        c->tabBar->openTab(title, title);
        return true;
    };
    c->workspaceOpenTest = [c]() { return !workspaceFolder(c)->isEmpty(); };
    c->workspaceFolderGetter = [c]() { return workspaceFolder(c); };
    c->reloadWorkspaceMenusAction = [c]() {
        VX_FRAME();
        if (!c->workspaceMenus) return;
        c->workspaceMenus->workspaceRoot = workspaceFolder(c);
        c->workspaceMenus->load();
        scheduleWorkspaceMenuRebuild(Ref<StartupContext>(c));
    };
    Program::reloadWorkspaceMenusAction = c->reloadWorkspaceMenusAction;

    if (Program::folderTree) Program::folderTree->onOpenFile = c->openPathAction;
}

}  // namespace RiDir
