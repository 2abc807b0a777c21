#include "ide/editing/Saving.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/editing/DiskChanges.h"
#include "ide/editing/EditorTabs.h"
#include "ide/editing/FileEditors.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

void tell(const Saving::Done& done, bool written) {
    if (done) done(written);
}

}  // namespace

void Saving::install(StartupContext* c) {
    c->saveAction = [c]() { return save(c); };
}

bool Saving::save(StartupContext* c) {
    VX_FRAME();
    saveTab(c, EditorTabs::activeId(c), nullptr);
    return true;
}

void Saving::saveTab(StartupContext* c, const StringRef& argument, Done done) {
    VX_FRAME();
    Ref<String> id = argument ? argument : String::empty();
    if (id->isEmpty() || id->equals(Program::welcomeTabId.get())) return tell(done, true);
    if (Program::isDiffTab(id)) return tell(done, Program::saveDiffTab(c, id));
    if (EditorTabs::isFileEditorTab(c, id)) return tell(done, FileEditors::saveIn(c, id));
    if (!EditorTabs::editorOf(c, id)) return tell(done, true);
    // A second Ctrl+S while the question about this save is open asks nothing more.
    if (questionOpen()) return tell(done, false);
    Ref<TextFileFormat> format = c->textFormatsByTab && c->textFormatsByTab->containsKey(id)
                                     ? c->textFormatsByTab->get(id)
                                     : nullptr;
    // A file that was there when it was read and is gone now was deleted on purpose, perhaps:
    // writing it again is the user's call.
    Vx::IO::File file(id);
    if (format && format->onDisk && !file.exists() && !file.isSymbolicLink()) {
        Ref<String> question = String::concat({VX_STR("'").get(), file.getName().get(),
                                               VX_STR("' was deleted. Save it again as ").get(), id.get(),
                                               VX_STR("?").get()});
        Program::showConfirm(VX_STR("File deleted"), question, VX_STR("Save"), VX_STR("Cancel"),
                             [c, id, done]() {
                                 tell(done, EditorTabs::editorOf(c, id) && writeTab(c, id));
                                 return true;
                             },
                             [done]() {
                                 tell(done, false);
                                 return true;
                             });
        return;
    }
    // Someone else wrote the file since this tab read it (another program, or the IDE through
    // a diff tab): writing now would drop their text unseen.
    if (format && format->compareWithDisk(id) == TextFileFormat::DiskChange::Changed) {
        Ref<String> question = String::concat(
            {VX_STR("'").get(), file.getName().get(),
             VX_STR("' changed on disk since this tab read it. Overwrite it with this tab's text, or reload "
                    "it from disk (Ctrl+Z then brings this tab's text back)?")
                 .get()});
        holdQuestion(Program::showQuestion(
            VX_STR("File changed on disk"), question, VX_STR("Overwrite"),
            [c, id, done]() {
                tell(done, EditorTabs::editorOf(c, id) && writeTab(c, id));
                return true;
            },
            VX_STR("Reload"),
            [c, id, done]() {
                if (EditorTabs::editorOf(c, id)) DiskChanges::reloadTab(c, id);
                tell(done, false);
                return true;
            },
            [done]() {
                tell(done, false);
                return true;
            }));
        return;
    }
    tell(done, writeTab(c, id));
}

bool Saving::writeTab(StartupContext* c, const StringRef& id) {
    VX_FRAME();
    Ref<Vx::Uix::TextEditor> editor = EditorTabs::editorOf(c, id);
    if (!editor) return false;
    if (!c->textFormatsByTab->containsKey(id)) c->textFormatsByTab->set(id, Vx::make<TextFileFormat>());
    Ref<TextFileFormat> format = c->textFormatsByTab->get(id);
    try {
        format->write(id, editor->getText());
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Program::showAlert(
            String::concat({VX_STR("Could not save ").get(), id.get(), VX_STR(": ").get(), e.message().get()}));
        return false;
    }
    format->onDisk = true;
    EditorTabs::forgetDeletedMark(c, id);
    c->tabBar->setDirty(id, false);
    return true;
}

bool Saving::questionOpen() {
    Ref<Vx::Uix::LayeredPane> pane = Program::rootLayerPane;
    if (openQuestion && pane && pane->containsLayer(openQuestion.get())) return true;
    openQuestion = nullptr;
    return false;
}

void Saving::holdQuestion(const Ref<ModalDialog>& dialog) { openQuestion = dialog; }

Vx::Lang::Function<void()> Saving::dirtyCallback(StartupContext* c, const StringRef& id) {
    Ref<String> key = id;
    return [c, key]() {
        if (c->tabBar) c->tabBar->setDirty(key, true);
    };
}

Vx::Lang::Function<void(int32_t, int32_t)> Saving::cursorCallback(StartupContext* c) {
    return [c](int32_t line, int32_t column) {
        if (!c->lnColLabel) return;
        c->lnColLabel->text = Program::formatLnCol(line, column);
        Program::refreshStatusBar(c->statusRow);
    };
}

}  // namespace RiDir
