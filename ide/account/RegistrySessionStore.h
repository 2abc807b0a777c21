// RiDir::RegistrySessionStore: the lock that makes one IDE process the owner of the account file.
//
// Several IDE processes may run from one start-up folder; the one that holds an exclusive,
// non-blocking flock on "account.json.lock" writes, clears and renews the account, the others
// only read the file. The descriptor is opened close-on-exec, so shells, tools and extshelf
// started by the IDE never inherit the lock, and it stays open until the process ends: the
// lock goes with the process, also when it is killed.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class RegistrySessionStore : public Vx::Lang::Object {
    VX_OBJECT(RegistrySessionStore, "RiDir.RegistrySessionStore", Vx::Lang::Object)
public:
    // True while this process holds the lock on that file; creates the file (0600) when it is
    // missing. Every failure (held elsewhere, cannot open) answers false.
    static bool tryOwn(const Vx::Ref<Vx::Lang::String>& lockPath);
    // Why the last tryOwn answered false: true when another process holds the lock, false
    // when the file could not be opened or locked at all (then no other IDE is to blame).
    static inline bool heldElsewhere = false;
    // Lets the lock go, as the end of the process would. Only tests, which play several
    // processes' lives in one, call it.
    static void release();
};

}  // namespace RiDir
