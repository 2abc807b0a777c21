/*
 * Builds the two kinds of image and guards access to their pixels and palette. Each factory sets
 * size and format and allocates just the arrays that format uses, leaving the others null. The
 * single-element accessors then share one path: a format check, a slot from pixelAt or
 * paletteSlot, and last the array read or write.
 */
#include "foundation/imaging/Image.h"

#include <string>

#include "foundation/imaging/PixelFormat.h"
#include "foundation/lang/Exception.h"

namespace Vx::Imaging {

using Lang::Array;
using Lang::String;

Ref<Image> Image::createIndexed(uint16_t width, uint16_t height, uint16_t paletteSize) {
    VX_FRAME();
    (VX_STR("Pal size: ") + String::fromUtf8(std::to_string(paletteSize)))->println();
    auto image = make<Image>();
    image->width = width;
    image->height = height;
    image->pixelFormat = PixelFormat::INDEXED;
    // The product of two UShorts may pass the Int range, so the length is taken unsigned.
    image->pixelIndices = make<Array<uint8_t>>(static_cast<uint32_t>(width) * height);
    image->palette = make<Array<uint32_t>>(paletteSize);
    return image;
}

Ref<Image> Image::createARGB(uint16_t width, uint16_t height) {
    VX_FRAME();
    auto image = make<Image>();
    image->width = width;
    image->height = height;
    image->pixelFormat = PixelFormat::ARGB;
    // Without the cast both factors would promote to int, which 65535 * 65535 = 4,294,836,225
    // overflows; it still fits in uint32_t.
    image->pixelColors = make<Array<uint32_t>>(static_cast<uint32_t>(width) * height);
    return image;
}

void Image::requireIndexed() const {
    if (pixelFormat != PixelFormat::INDEXED) VX_FAIL(VX_STR("Image is not indexed"));
}

void Image::requireARGB() const {
    if (pixelFormat != PixelFormat::ARGB) VX_FAIL(VX_STR("Image is not ARGB"));
}

uint32_t Image::pixelAt(uint16_t x, uint16_t y) const {
    // Each coordinate is checked by itself: at width 10, (12, 0) would otherwise give slot 12,
    // which is pixel (2, 1).
    if (x >= width || y >= height) VX_FAIL(VX_STR("Pixel out of bounds"));
    return static_cast<uint32_t>(y) * width + x;
}

uint32_t Image::paletteSlot(uint8_t index) const {
    // The fields are public and start null, so an INDEXED format alone does not prove that a
    // palette exists.
    if (!palette) VX_FAIL(VX_STR("Null reference: palette"));
    if (index >= palette->length()) VX_FAIL(VX_STR("Palette index out of bounds"));
    return index;
}

Ref<Array<uint8_t>> Image::getPixelIndices() const {
    requireIndexed();
    return pixelIndices;
}

Ref<Array<uint32_t>> Image::getPixelColors() const {
    requireARGB();
    return pixelColors;
}

Ref<Array<uint32_t>> Image::getPalette() const {
    requireIndexed();
    return palette;
}

uint32_t Image::getPixelColor(uint16_t x, uint16_t y) const {
    requireARGB();
    uint32_t slot = pixelAt(x, y);
    return pixelColors->get(slot);
}

void Image::setPixelColor(uint16_t x, uint16_t y, uint32_t color) {
    requireARGB();
    uint32_t slot = pixelAt(x, y);
    pixelColors->set(slot, color);
}

uint8_t Image::getPixelIndex(uint16_t x, uint16_t y) const {
    requireIndexed();
    uint32_t slot = pixelAt(x, y);
    return pixelIndices->get(slot);
}

// An index beyond the palette is stored as it is and raises only when getPaletteColor looks it up.
void Image::setPixelIndex(uint16_t x, uint16_t y, uint8_t index) {
    requireIndexed();
    uint32_t slot = pixelAt(x, y);
    pixelIndices->set(slot, index);
}

uint32_t Image::getPaletteColor(uint8_t index) const {
    requireIndexed();
    uint32_t slot = paletteSlot(index);
    return palette->get(slot);
}

void Image::setPaletteColor(uint8_t index, uint32_t color) {
    requireIndexed();
    uint32_t slot = paletteSlot(index);
    palette->set(slot, color);
}

}  // namespace Vx::Imaging
