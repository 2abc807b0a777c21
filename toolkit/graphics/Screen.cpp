/*
 * Fills and publishes a screen's colour table and finds its size. openScreen copies a palette into
 * a new screen and registers the table with HostPalette by address, so later setColor and
 * setPalette calls change what HostPalette hands out without registering again. The destructor
 * withdraws that address before the table's memory goes.
 */
#include "toolkit/graphics/Screen.h"

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "toolkit/host/HostPalette.h"
#include "toolkit/host/HostVideo.h"

namespace Vx::Uix {

Screen::Screen() {
    for (uint32_t& c : host.colors) c = HostPalette::defaultColor;
}

Screen::~Screen() { HostPalette::release(host.colors); }

Ref<ScreenMode> Screen::getDefaultScreenMode() {
    Ref<ScreenMode> mode = make<ScreenMode>(0.0, 0.0, 0);
    fillDefaultScreenMode(mode);
    return mode;
}

void Screen::fillDefaultScreenMode(const Ref<ScreenMode>& mode) {
    int width = 1280, height = 720;
    if (!HostVideo::displaySize(width, height)) {
        // Whatever a failed query left in the two variables is overwritten.
        width = 1280;
        height = 720;
    }
    if (!mode) return;
    mode->width = width;
    mode->height = height;
    mode->depth = 32;
    mode->modeId = 0;
}

Ref<Screen> Screen::openScreen(int32_t, int32_t, const Ref<Lang::String>& title,
                               const Ref<Lang::Array<uint8_t>>& pens, const Ref<Palette>& palette,
                               double width, double height) {
    Ref<Screen> screen = make<Screen>();
    if (!title || !pens || !palette || !palette->colors)
        Lang::Failures::nullArgument(__LINE__, &vxStaticClass());
    int displayWidth = 0, displayHeight = 0;
    if (HostVideo::displaySize(displayWidth, displayHeight)) {
        screen->host.width = displayWidth;
        screen->host.height = displayHeight;
    } else {
        // The requested size counts only when the display gives none; zero, negative and NaN sizes
        // fail the comparison and take the default.
        screen->host.width = width > 0.0 ? Lang::Double::toInt(width) : 1280;
        screen->host.height = height > 0.0 ? Lang::Double::toInt(height) : 720;
    }
    const Lang::Array<uint32_t>& colors = *palette->colors;
    // A palette of 16 colours sets pens 0 to 15, and the others keep the grey from the
    // constructor.
    const uint32_t n = colors.length() < penCount ? colors.length() : penCount;
    for (uint32_t i = 0; i < n; i++) screen->host.colors[i] = HostPalette::opaque(colors.data()[i]);
    HostPalette::makeCurrent(screen->host.colors);
    return screen;
}

void Screen::setColor(int32_t pen, uint8_t red, uint8_t green, uint8_t blue) noexcept {
    if (pen < 0 || pen >= penCount) return;
    host.colors[pen] = 0xFF000000u | (static_cast<uint32_t>(red) << 16) |
                       (static_cast<uint32_t>(green) << 8) | blue;
}

// Goes through setColor, which drops entries from 64 on and forces full alpha, whereas openScreen
// keeps a non-zero alpha byte. Pens past the end of a shorter palette keep their colours.
void Screen::setPalette(const Ref<Palette>& palette) {
    VX_FRAME();
    if (!palette) Lang::Failures::nullReference("palette", &vxStaticClass());
    for (int32_t i = 0; i < palette->getSize(); i++)
        setColor(i, palette->getRed(i), palette->getGreen(i), palette->getBlue(i));
}

void Screen::copyHostPens(int32_t n) noexcept {
    const int32_t count = n < penCount ? n : penCount;
    for (int32_t i = 0; i < count; i++) host.colors[i] = HostPalette::defaultColor;
}

void Screen::fillHostPaletteColors(const Ref<Lang::Array<uint32_t>>& colors, int32_t n) {
    // Negative counts must leave before the cast, where -1 would become 4294967295.
    if (n <= 0 || !colors || colors->length() == 0) return;
    uint32_t count = static_cast<uint32_t>(n);
    if (count > colors->length()) count = colors->length();
    // With n 100 and an array of 80, 64 entries are written.
    if (count > static_cast<uint32_t>(penCount)) count = penCount;
    for (uint32_t i = 0; i < count; i++) colors->data()[i] = HostPalette::defaultColor;
}

void Screen::fillHostDrawInfoPens(const Ref<Lang::Array<uint8_t>>& pens, int32_t n) {
    if (n <= 0 || !pens || pens->length() == 0) return;
    uint32_t count = static_cast<uint32_t>(n);
    if (count > pens->length()) count = pens->length();
    // Each pen maps to its own number; the byte cast wraps, so element 256 gets 0.
    for (uint32_t i = 0; i < count; i++) pens->data()[i] = static_cast<uint8_t>(i);
}

}  // namespace Vx::Uix
