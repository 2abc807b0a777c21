// Vx::Uix::Palette: a table of colours that the program fills and hands to openScreen.
//
// Entries written by setRGB and setPacked hold 0x00RRGGBB (no alpha byte); the screen makes
// such entries opaque. An index outside the table raises "Array index out of bounds".
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"

namespace Vx::Uix {

class Palette : public Lang::Object {
    VX_OBJECT(Palette, "Vx.Uix.Palette", Lang::Object)
public:
    explicit Palette(uint16_t count);

    uint16_t getSize() const noexcept { return count; }
    void setRGB(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
    // The value with its top byte cleared.
    void setPacked(int32_t index, uint32_t rgb);
    uint32_t getPacked(int32_t index) const;
    uint8_t getRed(int32_t index) const;
    uint8_t getGreen(int32_t index) const;
    uint8_t getBlue(int32_t index) const;

    uint16_t count;
    Ref<Lang::Array<uint32_t>> colors;
};

}  // namespace Vx::Uix
