// RiDir::Saving: File > Save, the unsaved marks of the tabs and the cursor label.
//
// Every change of a tab's text marks the tab in the tab bar ("* " before its title) and only
// a save clears the mark. Save writes a text tab back to its path in the text format the file
// was read in, through the crash-safe writer, so a failing save leaves the file as it was; the
// failure is shown in an alert and the tab stays marked. A tab whose file was on disk and is
// gone now (deleted in the tree or by another program) is not quietly written again: Save
// asks first, and makes the file's folder again when it went too (beneath the workspace as the
// workspace's own files are made; a folder outside it is named in the question). Neither is one that someone else wrote since the tab read it: Save asks whether
// to overwrite it or to reload it (DiskChanges). Nor one whose path a link now leads
// elsewhere (SavePlace): a place outside the workspace is named and asked about, a link to
// nothing is refused. A diff tab's working side is saved the same way. While a text tab is
// active the status bar shows its cursor as "Ln 1, Col 1", both counted from 1.
//
// Static operations over the start-up context; main thread only.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/view/View.h"

namespace RiDir {

class DiffView;
class ModalDialog;
class StartupContext;
class TextFileFormat;

class Saving : public Vx::Lang::Object {
    VX_OBJECT(Saving, "RiDir.Saving", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    // Told once whether the tab was written (false: it failed, or the user said no).
    using Done = Vx::Lang::Function<void(bool)>;

    // Sets the context's save operation, which File > Save and every editor's save key run.
    static void install(StartupContext* c);

    // Saves the active tab (a diff tab's working side too); nothing for Welcome or no tab.
    // Answers true.
    static bool save(StartupContext* c);
    // Saves the tab id, then tells done (which may be null). A tab with nothing to write
    // (Welcome, an unchanged diff) counts as written; a failure is shown in an alert. When the question
    // about a deleted file is asked, done runs after the answer.
    static void saveTab(StartupContext* c, const StringRef& id, Done done);
    // The content-changed callback of the tab id: marks it unsaved.
    static Vx::Lang::Function<void()> dirtyCallback(StartupContext* c, const StringRef& id);
    // The cursor-changed callback of every editor: the cursor label follows it.
    static Vx::Lang::Function<void(int32_t, int32_t)> cursorCallback(StartupContext* c);

    // One question about unsaved or overwritten work at a time (here and in UnsavedWork): while
    // the dialog asked last is on screen, a second request asks nothing.
    static bool questionOpen();
    static void holdQuestion(const Vx::Ref<ModalDialog>& dialog);

private:
    Saving() = default;
    // One tab's save: its file, the format the tab read it in (null: none yet), the write (false
    // after its own message when it failed), the reload from disk, and what a reload does to
    // the tab's text, for the question.
    struct Job {
        StringRef path;
        Vx::Ref<TextFileFormat> format;
        Vx::Lang::Function<bool()> write;
        Vx::Lang::Function<void()> reload;
        StringRef afterReload;
    };
    // Looks at the file first (a link in its place, deleted, changed on disk), asks where the
    // user has a say, writes, and tells done.
    static void saveFile(StartupContext* c, const Job& job, Done done);
    static Job diffJob(StartupContext* c, const StringRef& id, const Vx::Ref<DiffView>& view);
    // Writes the text tab id now; false (after an alert) when the write failed.
    static bool writeTab(StartupContext* c, const StringRef& id);

    static inline Vx::Ref<Vx::Uix::View> openQuestion;
};

}  // namespace RiDir
