// Vx::Uix::MouseEvent: a mouse event as the window's mouse listeners receive it.
//
// The position is in window coordinates, the window's border included; views get the same
// four values as arguments of onMouseEvent, shifted to their own coordinates.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class MouseEvent : public Lang::Object {
    VX_OBJECT(MouseEvent, "Vx.Uix.MouseEvent", Lang::Object)
public:
    MouseEvent(int32_t type, int32_t button, double x, double y) noexcept
        : type(type), button(button), x(x), y(y) {}

    int32_t type;    // a MouseEventType
    int32_t button;  // a MouseButton
    double x;
    double y;
};

}  // namespace Vx::Uix
