// RiDir::UnsavedWork: the question asked before unsaved changes would be lost.
//
// A tab's close box, "Quit" and the main window's close box never drop unsaved changes
// silently. A tab without unsaved changes closes at once; one with changes asks "Save",
// "Discard" or "Cancel", and Save closes the tab only when the save worked. Quit (and the
// close box) asks one question that lists every unsaved tab; Save saves them in tab order and
// ends the program only when all were written, so a failing save leaves the window open with
// the alert that says why. While a question is open, a second request asks nothing more.
// Before the window closes, an agent round still at work is cancelled and its command ended.
//
// Static operations over the start-up context; main thread only.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/view/View.h"

namespace RiDir {

class StartupContext;

class UnsavedWork : public Vx::Lang::Object {
    VX_OBJECT(UnsavedWork, "RiDir.UnsavedWork", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using IdList = Vx::Collections::List<StringRef>;

    // Sets the tab bar's close request, the main window's close box and the context's quit
    // action.
    static void install(StartupContext* c);

    // The close box of the tab id. Answers true.
    static bool closeTab(StartupContext* c, const StringRef& id);
    // "Quit" and the window's close box. Answers true.
    static bool quit(StartupContext* c);
    // The ids of the tabs with unsaved changes, in tab order.
    static Vx::Ref<IdList> unsavedTabs(StartupContext* c);

private:
    UnsavedWork() = default;
    // Saves ids[from...] one after another, then runs allSaved when every one was written.
    static void saveInTurn(StartupContext* c, const Vx::Ref<IdList>& ids, int32_t from,
                           Vx::Lang::Function<void()> allSaved);
};

}  // namespace RiDir
