#include "ide/editing/OpenFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/editing/EditorTabs.h"
#include "ide/editing/FileEditors.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/SavePlace.h"
#include "ide/editing/Saving.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/editing/UntitledCounter.h"
#include "ide/editing/MarkdownTabs.h"
#include "ide/search/FindCallbacks.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::TextEditor;

namespace {

void reportOpenFailure(const Ref<String>& path, const Ref<String>& reason) {
    Program::showAlert(String::concat({VX_STR("Could not open ").get(), path.get(), VX_STR(": ").get(), reason.get()}));
}

// Opens the file's tab and, when that fails, tells the user; the caller keeps working.
template <class Body>
void openReporting(const Ref<String>& path, Body&& body) {
    try {
        body();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        reportOpenFailure(path, e.message());
    }
}

Ref<String> titleOf(const Ref<String>& path) { return Vx::IO::File(path).getName(); }

// The one road from a path to its tab, whichever view asks (the file tree, the Search and Git
// side bars, a search hit): openFile, which refuses what opens as no text, then the tab.
void openChecked(StartupContext* c, const Ref<String>& path) {
    OpenFiles::openFile(c, path, OpenFiles::Missing::Fail);
    c->tabBar->openTab(path, titleOf(path));
}

}  // namespace

bool Program::isBinaryFile(const StringRef& path) {
    VX_FRAME();
    // Only a regular file is looked into: anything else is never opened (a device may act on
    // it), and what was opened (without waiting) is what is asked, so a named pipe swapped in
    // after the look at the name does not block the open.
    Vx::IO::ConfinedFolder::Descriptor file;
    int error = Vx::IO::ConfinedFolder::openFileAnywhere(String::orEmpty(path)->toStdString(), file);
    if (error == ENOENT || error == ENOTDIR || error == EISDIR || error == EINVAL) return false;
    if (error != 0)
        VX_FAIL(String::concat({VX_STR("Failed to open file '").get(), String::orEmpty(path).get(), VX_STR("' (mode rb): ").get(),
                                String::fromUtf8(std::strerror(error)).get()}));
    return TextFileFormat::looksBinary(file.get(), binaryProbeBytes);
}

void OpenFiles::install(StartupContext* c) {
    VX_FRAME();
    if (!c->untitledCounter) c->untitledCounter = Vx::make<UntitledCounter>();
    c->openPathAction = [c](const Ref<String>& path) { return openPath(c, path); };
    c->openTabAction = [c](const Ref<String>& path) { return openTab(c, path); };
    c->newUntitledAction = [c](const Ref<String>& suffix) { return newUntitled(c, suffix); };
    c->workspaceOpenTest = [c]() { return !EditorTabs::workspaceFolder(c)->isEmpty(); };
    if (Program::folderTree) Program::folderTree->onOpenFile = c->openPathAction;
}

bool OpenFiles::openFile(StartupContext* c, const StringRef& path, Missing missing) {
    VX_FRAME();
    if (c->editorsByTab->containsKey(path) || EditorTabs::isFileEditorTab(c, path)) return true;
    if (FileEditors::openIn(c, path)) return true;

    Ref<String> text = String::empty();
    Ref<TextFileFormat> format;
    if (missing == Missing::OpenEmpty && !Vx::IO::File(path).exists()) {
        format = Vx::make<TextFileFormat>();
        // Where its first save will make it.
        format->realPath = SavePlace::of(path).realPath;
    } else {
        // A file opens as text unless the text check refuses it, with the reason: larger than
        // a tab holds, or binary (a NUL byte near its start).
        format = TextFileFormat::read(path, text, TextFileFormat::Binary::Refuse);
    }

    Ref<Settings> settings = EditorTabs::settingsOf(c);
    bool highlight = !settings || settings->syntaxHighlightingEnabled;
    Ref<TextEditor> editor = highlight ? Program::makeEditorFor(path) : Program::makeEditor();
    // The text goes in before the callbacks, so opening leaves the tab unmarked.
    editor->setText(text);
    editor->contentChangedHandler = Saving::dirtyCallback(c, path);
    editor->cursorChangedHandler = Saving::cursorCallback(c);
    // The find bar's holder is read at each key: the main window fills it after this.
    editor->ctrlFHandler = [c]() { return c->findCallbacks ? c->findCallbacks->openFindBar() : false; };
    editor->ctrlGHandler = [c]() { return c->findCallbacks ? c->findCallbacks->findNextMatch() : false; };
    editor->ctrlSHandler = [c]() { return Saving::save(c); };
    MarkdownTabs::wireEditor(c, path, editor);
    // A file whose highlighter gave up says so beside its name.
    if (Ref<HighlightedTextEditor> highlighted = Vx::refCast<HighlightedTextEditor>(editor))
        highlighted->highlightingStoppedHandler = [c]() { EditorTabs::refreshFooter(c); };

    c->editorsByTab->set(path, editor);
    c->textFormatsByTab->set(path, format);
    if (!MarkdownTabs::openPage(c, path, editor)) c->pagesByTab->set(path, Program::buildEditor(editor));
    return true;
}

bool OpenFiles::openPath(StartupContext* c, const StringRef& path) {
    VX_FRAME();
    if (Vx::Lang::String::isNullOrEmpty(path)) return true;
    openReporting(path, [&] {
        Vx::IO::File file(path);
        if (!file.exists() || file.isDirectory()) return;
        openChecked(c, path);
    });
    return true;
}

bool OpenFiles::openTab(StartupContext* c, const StringRef& path) {
    VX_FRAME();
    if (Vx::Lang::String::isNullOrEmpty(path)) return true;
    openReporting(path, [&] { openChecked(c, path); });
    return true;
}

bool OpenFiles::newUntitled(StartupContext* c, const StringRef& suffix) {
    VX_FRAME();
    if (Vx::Lang::String::isNullOrEmpty(suffix)) return true;
    Ref<String> name = c->untitledCounter->nextName(suffix);
    Ref<String> folder = EditorTabs::workspaceFolder(c);
    Ref<String> path = folder->isEmpty() ? name : FolderTreeView::childPath(folder, name);
    openReporting(path, [&] {
        openFile(c, path, Missing::OpenEmpty);
        c->tabBar->openTab(path, name);
        EditorTabs::layoutAndRepaint(c);
    });
    return true;
}

}  // namespace RiDir
