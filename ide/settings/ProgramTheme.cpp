// The program's palette: the host's colours and the IDE's logical pens.
#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"

namespace RiDir {

using Vx::Ref;

// The host's colours go in first and the logical ones after them, because with a pen base of 0
// both ranges start at pen 0 and the logical colours must win.
Ref<Vx::Uix::Palette> Program::buildPalette() {
    VX_FRAME();
    constexpr int32_t hostColors = 32;
    Ref<Vx::Uix::Palette> palette = Vx::make<Vx::Uix::Palette>(static_cast<uint16_t>(Vx::Uix::Screen::penCount));
    auto colors = Vx::make<Vx::Lang::Array<uint32_t>>(static_cast<uint32_t>(hostColors));
    Vx::Uix::Screen::fillHostPaletteColors(colors, hostColors);
    for (int32_t i = 0; i < hostColors; ++i) palette->setPacked(i, colors->get(static_cast<uint32_t>(i)));
    for (int32_t value = 0; value < AppPen::count; ++value) {
        uint32_t rgb = AppPen::rgbOf(value);
        // resolveLogical picks the slot, so drawing through Pens finds the same colour. A value of
        // 0x3366CC splits into 0x33, 0x66 and 0xCC.
        palette->setRGB(Pens::resolveLogical(value), static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                        static_cast<uint8_t>(rgb));
    }
    return palette;
}

}  // namespace RiDir
