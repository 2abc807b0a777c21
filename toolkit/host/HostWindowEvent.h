// Vx::Uix::HostWindowEvent: one host event of a window in a host-neutral record, so that the
// window's dispatch (and its key translation, toolkit/window/WindowKeys) never handles SDL's
// event unions. Keys keep the host's key symbol and modifier bits (SDL_Keycode, SDL_Keymod).
#pragma once

#include <cstdint>

namespace Vx::Uix {

struct HostWindowEvent {
    enum class Kind : uint8_t {
        Quit,         // the application is asked to quit
        Close,        // the window's close box
        Resized,      // the renderer's output size changed to (width, height)
        Exposed,      // the window must be shown again
        KeyDown,      // symbol, mods (auto-repeat included)
        KeyUp,        // symbol, mods
        Text,         // text: typed UTF-8, mods held at the time
        MouseMove,    // x, y
        ButtonDown,   // button, x, y
        ButtonUp,     // button, x, y
        Wheel,        // vertical delta at the last pointer position (x, y); positive for wheel down
    };
    enum class Button : uint8_t { Left, Right, Middle };

    Kind kind = Kind::Quit;
    int32_t symbol = 0;
    uint16_t mods = 0;
    // NUL-terminated; as long as SDL's own text event.
    char text[32] = {};
    Button button = Button::Left;
    // Window coordinates; signed 16-bit values, as the host reports them.
    int32_t x = 0;
    int32_t y = 0;
    double delta = 0.0;
    // Sizes cut to their low 16 bits.
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace Vx::Uix
