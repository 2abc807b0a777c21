// Vx::Uix::HostWindow: the host half of a Vx::Uix::Window, the SDL window with its renderer.
//
// Opening makes the SDL window and an accelerated renderer with render-target textures, and
// falls back to the software renderer. The renderer is reported to HostRenderer when made and
// before it is destroyed; the renderer of the window opened last is the process's primary
// renderer, with which bitmaps are made while no window is at hand.
//
// The drain polls SDL's queue empty without waiting and hands over the events of this window
// (or of no window) translated into HostWindowEvent records; events of another open window
// go back on the queue once the drain is done, so that window's own drain finds them.
//
// The flags that other threads raise (redrawRequested) are atomic; everything else is for the
// main thread. The main loop sleeps in waitForEvent until an event arrives, and other threads
// (or the main thread itself, for work it queued) end that sleep with wakeMainLoop, which puts
// one windowless wake-up event on SDL's queue; the drain takes it like any other event.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/host/HostWindowEvent.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace Vx::Uix {

class HostWindow {
public:
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Opens an SDL window titled "vx-ui" at (x, y), or where the system chooses for a
    // coordinate of 0 or less, of the given size in whole pixels, resizable and high-DPI
    // aware. Failures are written to standard error; the record is returned either way and
    // then has no window (isOpen false). `owner` (the Window object) keys the renderer in
    // HostRenderer, which makes it the primary renderer.
    static std::unique_ptr<HostWindow> open(const void* owner, double x, double y, double width,
                                            double height);

    bool hasWindow() const noexcept { return window != nullptr; }
    bool hasRenderer() const noexcept { return renderer != nullptr; }
    // Destroys renderer and window and sets closeRequested.
    void destroy() noexcept;

    // Passes every pending event of this window to `handle`, in order, and returns when the
    // host queue is empty.
    void drainEvents(const Lang::Function<void(const HostWindowEvent&)>& handle);

    // Blocks until an event is queued (a wake-up included) or timeoutMs have passed; the event
    // stays queued for the next drain. Any thread.
    static void waitForEvent(int32_t timeoutMs) noexcept;
    // Ends a waitForEvent now or makes the next one return at once; at most one wake-up event
    // waits in the queue at a time. Any thread.
    static void wakeMainLoop() noexcept;

    void setTitle(const Lang::String* title) noexcept;
    // The renderer's output size in pixels; false without a renderer.
    bool readOutputSize(int32_t& width, int32_t& height) const noexcept;
    // The window's size in output pixels as SDL knows it now; false without a window and a
    // renderer. A resize goes by it: the OpenGL renderer under X11 still answers the old output
    // size while the resize events are drained, and catches up only later.
    bool readPixelSize(int32_t& width, int32_t& height) const noexcept;
    // SDL's window size (window units), used for the present copy.
    void readWindowSize(int32_t& width, int32_t& height) const noexcept;

    // The end of a present: renderer target back to the window (reported to the drawing back
    // end), no clip, the whole offscreen texture (when there is one) copied over the window
    // unless the window keeps its frame (keepsFrame), the offscreen dump written when VXUI_DUMP
    // asks for it, and the frame shown.
    void present(SDL_Texture* offscreen) noexcept;

    // Reads `w` by `h` pixels at (x, y) of a render-target texture as ARGB8888 into `out`
    // (w * h values, row by row); false when the texture or the read fails.
    static bool readTexturePixels(SDL_Renderer* renderer, SDL_Texture* texture, int32_t x,
                                  int32_t y, int32_t w, int32_t h, uint32_t* out) noexcept;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    uint32_t windowId = 0;
    std::atomic<bool> closeRequested{false};
    std::atomic<bool> redrawRequested{false};
    // Frames handed to the display so far (tests read it).
    uint64_t presentCount = 0;
    // Whether the window's pixels stay from one present to the next (the software renderer's
    // window surface), so a present needs only what was flushed onto it since.
    bool keepsFrame = false;
    int16_t lastPointerX = 0;
    int16_t lastPointerY = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    uint8_t pixelScale = 1;
    // The strip and generation the menu bar was last built from (identity only).
    Ref<Lang::Object> installedMenuStrip;
    int32_t installedGeneration = 0;
    bool menuInstalled = false;

private:
    HostWindow() = default;
    // Fills a Resized event and stores the size when the pixel size differs from the stored one.
    bool takeSizeChange(HostWindowEvent& event) noexcept;
};

}  // namespace Vx::Uix
