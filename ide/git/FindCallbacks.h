// RiDir::FindCallbacks: how the editors reach the find bar: open it, and find the next hit.
// Both answer false until start-up replaces them.
#pragma once

#include "foundation/lang/Function.h"

namespace RiDir {

class FindCallbacks : public Vx::Lang::Object {
    VX_OBJECT(FindCallbacks, "RiDir.FindCallbacks", Vx::Lang::Object)
public:
    using Action = Vx::Lang::Function<bool()>;

    FindCallbacks();

    bool openFindBar();
    bool findNext();

    Action openFindBarAction;
    Action findNextAction;
};

}  // namespace RiDir
