// Vx::IO::PrivateTempFolder: the one folder of this process for the temporary files it hands
// to other programs (the replies they write, the files they fetch).
//
// A program told to write to a path in a shared folder such as /tmp writes wherever that name
// leads: another user who made the name first (a file, or a link to one of ours) would read the
// reply, or have us write through the link. So every such file lives in a folder of our own,
// made on first use with mkdtemp under $TMPDIR ("ostrel-tools-XXXXXX", owner only), and nobody
// else can make, read or replace a name in it. Before each new path the folder at that name
// is looked at again: when it is no longer the folder we made (a cleaner of /tmp removed it, or
// it is no longer this user's and owner-only), a new one is made and the old name is left alone.
//
// Names are the caller's stem, a number counted for the whole process, and the caller's ending;
// a name that is somehow taken is passed over for the next number. A caller removes its file as
// soon as it has read it (remove); the folder itself goes once no path handed out in it is left
// (so a process killed between two runs leaves nothing), and with whatever is still in it when
// the process ends normally (never in a child forked from it) or on removeAll.
#pragma once

#include <string_view>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

class PrivateTempFolder : public Lang::Object {
    VX_OBJECT(PrivateTempFolder, "Vx.IO.PrivateTempFolder", Lang::Object)
public:
    // What newPath leaves at the name.
    enum class Entry {
        // An empty file, owner only: for a reply that the shell or the program writes into.
        EmptyFile,
        // Nothing: for a program that makes the file itself and refuses to replace one.
        NameOnly,
    };

    // A fresh path in the folder, stem + number + ending; raises when no folder can be made.
    static Ref<Lang::String> newPath(std::string_view stem, std::string_view ending, Entry entry = Entry::EmptyFile);
    // Removes what the path names (a file, a link itself, or a folder a program made there)
    // when it lies directly in the folder, and the folder when that was its last path in use;
    // any other path is left alone.
    static void remove(const Ref<Lang::String>& path);
    // Removes the folder with all it holds; the next newPath makes a new one.
    static void removeAll();
};

}  // namespace Vx::IO
