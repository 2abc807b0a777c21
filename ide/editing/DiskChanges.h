// RiDir::DiskChanges: open text tabs follow what happens to their files on disk.
//
// A tab remembers the version of its file it read or last wrote (TextFileFormat: the file's
// stamp and a hash of its bytes). When another program, or the IDE itself through another tab
// (a diff tab's save), writes the file, a tab without unsaved changes reads it again: the caret
// and the scroll stay where they were, and undo takes the new text back out. A tab with
// unsaved changes keeps them; its next save sees that the file moved on and asks first
// (Saving). The tabs look when one is activated, when the IDE says it wrote a file
// (`Program::noteFileWritten`) and, from the main loop, about once a second: one stat per open
// file, and a read only when a stamp moved.
//
// Static operations over the start-up context; main thread only.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class StartupContext;

class DiskChanges : public Vx::Lang::Object {
    VX_OBJECT(DiskChanges, "RiDir.DiskChanges", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // Looks at the file of every open text tab without unsaved changes; each one whose file
    // holds other bytes now reads it again.
    static void checkOpenTabs(StartupContext* c);
    // The same for the tab id alone (nothing for a tab with unsaved changes, a diff or any
    // tab without a file).
    static void checkTab(StartupContext* c, const StringRef& id);
    // Reads the tab's file again into its editor and clears the tab's mark. False when the
    // file could not be read: the tab keeps its text, is marked unsaved (what it holds is on
    // disk nowhere now) and an alert says why.
    static bool reloadTab(StartupContext* c, const StringRef& id);

    // The tab id's editor was given what its file holds now (the agent wrote the file, and the
    // tab took the same text): the tab takes the file's present version as the one it read, so
    // the next look sees no change and reads nothing back in. A file that holds other text by
    // now keeps the tab's old version, and the next look reads it.
    static void adoptDiskVersion(StartupContext* c, const StringRef& id);

private:
    DiskChanges() = default;
};

}  // namespace RiDir
