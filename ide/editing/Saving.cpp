/*
 * Takes a tab's text to its file, asking the user first when the file is no longer as the tab knew
 * it. saveTab sorts the tab by its id and, for text and diff tabs, packs the path, the format and
 * the write and reload steps into a Job. saveFile then checks for a link, a deletion and an
 * outside change, in that order; the first that applies stops the save or leaves it to the answer
 * of a dialog, and otherwise the job writes at once. The outcome goes to done, which may therefore
 * run after saveFile has returned.
 */
#include "ide/editing/Saving.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/editing/DiskChanges.h"
#include "ide/editing/EditorTabs.h"
#include "ide/editing/FileEditors.h"
#include "ide/editing/SavePlace.h"
#include "ide/git/DiffView.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/workspace/WorkspaceFiles.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// done may be empty, as it is when save starts the work.
void tell(const Saving::Done& done, bool written) {
    if (done) done(written);
}

// The folder that holds path, or null.
Ref<String> folderOf(const Ref<String>& path) {
    std::string_view p = path ? path->view() : std::string_view();
    size_t slash = p.rfind('/');
    // A bare name such as b.txt has no folder, while /a/b.txt gives /a. In /b.txt the slash is at
    // 0 and the cut would be empty, so that case is spelled out below as "/".
    if (slash == std::string_view::npos) return nullptr;
    return String::fromUtf8(slash == 0 ? std::string_view("/") : p.substr(0, slash));
}

// The workspace's files when the folder lies beneath the workspace folder, or null.
Ref<WorkspaceFiles> workspaceHolding(StartupContext* c, const Ref<String>& folder) {
    Ref<String> root = EditorTabs::workspaceFolder(c);
    if (String::isNullOrEmpty(root)) return nullptr;
    try {
        auto files = Vx::make<WorkspaceFiles>(root);
        std::string relative;
        // Only the yes or no counts; the relative path is not used. A workspace that raises here
        // is taken as not holding the folder, so the user is asked about the folder as an outside
        // one.
        return files->getFolder()->relativeOfNamed(folder->view(), relative) ? files : nullptr;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

// Makes the folder a deleted file is saved into again (beneath the workspace when it is given);
// false after an alert that says why it could not be made.
bool makeFolder(const Ref<String>& path, const Ref<String>& folder, const Ref<WorkspaceFiles>& workspace) {
    try {
        // A false answer from createDirectories is raised, so it reaches the same alert as an
        // exception out of makeFolders.
        if (workspace) workspace->makeFolders(folder);
        else if (!Vx::IO::File::createDirectories(folder)) VX_FAIL(VX_STR("the folder ") + folder + " cannot be made");
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Program::showAlert(
            String::concat({VX_STR("Could not save ").get(), path.get(), VX_STR(": ").get(), e.message().get()}));
        return false;
    }
}

}  // namespace

void Saving::install(StartupContext* c) {
    c->saveAction = [c]() { return save(c); };
}

bool Saving::save(StartupContext* c) {
    VX_FRAME();
    // The outcome is dropped: save answers true even when the write fails or still waits on a
    // question.
    saveTab(c, EditorTabs::activeId(c), nullptr);
    return true;
}

void Saving::saveTab(StartupContext* c, const StringRef& argument, Done done) {
    VX_FRAME();
    Ref<String> id = argument ? argument : String::empty();
    // For a tab with nothing to save, true means that no text is left unsaved, not that a file was
    // written. The same holds for an unchanged diff tab and for an id without an editor below.
    if (id->isEmpty() || id->equals(Program::welcomeTabId.get())) return tell(done, true);
    if (Program::isDiffTab(id)) {
        Ref<DiffView> view = Program::diffViewOf(c, id);
        if (!view || !view->modified || !view->filePath) return tell(done, true);
        return saveFile(c, diffJob(c, id, view), done);
    }
    if (EditorTabs::isFileEditorTab(c, id)) return tell(done, FileEditors::saveIn(c, id));
    if (!EditorTabs::editorOf(c, id)) return tell(done, true);
    Job job;
    job.path = id;
    // The format may be null here. saveFile then skips the questions about deletion and outside
    // changes, and writeTab registers a new format.
    job.format = c->textFormatsByTab && c->textFormatsByTab->containsKey(id) ? c->textFormatsByTab->get(id) : nullptr;
    // The editor is looked up again when the job runs, because the tab may have been closed while
    // a question was up; the write then answers false.
    job.write = [c, id]() { return EditorTabs::editorOf(c, id) && writeTab(c, id); };
    job.reload = [c, id]() {
        if (EditorTabs::editorOf(c, id)) DiskChanges::reloadTab(c, id);
    };
    job.afterReload = VX_STR("Ctrl+Z then brings this tab's text back");
    saveFile(c, job, done);
}

Saving::Job Saving::diffJob(StartupContext* c, const StringRef& id, const Ref<DiffView>& view) {
    Job job;
    job.path = view->filePath;
    job.format = view->format;
    // Comparing the view as well as the id catches a diff tab that was closed and opened again
    // under the same id: the job belongs to the old view and must not act for the new one.
    auto open = [c, id, view]() {
        return c->pagesByTab && c->pagesByTab->containsKey(id) && Program::diffViewOf(c, id) == view;
    };
    // The workspace folder is resolved when the write runs, not when the job is made, so a change
    // of folder during a question is taken into account.
    job.write = [c, view, open]() { return open() && view->save(SavePlace::realFolder(EditorTabs::workspaceFolder(c))); };
    job.reload = [view, open]() {
        if (!open()) return;
        // The disk text is read into a local first, so a failed read leaves the view's edits and
        // format as they were.
        Ref<String> text = String::empty();
        try {
            Ref<TextFileFormat> format = view->format ? view->format->reread(view->filePath, text)
                                                      : TextFileFormat::read(view->filePath, text, TextFileFormat::Binary::Refuse);
            // Format and text are replaced together, since the next save compares the disk with
            // this format.
            view->format = format;
            view->setWorkingText(text);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            Program::showAlert(String::concat(
                {VX_STR("Could not read ").get(), view->filePath.get(), VX_STR(" again: ").get(), e.message().get()}));
        }
    };
    job.afterReload = VX_STR("this tab's edits are then dropped");
    return job;
}

// The dialog callbacks copy job and done instead of referring to them, because the caller's job is
// a local that may be gone when the user answers. Each check returns after its dialog, so one call
// puts at most one question.
void Saving::saveFile(StartupContext* c, const Job& job, Done done) {
    VX_FRAME();
    // A second Ctrl+S while the question about this save is open asks nothing more.
    if (questionOpen()) return tell(done, false);
    const Ref<String>& path = job.path;
    Ref<TextFileFormat> format = job.format;
    Vx::IO::File file(path);
    Ref<String> root = SavePlace::realFolder(EditorTabs::workspaceFolder(c));
    // What every question's Cancel does: the save did not happen.
    auto cancelled = [done]() {
        tell(done, false);
        return true;
    };
    // A link put in the file's place would lead the save to whatever it names.
    SavePlace::Target target = SavePlace::of(path);
    // Comes before the question about links, which would otherwise offer to save at a place that
    // SavePlace::vet refuses anyway.
    if (SavePlace::isDangling(target)) {
        Program::showAlert(String::concat({VX_STR("Could not save ").get(), path.get(), VX_STR(": ").get(),
                                           SavePlace::danglingReason(target).get()}));
        return tell(done, false);
    }
    // Without a format no file is expected, so just a followed link can lead away. If the tab read
    // /w/a.txt and the path now leads to /w/b.txt with /w as the workspace, no question is asked;
    // if it leads to /tmp/x, one is.
    if (SavePlace::leadsAway(target, format ? format->realPath : nullptr, root)) {
        Ref<String> question = String::concat(
            {VX_STR("'").get(), file.getName().get(), VX_STR("' now leads to ").get(), target.realPath.get(),
             root ? VX_STR(", outside the workspace").get() : VX_STR(", another file than this tab read").get(),
             VX_STR(": a link was put in its place since. Save this tab's text there?").get()});
        Ref<String> place = target.realPath;
        Program::showConfirm(VX_STR("File replaced by a link"), question, VX_STR("Save There"), VX_STR("Cancel"),
                             [job, format, place, done]() {
                                 // The write is held to this very place: a link swapped in
                                 // again meanwhile makes it fail, not land elsewhere.
                                 if (format) format->realPath = place;
                                 tell(done, job.write());
                                 return true;
                             },
                             cancelled);
        return;
    }
    // A file that was there when it was read and is gone now was deleted on purpose, perhaps:
    // writing it again is the user's call. Its folder may be gone with it: saving it again makes
    // the folder again, beneath the workspace as the workspace's own files are made (never
    // through a link that leads out); a folder outside the workspace is named in the question.
    if (format && format->onDisk && !file.exists() && !file.isSymbolicLink()) {
        Ref<String> folder = folderOf(path);
        bool folderGone = folder && !Vx::IO::File(folder).exists();
        // A null workspace has two meanings, folder still there or folder outside the workspace,
        // which is why the question below tests folderGone along with it.
        Ref<WorkspaceFiles> workspace = folderGone ? workspaceHolding(c, folder) : nullptr;
        Ref<String> question =
            folderGone && !workspace
                ? String::concat({VX_STR("'").get(), file.getName().get(), VX_STR("' was deleted, and its folder ").get(),
                                  folder.get(), VX_STR(" with it, outside the workspace. Make the folder again and save it as ").get(),
                                  path.get(), VX_STR("?").get()})
                : String::concat({VX_STR("'").get(), file.getName().get(), VX_STR("' was deleted. Save it again as ").get(),
                                  path.get(), VX_STR("?").get()});
        Program::showConfirm(VX_STR("File deleted"), question, VX_STR("Save"), VX_STR("Cancel"),
                             [job, done, folder, folderGone, workspace]() {
                                 // makeFolder has already shown its alert when it answers false,
                                 // so only the outcome is left to pass on.
                                 if (folderGone && !makeFolder(job.path, folder, workspace)) {
                                     tell(done, false);
                                     return true;
                                 }
                                 tell(done, job.write());
                                 return true;
                             },
                             cancelled);
        return;
    }
    // Someone else wrote the file since this tab read it (another program, or the IDE through
    // another tab): writing now would drop their text unseen.
    if (format && format->compareWithDisk(path) == TextFileFormat::DiskChange::Changed) {
        Ref<String> question = String::concat(
            {VX_STR("'").get(), file.getName().get(),
             VX_STR("' changed on disk since this tab read it. Overwrite it with this tab's text, or reload "
                    "it from disk (")
                 .get(),
             job.afterReload.get(), VX_STR(")?").get()});
        // The dialog is kept so that questionOpen can find it and turn away another save while it
        // is up.
        holdQuestion(Program::showQuestion(
            VX_STR("File changed on disk"), question, VX_STR("Overwrite"),
            [job, done]() {
                tell(done, job.write());
                return true;
            },
            VX_STR("Reload"),
            [job, done]() {
                job.reload();
                // Reloading counts as not saved: the tab's text never reached the file, so a
                // caller that waits for a save must not go on as if it had.
                tell(done, false);
                return true;
            },
            cancelled));
        return;
    }
    tell(done, job.write());
}

// The steps after the write run only when it succeeds. A failed write returns from the catch, so
// the tab keeps its unsaved mark and its deleted mark.
bool Saving::writeTab(StartupContext* c, const StringRef& id) {
    VX_FRAME();
    Ref<Vx::Uix::TextEditor> editor = EditorTabs::editorOf(c, id);
    if (!editor) return false;
    if (!c->textFormatsByTab->containsKey(id)) c->textFormatsByTab->set(id, Vx::make<TextFileFormat>());
    Ref<TextFileFormat> format = c->textFormatsByTab->get(id);
    try {
        format->write(id, editor->getText(), SavePlace::realFolder(EditorTabs::workspaceFolder(c)));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Program::showAlert(
            String::concat({VX_STR("Could not save ").get(), id.get(), VX_STR(": ").get(), e.message().get()}));
        return false;
    }
    // From now on a missing file counts as deleted. A new file that opened empty gets the deletion
    // question only after its first successful save.
    format->onDisk = true;
    EditorTabs::forgetDeletedMark(c, id);
    c->tabBar->setDirty(id, false);
    return true;
}

bool Saving::questionOpen() {
    Ref<Vx::Uix::LayeredPane> pane = Program::rootLayerPane;
    // Holding the dialog does not prove that it is still shown, so the layer pane is asked. Once
    // the dialog has left the pane, or there is no pane, the reference is dropped and saves go
    // through again.
    if (openQuestion && pane && pane->containsLayer(openQuestion.get())) return true;
    openQuestion = nullptr;
    return false;
}

void Saving::holdQuestion(const Ref<ModalDialog>& dialog) { openQuestion = dialog; }

Vx::Lang::Function<void()> Saving::dirtyCallback(StartupContext* c, const StringRef& id) {
    // The callback outlives this call, so it keeps its own reference to the id instead of the
    // parameter's. The tab bar is looked up at each change and may be missing.
    Ref<String> key = id;
    return [c, key]() {
        if (c->tabBar) c->tabBar->setDirty(key, true);
    };
}

Vx::Lang::Function<void(int32_t, int32_t)> Saving::cursorCallback(StartupContext* c) {
    return [c](int32_t line, int32_t column) {
        // The label is checked at each cursor move, so an editor can be wired before the status
        // bar has one.
        if (!c->lnColLabel) return;
        c->lnColLabel->text = Program::formatLnCol(line, column);
        Program::refreshStatusBar(c->statusRow);
    };
}

}  // namespace RiDir
