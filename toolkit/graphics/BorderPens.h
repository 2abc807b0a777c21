// Vx::Uix::BorderPens: the pens of the four edges of a one-pixel frame. Raised frames use
// (2, 2, 1, 1), recessed ones (1, 1, 2, 2), flat ones one pen for all four.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class BorderPens : public Lang::Object {
    VX_OBJECT(BorderPens, "Vx.Uix.BorderPens", Lang::Object)
public:
    BorderPens(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) noexcept
        : left(left), top(top), right(right), bottom(bottom) {}

    uint8_t left;
    uint8_t top;
    uint8_t right;
    uint8_t bottom;
};

}  // namespace Vx::Uix
