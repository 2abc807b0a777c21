// Vx::Uix::MouseEventType: the kinds of mouse event every view receives.
#pragma once

#include <cstdint>

namespace Vx::Uix {

class MouseEventType {
public:
    // Pointer moved; a move always carries the button None, whatever buttons are held.
    static constexpr int32_t Move = 1;
    static constexpr int32_t ButtonUp = 2;
    static constexpr int32_t ButtonDown = 3;
};

}  // namespace Vx::Uix
