/*
 * Keeps colours as packed words in an array sized by the constructor, with the setters and
 * getPacked sharing one bounds check and the channel getters reading through getPacked.
 */
#include "toolkit/graphics/Palette.h"

#include "foundation/lang/Failures.h"

namespace Vx::Uix {

namespace {

// Compared unsigned, so a negative index is outside too.
uint32_t checked(int32_t index, uint16_t count, int line = __builtin_LINE()) {
    // The defaulted line is taken where checked is called, so the failure reports the accessor's
    // line and not this one.
    if (static_cast<uint32_t>(index) >= count) Lang::Failures::arrayIndexOutOfBounds(line);
    return static_cast<uint32_t>(index);
}

}  // namespace

Palette::Palette(uint16_t count) : count(count), colors(make<Lang::Array<uint32_t>>(count)) {}

// Red 0x12, green 0x34 and blue 0x56 are stored as 0x00123456.
void Palette::setRGB(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    colors->data()[checked(index, count)] =
        (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) | blue;
}

void Palette::setPacked(int32_t index, uint32_t rgb) {
    colors->data()[checked(index, count)] = rgb & 0xFFFFFFu;
}

uint32_t Palette::getPacked(int32_t index) const { return colors->data()[checked(index, count)]; }

uint8_t Palette::getRed(int32_t index) const { return static_cast<uint8_t>(getPacked(index) >> 16); }

uint8_t Palette::getGreen(int32_t index) const { return static_cast<uint8_t>(getPacked(index) >> 8); }

uint8_t Palette::getBlue(int32_t index) const { return static_cast<uint8_t>(getPacked(index)); }

}  // namespace Vx::Uix
