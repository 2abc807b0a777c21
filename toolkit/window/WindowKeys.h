// Vx::Uix::WindowKeys: the one table from SDL key symbols, modifiers and typed text to the
// toolkit's keyboard events (Amiga raw-key codes and characters).
//
// Cmd (either GUI key) with a letter gives the control character 1 to 26 (code 1 with Shift,
// else 0); Cmd with anything else gives nothing. Otherwise the raw-key table applies (Ctrl
// with a table key acts as the key alone, except Home and End, which Ctrl turns into the
// start and end of the text), and then Ctrl with a letter as Cmd does. Keys of
// no row produce nothing. Typed text gives one event per character from 32 to 126; other
// characters have no code in this protocol and are left out.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"

namespace Vx::Uix {

class WindowKeys {
public:
    struct Key {
        int32_t code = 0;
        int32_t character = 0;
    };

    // The translation of the key `symbol` (an SDL_Keycode) under the modifier state `mods`
    // (SDL_Keymod bits); false when the key produces no event.
    static bool translateKey(int32_t symbol, uint16_t mods, Key& out) noexcept;
    // Calls `deliver` with each character of the UTF-8 `text` that the protocol carries,
    // unless Ctrl or Cmd is held in `mods` (the key events carry those combinations).
    static void translateText(const char* text, uint16_t mods,
                              const Lang::Function<void(int32_t character)>& deliver);
};

}  // namespace Vx::Uix
