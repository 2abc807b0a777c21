// Helpers for toolkit tests: an offscreen window of a given size (SDL's offscreen video
// driver and software renderer, as CTest sets them), SDL events injected with SDL_PushEvent
// and dispatched by the window's own drain (handleInput), and pixels read back from the
// window's offscreen bitmap.
//
//     auto window = VxTest::Headless::openWindow(200, 100);
//     window->setRootView(root);
//     window->layout();
//     VxTest::Headless::click(*window, 10, 10);   // press and release, then handleInput
//     EXPECT_EQ(VxTest::Headless::pixel(*window, 10, 10), 0xFF112233u);
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/lang/Ref.h"
#include "toolkit/host/HostWindow.h"
#include "toolkit/window/Window.h"

namespace VxTest::Headless {

// Defaults the environment to SDL's offscreen driver and software renderer where nothing else
// is set; openWindow calls it, code that opens windows by other means calls it first. The
// software renderer draws into the window's own framebuffer: otherwise SDL probes OpenGL
// through EGL for it, which is slow and leaves allocations behind that the leak checker
// reports.
inline void prepareEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}

// Opens a window of width by height at a system-chosen place.
inline Vx::Ref<Vx::Uix::Window> openWindow(int width, int height,
                                           const Vx::Ref<Vx::Uix::Screen>& screen = nullptr) {
    prepareEnvironment();
    return Vx::Uix::Window::openWindow(screen, nullptr, 0, 0, width, height);
}

inline uint32_t windowId(const Vx::Uix::Window& window) {
    return window.getHost() ? window.getHost()->windowId : 0;
}

// Pushes one SDL event; nothing is dispatched until drain (or one of the helpers below).
inline void push(SDL_Event event) { SDL_PushEvent(&event); }

inline void drain(Vx::Uix::Window& window) { window.handleInput(); }

inline void pushKey(const Vx::Uix::Window& window, bool down, SDL_Keycode symbol,
                    uint16_t mods = KMOD_NONE) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = symbol;
    e.key.keysym.mod = mods;
    push(e);
}

// Typed text as one SDL_TEXTINPUT event (at most 31 bytes of UTF-8: the rest is cut off; type
// sends a longer text in several).
inline void pushText(const Vx::Uix::Window& window, const char* utf8) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowId(window);
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    push(e);
}

inline void pushMove(const Vx::Uix::Window& window, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId(window);
    e.motion.x = x;
    e.motion.y = y;
    push(e);
}

inline void pushButton(const Vx::Uix::Window& window, bool down, int x, int y,
                       uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId(window);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

inline void pushWheel(const Vx::Uix::Window& window, int dy) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId(window);
    e.wheel.y = dy;
    push(e);
}

// Key press and release of one key, dispatched.
inline void key(Vx::Uix::Window& window, SDL_Keycode symbol, uint16_t mods = KMOD_NONE) {
    pushKey(window, true, symbol, mods);
    pushKey(window, false, symbol, mods);
    drain(window);
}

// Typed text, dispatched: as SDL hands over a long input, in text events of at most 31 bytes
// each, cut between characters, so that a long line arrives whole.
inline void type(Vx::Uix::Window& window, const char* utf8) {
    constexpr size_t most = sizeof(SDL_TextInputEvent::text) - 1;
    char piece[most + 1];
    for (size_t at = 0, length = std::strlen(utf8); at < length;) {
        size_t end = at + most < length ? at + most : length;
        // A byte 10xxxxxx continues a character: the piece ends before the character it is in.
        while (end < length && end > at && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) end--;
        std::memcpy(piece, utf8 + at, end - at);
        piece[end - at] = '\0';
        pushText(window, piece);
        at = end;
    }
    drain(window);
}

// Move there, press and release, dispatched.
inline void click(Vx::Uix::Window& window, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
    pushMove(window, x, y);
    pushButton(window, true, x, y, button);
    pushButton(window, false, x, y, button);
    drain(window);
}

// The ARGB colour (0xAARRGGBB) of the offscreen bitmap at (x, y), window coordinates; 0 when
// it cannot be read. Paint first (window.paint() or a drain after a repaint request).
inline uint32_t pixel(Vx::Uix::Window& window, int x, int y) {
    uint32_t value = 0;
    return window.readOffscreenPixels(x, y, 1, 1, &value) ? value : 0;
}

}  // namespace VxTest::Headless
