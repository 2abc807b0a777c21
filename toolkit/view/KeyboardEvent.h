// Vx::Uix::KeyboardEvent: the key codes and characters of keyboard events.
//
// A keyboard event is no record: views get three numbers in onKeyboardEvent (type, code,
// character). Codes are Amiga raw-key numbers so that widget code runs unchanged on every
// host; this is the one table of them. The character goes with the code as part of the
// protocol: for the cursor keys it carries the Shift state (ShiftHeld or 0), for Tab it is
// 9 or, with Shift, ShiftHeld. Typed text arrives with code Text and its ASCII character
// (32 to 126); Ctrl or Cmd with a letter with code Text, or CtrlShift when Shift is held, and
// the control character 1 to 26 (a or A is 1).
#pragma once

#include <cstdint>

namespace Vx::Uix {

class KeyboardEvent {
public:
    // Codes.
    static constexpr int32_t Text = 0x00;
    static constexpr int32_t CtrlShift = 0x01;
    static constexpr int32_t Backspace = 0x41;
    static constexpr int32_t Tab = 0x42;
    static constexpr int32_t Return = 0x44;
    static constexpr int32_t Escape = 0x45;
    static constexpr int32_t Delete = 0x46;
    static constexpr int32_t PageUp = 0x4A;
    static constexpr int32_t PageDown = 0x4B;
    static constexpr int32_t CursorUp = 0x4C;
    static constexpr int32_t CursorDown = 0x4D;
    static constexpr int32_t CursorRight = 0x4E;
    static constexpr int32_t CursorLeft = 0x4F;
    // PC keys the classic Amiga keyboard lacks: Home and End on the numbers AmigaOS 4 gives
    // them, and Ctrl+Home and Ctrl+End (start and end of the whole text) on the two after.
    // Like the cursor keys they carry the Shift state as their character.
    static constexpr int32_t Home = 0x70;
    static constexpr int32_t End = 0x71;
    static constexpr int32_t CtrlHome = 0x72;
    static constexpr int32_t CtrlEnd = 0x73;
    // Keypad keys that views test but this host never delivers (the editor pages with them
    // when the character is ShiftHeld).
    static constexpr int32_t Keypad1 = 0x1D;
    static constexpr int32_t Keypad9 = 0x3F;

    // Characters.
    static constexpr int32_t ShiftHeld = 1;
    static constexpr int32_t BackspaceChar = 8;
    static constexpr int32_t TabChar = 9;
    static constexpr int32_t ReturnChar = 13;
    static constexpr int32_t EscapeChar = 27;
    static constexpr int32_t DeleteChar = 127;
    static constexpr int32_t FirstTextChar = 32;
    static constexpr int32_t LastTextChar = 126;
};

}  // namespace Vx::Uix
