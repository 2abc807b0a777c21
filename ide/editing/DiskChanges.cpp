#include "ide/editing/DiskChanges.h"

#include <vector>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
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
    // A file that is gone is the file tree's and the save's business: the tab keeps its text.
    if (format->compareWithDisk(id) == TextFileFormat::DiskChange::Changed) reloadTab(c, id);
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
        if (c->tabBar) c->tabBar->setDirty(id, true);
        Program::showAlert(String::concat(
            {VX_STR("Could not read ").get(), id.get(), VX_STR(" again: ").get(), e.message().get()}));
        return false;
    }
    c->textFormatsByTab->set(id, format);
    editor->replaceText(text);
    // A preview follows typing only at a pause of the focused editor; the editor of a tab that
    // shows just its preview never has the focus, so the preview is told here.
    if (Ref<MarkdownView> view = MarkdownTabs::viewOf(c, id)) view->renderSource(editor->getText());
    // The editor now holds what the file holds; the edit above marked the tab like any other.
    if (c->tabBar) c->tabBar->setDirty(id, false);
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
