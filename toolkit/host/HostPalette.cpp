/*
 * Resolves pen numbers to colours from one process-wide state: a borrowed pointer to the open
 * table and two reserved colours. Screens set and withdraw the pointer; with none set, current
 * falls back to the constant table. Entries are read at lookup, so a change by the table's owner
 * shows at the next one.
 */
#include "toolkit/host/HostPalette.h"

namespace Vx::Uix {

namespace {

struct DefaultTable {
    uint32_t colors[HostPalette::count];
    constexpr DefaultTable() : colors() {
        for (uint32_t& c : colors) c = HostPalette::defaultColor;
    }
};

constexpr DefaultTable defaultTable;

struct State {
    uint32_t* open = nullptr;
    bool reservedSet[2] = {false, false};
    uint32_t reserved[2] = {0, 0};
};

State& state() noexcept {
    static State s;
    return s;
}

}  // namespace

const uint32_t* HostPalette::current() noexcept {
    const uint32_t* open = state().open;
    return open ? open : defaultTable.colors;
}

uint32_t* HostPalette::openTable() noexcept { return state().open; }

void HostPalette::makeCurrent(uint32_t* table) noexcept { state().open = table; }

void HostPalette::release(uint32_t* table) noexcept {
    if (state().open == table) state().open = nullptr;
}

bool HostPalette::reservedColor(uint8_t pen, uint32_t& color) noexcept {
    if (pen < 254) return false;
    const State& s = state();
    // A separate flag marks a set colour, since 0 is itself a value that can be stored.
    if (!s.reservedSet[pen - 254]) return false;
    color = s.reserved[pen - 254];
    return true;
}

void HostPalette::setReservedColor(uint8_t pen, uint32_t color) noexcept {
    if (pen < 254) return;
    State& s = state();
    s.reservedSet[pen - 254] = true;
    s.reserved[pen - 254] = color;
}

// Pen 5 reads the table and pen 254 its reserved colour; pen 100, or a reserved pen not yet set,
// gets the fallback exactly as passed, without the alpha rule.
uint32_t HostPalette::penColor(uint8_t pen, uint32_t fallback) noexcept {
    if (pen < count) return opaque(current()[pen]);
    uint32_t reserved;
    if (reservedColor(pen, reserved)) return opaque(reserved);
    return fallback;
}

}  // namespace Vx::Uix

const uint32_t* vx_ui_linux_screen_palette() { return Vx::Uix::HostPalette::current(); }

int32_t vx_ui_linux_screen_palette_count() { return Vx::Uix::HostPalette::count; }
