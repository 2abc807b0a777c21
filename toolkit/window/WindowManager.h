// Vx::Uix::WindowManager: the process-wide window manager object, without state of its own.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class WindowManager : public Lang::Object {
    VX_OBJECT(WindowManager, "Vx.Uix.WindowManager", Lang::Object)
public:
    // The one instance, made on the first call.
    static const Ref<WindowManager>& getInstance();
};

}  // namespace Vx::Uix
