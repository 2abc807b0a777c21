// Vx::Imaging::Image: a picture in memory, either indexed (one byte per pixel plus a palette)
// or ARGB (one 32-bit colour per pixel).
//
// Pixels are stored row by row from the top; the pixel at (x, y) is element y * width + x of
// the image's array. The arrays are handed out as they are, never copied, so callers such as
// the loader can decode straight into them. Accessors check the format first, then the bounds,
// and change nothing when they raise.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"

namespace Vx::Imaging {

class Image : public Lang::Object {
    VX_OBJECT(Image, "Vx.Imaging.Image", Lang::Object)
public:
    Image() = default;

    // Prints "Pal size: " and the palette size on standard output.
    static Ref<Image> createIndexed(uint16_t width, uint16_t height, uint16_t paletteSize);
    static Ref<Image> createARGB(uint16_t width, uint16_t height);

    uint16_t getWidth() const noexcept { return width; }
    uint16_t getHeight() const noexcept { return height; }
    int32_t getPixelFormat() const noexcept { return pixelFormat; }

    Ref<Lang::Array<uint8_t>> getPixelIndices() const;
    Ref<Lang::Array<uint32_t>> getPixelColors() const;
    Ref<Lang::Array<uint32_t>> getPalette() const;

    uint32_t getPixelColor(uint16_t x, uint16_t y) const;
    void setPixelColor(uint16_t x, uint16_t y, uint32_t color);
    uint8_t getPixelIndex(uint16_t x, uint16_t y) const;
    // The index is not checked against the palette.
    void setPixelIndex(uint16_t x, uint16_t y, uint8_t index);
    uint32_t getPaletteColor(uint8_t index) const;
    void setPaletteColor(uint8_t index, uint32_t color);

    uint16_t width = 0;
    uint16_t height = 0;
    int32_t pixelFormat = 0;
    Ref<Lang::Array<uint8_t>> pixelIndices;
    Ref<Lang::Array<uint32_t>> pixelColors;
    Ref<Lang::Array<uint32_t>> palette;

private:
    void requireIndexed() const;
    void requireARGB() const;
    uint32_t pixelAt(uint16_t x, uint16_t y) const;
    uint32_t paletteSlot(uint8_t index) const;
};

}  // namespace Vx::Imaging
