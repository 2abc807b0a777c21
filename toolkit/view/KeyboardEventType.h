// Vx::Uix::KeyboardEventType: the kinds of keyboard event every view receives.
#pragma once

#include <cstdint>

namespace Vx::Uix {

class KeyboardEventType {
public:
    // Key pressed, auto-repeat included; typed text arrives as KeyDown too.
    static constexpr int32_t KeyDown = 1;
    // Key released; typed text has no release.
    static constexpr int32_t KeyUp = 2;
};

}  // namespace Vx::Uix
