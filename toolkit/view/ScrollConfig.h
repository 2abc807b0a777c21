// Vx::Uix::ScrollConfig: the process-wide mouse-wheel settings.
//
// Every window passes each wheel delta through applyWheel before a view sees it, so the
// settings code (which copies the user's speed and direction here) changes all windows at
// once. UI thread only.
#pragma once

#include <cstdint>

namespace Vx::Uix {

class ScrollConfig {
public:
    static inline int32_t wheelSpeed = 1;
    static inline bool invertWheel = false;
    static inline int32_t minWheelSpeed = 1;
    static inline int32_t maxWheelSpeed = 10;

    // The delta times the speed, the speed first held within its bounds; negated when the
    // wheel is inverted.
    static double applyWheel(double delta) noexcept;
};

}  // namespace Vx::Uix
