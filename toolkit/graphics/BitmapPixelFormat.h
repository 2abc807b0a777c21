// Vx::Uix::BitmapPixelFormat: the pixel formats of bitmaps, as numbers. Every bitmap holds
// 32-bit pixels with alpha.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class BitmapPixelFormat : public Lang::Object {
    VX_OBJECT(BitmapPixelFormat, "Vx.Uix.BitmapPixelFormat", Lang::Object)
public:
    static constexpr int32_t argb = 1;

    static constexpr int32_t getValue(int32_t constant) noexcept { return constant; }
};

}  // namespace Vx::Uix
