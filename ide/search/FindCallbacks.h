// RiDir::FindCallbacks: how the editors reach the find bar. Every file editor's find key runs
// `openFindBar` and its find-next key `findNextMatch`, reading the field at the moment of the
// key press; each answers whether it handled the key. Both answer false until start-up puts
// the find bar's functions in.
#pragma once

#include "foundation/lang/Function.h"

namespace RiDir {

class FindCallbacks : public Vx::Lang::Object {
    VX_OBJECT(FindCallbacks, "RiDir.FindCallbacks", Vx::Lang::Object)
public:
    using Action = Vx::Lang::Function<bool()>;

    FindCallbacks();

    Action openFindBar;
    Action findNextMatch;
};

}  // namespace RiDir
