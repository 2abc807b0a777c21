// Vx::Uix::MouseButton: the button of a mouse event.
#pragma once

#include <cstdint>

namespace Vx::Uix {

class MouseButton {
public:
    static constexpr int32_t None = 0;
    // The primary button; every widget's primary action tests for it.
    static constexpr int32_t Left = 1;
    // The secondary button; the base view runs its secondary-click handler for it.
    static constexpr int32_t Right = 2;
    static constexpr int32_t Middle = 3;
};

}  // namespace Vx::Uix
