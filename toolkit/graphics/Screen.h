// Vx::Uix::Screen: the screen the program opens once: on this host a table of 64 ARGB colours
// that every drawing context reads when a pen is applied, and the display's size.
//
// While a screen is open its table is the current host palette (HostPalette); when it is
// released the default palette of opaque greys is current again. Opening a second screen makes
// its table current; releasing the first one then leaves the second current.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/ScreenMode.h"

namespace Vx::Uix {

class Screen : public Lang::Object {
    VX_OBJECT(Screen, "Vx.Uix.Screen", Lang::Object)
public:
    static constexpr int32_t penCount = 64;

    struct Host {
        uint32_t colors[penCount];
        int32_t width = 0;
        int32_t height = 0;
    };

    Screen();
    ~Screen() override;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    static Ref<ScreenMode> getDefaultScreenMode();
    // Size of the first display, or 1280 by 720; depth 32; modeId 0. A null mode only queries.
    static void fillDefaultScreenMode(const Ref<ScreenMode>& mode);
    // Depth, modeId, title and pens are not used on this host; title, pens and palette (with
    // its colours) must not be null.
    static Ref<Screen> openScreen(int32_t depth, int32_t modeId, const Ref<Lang::String>& title,
                                  const Ref<Lang::Array<uint8_t>>& pens,
                                  const Ref<Palette>& palette, double width, double height);

    double getWidth() const noexcept { return host.width; }
    double getHeight() const noexcept { return host.height; }
    int32_t getBarHeight() const noexcept { return 0; }
    int32_t bestModeId() const noexcept { return 0; }
    // Pens 0 to 63 only; always opaque.
    void setColor(int32_t pen, uint8_t red, uint8_t green, uint8_t blue) noexcept;
    void setPalette(const Ref<Palette>& palette);
    void copyHostPens(int32_t n) noexcept;
    static void fillHostPaletteColors(const Ref<Lang::Array<uint32_t>>& colors, int32_t n);
    static void fillHostDrawInfoPens(const Ref<Lang::Array<uint8_t>>& pens, int32_t n);
    void close() noexcept {}

    Host host;
};

}  // namespace Vx::Uix
