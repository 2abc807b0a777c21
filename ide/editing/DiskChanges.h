// RiDir::DiskChanges: open text tabs follow what happens to their files on disk.
//
// A tab remembers the version of its file it read or last wrote (TextFileFormat: the file's
// stamp, a hash of its bytes and a count of them). When another program, or the IDE itself
// through another tab (a diff tab's save), writes the file, a tab without unsaved changes reads
// it again: the caret and the scroll stay where they were, and undo takes what was read back
// out, in one step for all the reads since the last edit. A file that only grew (a log being
// written) costs what was added: the bytes the tab holds are only hashed on the way, and the
// text after them is appended to the editor. A tab with unsaved changes keeps them; its next
// save sees that the file moved on and asks first (Saving). The tabs look when one is
// activated, when the IDE says it wrote a file (`Program::noteFileWritten`) and, from the main
// loop, about once a second: one stat per open file, and a read only when the stamp moved (or
// is too fresh to vouch for the bytes). A file larger than lookInPlaceBytes is read on a worker
// of its own (IdeTasks::DISK_LOOKS), so the main thread only takes in what was read; a tab
// whose look is under way starts no other.
//
// Static operations over the start-up context; main thread only.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class StartupContext;

class DiskChanges : public Vx::Lang::Object {
    VX_OBJECT(DiskChanges, "RiDir.DiskChanges", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // The largest file a look reads on the main thread.
    static constexpr int64_t lookInPlaceBytes = int64_t(1) << 20;

    // Looks at the file of every open text tab without unsaved changes; each one whose file
    // holds other bytes now reads it again.
    static void checkOpenTabs(StartupContext* c);
    // The same for the tab id alone (nothing for a tab with unsaved changes, a diff or any
    // tab without a file).
    static void checkTab(StartupContext* c, const StringRef& id);
    // Reads the tab's file again, whole, into its editor and clears the tab's mark. False when
    // the file could not be read: the tab keeps its text, is marked unsaved (what it holds is
    // on disk nowhere now) and an alert says why.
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
