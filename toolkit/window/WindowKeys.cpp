/*
 * Turns SDL key presses and typed text into the toolkit's key codes and characters. The two entry
 * points share no state and split the work: translateKey takes editing and navigation keys and
 * letters held with Ctrl or Cmd, while translateText takes plain characters. A plain letter gets
 * false from the first and comes through the second, so one keystroke is not reported twice.
 */
#include "toolkit/window/WindowKeys.h"

#include <SDL.h>

#include "toolkit/view/KeyboardEvent.h"

namespace Vx::Uix {

namespace {

// Ctrl or Cmd with a letter: the control character, code CtrlShift when Shift is held.
bool controlLetter(int32_t symbol, bool shift, WindowKeys::Key& out) noexcept {
    // SDL's letter symbols are the contiguous lower-case ASCII codes, so this check also keeps the
    // subtraction below within 1 to 26: for C, 99 - 97 + 1 = 3. On false, out is left as it was.
    if (symbol < SDLK_a || symbol > SDLK_z) return false;
    out.code = shift ? KeyboardEvent::CtrlShift : KeyboardEvent::Text;
    out.character = symbol - SDLK_a + 1;
    return true;
}

}  // namespace

bool WindowKeys::translateKey(int32_t symbol, uint16_t mods, Key& out) noexcept {
    const bool shift = (mods & KMOD_SHIFT) != 0;
    const int32_t shiftChar = shift ? KeyboardEvent::ShiftHeld : 0;
    // Tested before the table, so that Cmd with an arrow or Tab returns false here instead of
    // acting as the bare key.
    if (mods & KMOD_GUI) return controlLetter(symbol, shift, out);
    switch (symbol) {
        case SDLK_BACKSPACE:
            out = {KeyboardEvent::Backspace, KeyboardEvent::BackspaceChar};
            return true;
        case SDLK_TAB:
            out = {KeyboardEvent::Tab, shift ? KeyboardEvent::ShiftHeld : KeyboardEvent::TabChar};
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            out = {KeyboardEvent::Return, KeyboardEvent::ReturnChar};
            return true;
        case SDLK_ESCAPE:
            out = {KeyboardEvent::Escape, KeyboardEvent::EscapeChar};
            return true;
        case SDLK_DELETE:
            out = {KeyboardEvent::Delete, KeyboardEvent::DeleteChar};
            return true;
        case SDLK_UP:
            out = {KeyboardEvent::CursorUp, shiftChar};
            return true;
        case SDLK_DOWN:
            out = {KeyboardEvent::CursorDown, shiftChar};
            return true;
        case SDLK_RIGHT:
            out = {KeyboardEvent::CursorRight, shiftChar};
            return true;
        case SDLK_LEFT:
            out = {KeyboardEvent::CursorLeft, shiftChar};
            return true;
        case SDLK_HOME:
            out = {(mods & KMOD_CTRL) ? KeyboardEvent::CtrlHome : KeyboardEvent::Home, shiftChar};
            return true;
        case SDLK_END:
            out = {(mods & KMOD_CTRL) ? KeyboardEvent::CtrlEnd : KeyboardEvent::End, shiftChar};
            return true;
        case SDLK_PAGEUP:
            out = {KeyboardEvent::PageUp, 0};
            return true;
        case SDLK_PAGEDOWN:
            out = {KeyboardEvent::PageDown, 0};
            return true;
        case SDLK_KP_9:
        case SDLK_KP_3:
            // With Num Lock on (and no Shift) the digit arrives as typed text instead.
            if ((mods & KMOD_NUM) && !shift) return false;
            // Reached with Num Lock off or Shift held; Shift itself is not passed on, unlike for
            // the cursor keys.
            out = {symbol == SDLK_KP_9 ? KeyboardEvent::PageUp : KeyboardEvent::PageDown, 0};
            return true;
        default:
            break;
    }
    if (mods & KMOD_CTRL) return controlLetter(symbol, shift, out);
    return false;
}

void WindowKeys::translateText(const char* text, uint16_t mods,
                                   const Lang::Function<void(int32_t character)>& deliver) {
    if (!text || (mods & (KMOD_CTRL | KMOD_GUI))) return;
    // Bytes of a multi-byte UTF-8 sequence are all 0x80 or above, so walking bytes keeps every
    // ASCII character, also those that follow a character the protocol cannot carry.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        // For "aéb" with a precomposed é the bytes are 61 C3 A9 62 in hex: the first and last are
        // delivered, the middle two lie above the range.
        if (*p >= KeyboardEvent::FirstTextChar && *p <= KeyboardEvent::LastTextChar) deliver(*p);
    }
}

}  // namespace Vx::Uix
