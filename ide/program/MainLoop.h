// RiDir::MainLoop: one pass of the IDE's main loop and the idle wait between passes.
//
// A pass runs, in this order: the window's input handling (events, menu actions, menu bar,
// pending repaint), the focused view's idle tick, the runnables posted to the window, the task
// scheduler's main-thread tasks and the sweep of timed-out script HTTP requests. When a pass
// found nothing to do, the loop waits for the next host event for at most idleWaitMs instead
// of polling again at once, so an idle IDE does not keep a core busy; a runnable posted from
// another thread is picked up after that wait at the latest.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "toolkit/window/Window.h"

namespace RiDir {

class MainLoop : public Vx::Lang::Object {
    VX_OBJECT(MainLoop, "RiDir.MainLoop", Vx::Lang::Object)
public:
    static constexpr int32_t idleWaitMs = 16;

    // Runs one pass; answers whether it found work (posted runnables, tasks, a repaint).
    static bool runPass(Vx::Uix::Window& window);
    // Runs passes until the window is no longer open; an exception of a step leaves at once.
    static void run(Vx::Uix::Window& window);
    // Blocks until a host event is queued or the time has passed.
    static void waitForEvent(int32_t timeoutMs);
};

}  // namespace RiDir
