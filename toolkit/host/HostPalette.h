// Vx::Uix::HostPalette: the current host palette, the 64 ARGB colours that the drawing back ends
// read when a pen is applied.
//
// Before a screen opens, and after the open screen is released, the current table is the
// read-only default of 64 opaque greys; while a screen is open it is that screen's own table.
// The two reserved pens 254 and 255, through which RGB colours reach the back end, keep their
// colours beside the table. UI thread only.
#pragma once

#include <cstdint>

namespace Vx::Uix {

class HostPalette {
public:
    static constexpr int32_t count = 64;
    static constexpr uint32_t defaultColor = 0xFF606060u;

    // The current table (count entries).
    static const uint32_t* current() noexcept;
    // The open screen's table, or null while the default table is current.
    static uint32_t* openTable() noexcept;
    // Makes `table` (count entries, owned by a screen) current; null restores the default.
    static void makeCurrent(uint32_t* table) noexcept;
    // Restores the default when `table` is the current one (its screen is being released).
    static void release(uint32_t* table) noexcept;

    // The reserved colour of pen 254 or 255; false when that pen has none yet.
    static bool reservedColor(uint8_t pen, uint32_t& color) noexcept;
    static void setReservedColor(uint8_t pen, uint32_t color) noexcept;

    // An alpha byte of 0 means opaque throughout the toolkit.
    static constexpr uint32_t opaque(uint32_t argb) noexcept {
        return (argb >> 24) == 0 ? (argb | 0xFF000000u) : argb;
    }
    // The colour a pen draws with: screen pens from the current table, the reserved pens from
    // their colours, anything else `fallback`; alpha rule applied.
    static uint32_t penColor(uint8_t pen, uint32_t fallback) noexcept;
};

}  // namespace Vx::Uix

const uint32_t* vx_ui_linux_screen_palette();
int32_t vx_ui_linux_screen_palette_count();
