// Vx::Uix::MouseEventListener: a window-wide mouse listener.
//
// The window runs the handler of every registered listener with each mouse event before any
// view sees it; the answer is not used. The creator sets the handler after construction.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "toolkit/view/MouseEvent.h"

namespace Vx::Uix {

class MouseEventListener : public Lang::Object {
    VX_OBJECT(MouseEventListener, "Vx.Uix.MouseEventListener", Lang::Object)
public:
    MouseEventListener() noexcept = default;

    Lang::Function<bool(const Ref<MouseEvent>&)> handler;
};

}  // namespace Vx::Uix
