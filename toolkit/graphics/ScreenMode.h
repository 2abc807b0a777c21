// Vx::Uix::ScreenMode: a display mode (size, depth and the host's mode number).
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class ScreenMode : public Lang::Object {
    VX_OBJECT(ScreenMode, "Vx.Uix.ScreenMode", Lang::Object)
public:
    ScreenMode(double width, double height, int32_t depth) noexcept
        : width(width), height(height), depth(depth) {}

    double width;
    double height;
    int32_t depth;
    int32_t modeId = 0;
};

}  // namespace Vx::Uix
