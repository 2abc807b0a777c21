/*
 * Checks how SDL input becomes the toolkit's key codes and characters, along two separate paths.
 * Key presses go through translateKey, which either fills a code and character or reports that the
 * press gives nothing. Committed text goes through translateText, which hands characters one by
 * one to a callback. The cases pin down which path owns an input, so that a plain letter arrives
 * only as text and a Ctrl letter only as a key.
 */
#include "toolkit/window/WindowKeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using Vx::Uix::WindowKeys;

struct KeyCase {
    const char* what;
    int32_t symbol;
    uint16_t mods;
    bool produces;
    // Ctrl and Cmd letters have no code of their own: this holds 0, or 1 with Shift, so
    // Ctrl+Shift+Z is code 1, character 26.
    int32_t code;
    // For arrows, Home, End and Tab with Shift this is a flag of 1, not a typed character; for
    // Ctrl letters it is the place in the alphabet, A = 1 to Z = 26.
    int32_t character;
};

TEST(WindowKeysTest, KeyTableWithModifiers) {
    const KeyCase cases[] = {
        {"Tab", SDLK_TAB, KMOD_NONE, true, 0x42, 9},
        {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, true, 0x42, 1},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, true, 0x41, 8},
        {"Return", SDLK_RETURN, KMOD_NONE, true, 0x44, 13},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, true, 0x44, 13},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, true, 0x45, 27},
        {"Delete", SDLK_DELETE, KMOD_NONE, true, 0x46, 127},
        {"Up", SDLK_UP, KMOD_NONE, true, 0x4C, 0},
        {"Shift+Down", SDLK_DOWN, KMOD_RSHIFT, true, 0x4D, 1},
        {"Right", SDLK_RIGHT, KMOD_NONE, true, 0x4E, 0},
        {"Shift+Left", SDLK_LEFT, KMOD_LSHIFT, true, 0x4F, 1},
        {"Ctrl+Left acts as Left", SDLK_LEFT, KMOD_LCTRL, true, 0x4F, 0},
        {"Page Up", SDLK_PAGEUP, KMOD_NONE, true, 0x4A, 0},
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, true, 0x4B, 0},
        {"keypad 9 without Num Lock", SDLK_KP_9, KMOD_NONE, true, 0x4A, 0},
        {"keypad 3 with Num Lock and Shift", SDLK_KP_3, KMOD_NUM | KMOD_LSHIFT, true, 0x4B, 0},
        {"keypad 9 with Num Lock types its digit", SDLK_KP_9, KMOD_NUM, false, 0, 0},
        {"Ctrl+Z", SDLK_z, KMOD_LCTRL, true, 0, 26},
        {"Ctrl+Shift+Z", SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, true, 1, 26},
        {"Ctrl+A", SDLK_a, KMOD_LCTRL, true, 0, 1},
        {"Ctrl+H is not Backspace's code", SDLK_h, KMOD_LCTRL, true, 0, 8},
        {"Cmd+S", SDLK_s, KMOD_LGUI, true, 0, 19},
        {"Cmd+Shift+A", SDLK_a, KMOD_RGUI | KMOD_LSHIFT, true, 1, 1},
        {"Cmd+Left gives nothing", SDLK_LEFT, KMOD_LGUI, false, 0, 0},
        {"Cmd+Tab gives nothing", SDLK_TAB, KMOD_LGUI, false, 0, 0},
        {"Ctrl+digit gives nothing", SDLK_1, KMOD_LCTRL, false, 0, 0},
        {"a plain letter arrives as text instead", SDLK_a, KMOD_NONE, false, 0, 0},
        {"Home", SDLK_HOME, KMOD_NONE, true, 0x70, 0},
        {"Shift+End", SDLK_END, KMOD_RSHIFT, true, 0x71, 1},
        {"Ctrl+Home is the text's start", SDLK_HOME, KMOD_LCTRL, true, 0x72, 0},
        {"Ctrl+Shift+End is the text's end", SDLK_END, KMOD_RCTRL | KMOD_LSHIFT, true, 0x73, 1},
        {"Cmd+Home gives nothing", SDLK_HOME, KMOD_LGUI, false, 0, 0},
        {"Insert has no code here", SDLK_INSERT, KMOD_NONE, false, 0, 0},
        {"F1 has no code here", SDLK_F1, KMOD_NONE, false, 0, 0},
    };
    for (const KeyCase& c : cases) {
        WindowKeys::Key key;
        bool produced = WindowKeys::translateKey(c.symbol, c.mods, key);
        EXPECT_EQ(produced, c.produces) << c.what;
        // The expected code and character count only when a key is produced; rows with false carry
        // zeros that are not compared.
        if (produced && c.produces) {
            EXPECT_EQ(key.code, c.code) << c.what;
            EXPECT_EQ(key.character, c.character) << c.what;
        }
    }
}

std::vector<int32_t> typed(const char* text, uint16_t mods = KMOD_NONE) {
    std::vector<int32_t> out;
    // The callback writes to a local by reference, so this relies on translateText making its
    // calls before it returns.
    WindowKeys::translateText(text, mods, Vx::Lang::Function<void(int32_t)>([&out](int32_t c) {
                                  out.push_back(c);
                              }));
    return out;
}

TEST(WindowKeysTest, TypedTextKeepsEveryAsciiCharacterAndDropsTheRest) {
    // 126 and 32 are the two ends of printable ASCII.
    EXPECT_EQ(typed("~"), std::vector<int32_t>{126});
    EXPECT_EQ(typed(" "), std::vector<int32_t>{32});
    // An accented letter has no character in the protocol; nothing of its bytes leaks out.
    EXPECT_TRUE(typed("\xC3\xA9").empty());
    EXPECT_TRUE(typed("\xE2\x82\xAC").empty());
    // Text committed in one event (an input method) keeps its ASCII characters around it.
    EXPECT_EQ(typed("a\xC3\xA9 b"), (std::vector<int32_t>{'a', ' ', 'b'}));
    // Tab and Delete already arrive through translateKey as characters 9 and 127, so passing them
    // here too would deliver them twice.
    EXPECT_TRUE(typed("\t\x7F").empty());
    EXPECT_TRUE(typed("x", KMOD_LCTRL).empty());
    EXPECT_TRUE(typed("x", KMOD_RGUI).empty());
    // Shift is already applied in the text, so it must not suppress it as Ctrl and Cmd do.
    EXPECT_EQ(typed("X", KMOD_LSHIFT), std::vector<int32_t>{'X'});
    EXPECT_TRUE(typed(nullptr).empty());
}

}  // namespace
