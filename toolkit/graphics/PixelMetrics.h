// Vx::Uix::PixelMetrics: the two pixel scale factors of a window.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class PixelMetrics : public Lang::Object {
    VX_OBJECT(PixelMetrics, "Vx.Uix.PixelMetrics", Lang::Object)
public:
    PixelMetrics(uint8_t scaleX, uint8_t scaleY) noexcept : scaleX(scaleX), scaleY(scaleY) {}

    uint8_t scaleX;
    uint8_t scaleY;
};

}  // namespace Vx::Uix
