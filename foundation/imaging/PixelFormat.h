// Vx::Imaging::PixelFormat: the two ways an image holds its pixels, as numbers.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Imaging {

class PixelFormat : public Lang::Object {
    VX_OBJECT(PixelFormat, "Vx.Imaging.PixelFormat", Lang::Object)
public:
    // One UByte palette index per pixel, the colours in the palette.
    static constexpr int32_t INDEXED = 1;
    // One UInt colour per pixel.
    static constexpr int32_t ARGB = 2;

    static constexpr int32_t getValue(int32_t constant) noexcept { return constant; }
};

}  // namespace Vx::Imaging
