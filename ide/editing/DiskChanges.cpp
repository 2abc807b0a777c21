#include "ide/editing/DiskChanges.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/FileStamp.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/IdeTasks.h"
#include "ide/editing/EditorTabs.h"
#include "ide/editing/MarkdownTabs.h"
#include "ide/editing/SavePlace.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/markdown/MarkdownView.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

using Reread = TextFileFormat::Reread;

// What a look read, for the main thread to take in: the format of the file now and its text (or
// what it added), or why it could not be read.
struct LookResult {
    Ref<TextFileFormat> format;
    Ref<String> text;
    Reread found = Reread::Whole;
    Ref<String> failure;
};

// Reads the file of the tab id against the version `basis` holds; on any thread.
LookResult lookAt(const Ref<String>& id, const Ref<TextFileFormat>& basis) {
    VX_FRAME();
    LookResult result;
    try {
        result.format = basis->rereadAgainst(id, result.text, result.found);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        result.failure = e.message();
    }
    return result;
}

// The tab keeps its text, which is on disk nowhere now, and says why.
void refuseReload(StartupContext* c, const Ref<String>& id, const Ref<String>& reason) {
    VX_FRAME();
    if (c->tabBar) c->tabBar->setDirty(id, true);
    Program::showAlert(String::concat({VX_STR("Could not read ").get(), id.get(), VX_STR(" again: ").get(), reason.get()}));
}

// The tab's editor shows what was read, which is what its file holds: the tab is unmarked.
void showRead(StartupContext* c, const Ref<String>& id, Vx::Uix::TextEditor& editor, const Ref<TextFileFormat>& format,
              const Ref<String>& text, Reread found) {
    VX_FRAME();
    c->textFormatsByTab->set(id, format);
    if (found == Reread::Same) return;
    if (found == Reread::Appended)
        editor.appendText(text);
    else
        editor.replaceText(text);
    // A preview follows typing only at a pause of the focused editor; the editor of a tab that
    // shows just its preview never has the focus, so the preview is told here.
    if (Ref<MarkdownView> view = MarkdownTabs::viewOf(c, id)) view->renderSource(editor.getText());
    // The edit above marked the tab like any other.
    if (c->tabBar) c->tabBar->setDirty(id, false);
}

// Takes in a look begun for the tab while it held the version `basis` is a copy of (`held`):
// only while the tab is still open, unmarked and holding that very version.
void takeIn(StartupContext* c, const Ref<String>& id, const Ref<TextFileFormat>& held, const Ref<TextFileFormat>& basis,
            const LookResult& result) {
    VX_FRAME();
    if (!c->tabBar || c->tabBar->indexOf(id) < 0 || c->tabBar->isDirty(id) || !c->textFormatsByTab ||
        !c->textFormatsByTab->containsKey(id) || c->textFormatsByTab->get(id) != held)
        return;
    if (held->stamp != basis->stamp || held->contentHash != basis->contentHash) return;
    Ref<Vx::Uix::TextEditor> editor = EditorTabs::editorOf(c, id);
    if (!editor) return;
    if (result.failure) return refuseReload(c, id, result.failure);
    showRead(c, id, *editor, result.format, result.text, result.found);
}

}  // namespace

void Program::noteFileWritten(const StringRef& path) {
    VX_FRAME();
    if (fileWrittenAction && !String::isNullOrEmpty(path)) fileWrittenAction(path);
}

void DiskChanges::checkOpenTabs(StartupContext* c) {
    VX_FRAME();
    if (!c->tabBar) return;
    // The ids first: a failed reload opens an alert, and nothing may change the list walked.
    std::vector<Ref<String>> ids;
    for (const auto& tab : *c->tabBar->tabs)
        if (!tab->dirty) ids.push_back(tab->id);
    for (const Ref<String>& id : ids) checkTab(c, id);
}

void DiskChanges::checkTab(StartupContext* c, const StringRef& id) {
    VX_FRAME();
    if (!c->tabBar || c->tabBar->indexOf(id) < 0 || c->tabBar->isDirty(id)) return;
    if (!EditorTabs::editorOf(c, id) || !c->textFormatsByTab || !c->textFormatsByTab->containsKey(id)) return;
    Ref<TextFileFormat> format = c->textFormatsByTab->get(id);
    if (format->lookPending) return;
    // A link put in the file's place since the tab read it would show whatever it names (a file
    // outside the workspace, a key) in the tab, and from there in what the chat sends along: the
    // tab keeps its text, and the save asks where it would go (Saving).
    SavePlace::Target target = SavePlace::of(id);
    if (SavePlace::isDangling(target) ||
        SavePlace::leadsAway(target, format->realPath, SavePlace::realFolder(EditorTabs::workspaceFolder(c)))) {
        Ref<String> place = target.realPath ? target.realPath : String::empty();
        if (format->unreadLinkTarget && format->unreadLinkTarget->equals(place.get())) return;
        format->unreadLinkTarget = place;
        Program::showAlert(String::concat(
            {VX_STR("'").get(), Vx::IO::File(id).getName().get(), VX_STR("' was replaced by a link").get(),
             place->isEmpty() ? VX_STR(" that leads nowhere").get() : VX_STR(" to ").get(), place.get(),
             VX_STR(": the tab keeps its text and does not read what the link names.").get()}));
        return;
    }
    format->unreadLinkTarget = nullptr;
    if (!format->onDisk || !format->stamp) return;
    // The stamp tells first; the bytes are read only when it moved or is too fresh to vouch for
    // them. A file that is gone is the file tree's and the save's business, and what is no
    // regular file now (a folder, a named pipe in its place) holds no other version of the
    // text, and is never opened: the tab keeps its text, and a save says why it cannot write.
    Ref<Vx::IO::FileStamp> now = Vx::IO::FileStamp::of(id);
    if (!now->exists || !now->regularFile) return;
    if (now->sameVersionAs(*format->stamp) && !format->stamp->mayMissWrites()) return;
    Ref<TextFileFormat> basis = format->copy();
    if (std::max(now->size, format->census.bytes) <= lookInPlaceBytes) return takeIn(c, id, format, basis, lookAt(id, basis));
    // A large file is read off the main thread, and taken in on it. Everything the worker reads
    // is its own copy; the tab's records go there and back without being touched.
    format->lookPending = true;
    using Vx::Threading::TaskScheduler;
    Ref<StartupContext> context(c);
    TaskScheduler::schedule(IdeTasks::DISK_LOOKS, [context, id, format, basis]() mutable {
        LookResult result = lookAt(id, basis);
        TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                [context = std::move(context), id = std::move(id), format = std::move(format),
                                 basis = std::move(basis), result = std::move(result)]() {
                                    format->lookPending = false;
                                    takeIn(context.get(), id, format, basis, result);
                                });
    });
}

bool DiskChanges::reloadTab(StartupContext* c, const StringRef& id) {
    VX_FRAME();
    Ref<Vx::Uix::TextEditor> editor = EditorTabs::editorOf(c, id);
    if (!editor) return false;
    Ref<String> text = String::empty();
    Ref<TextFileFormat> old = c->textFormatsByTab && c->textFormatsByTab->containsKey(id) ? c->textFormatsByTab->get(id)
                                                                                         : nullptr;
    Ref<TextFileFormat> format;
    try {
        // Read again, the tab still saves where its file was: a link put in the file's place
        // does not carry the tab's saves along.
        format = old ? old->reread(id, text) : TextFileFormat::read(id, text, TextFileFormat::Binary::Refuse);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        refuseReload(c, id, e.message());
        return false;
    }
    showRead(c, id, *editor, format, text, Reread::Whole);
    return true;
}

void DiskChanges::adoptDiskVersion(StartupContext* c, const StringRef& id) {
    VX_FRAME();
    Ref<Vx::Uix::TextEditor> editor = EditorTabs::editorOf(c, id);
    if (!editor || !c->textFormatsByTab) return;
    Ref<TextFileFormat> old = c->textFormatsByTab->containsKey(id) ? c->textFormatsByTab->get(id) : nullptr;
    Ref<String> text = String::empty();
    Ref<TextFileFormat> format;
    try {
        format = old ? old->reread(id, text) : TextFileFormat::read(id, text, TextFileFormat::Binary::Refuse);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return;
    }
    Ref<String> shown = editor->getText();
    if (shown && shown->equals(text.get())) c->textFormatsByTab->set(id, format);
}

}  // namespace RiDir
