// RiDir::MainLoop: one pass of the IDE's main loop and the idle wait between passes.
//
// A pass runs, in this order: the window's input handling (events, menu actions, menu bar,
// pending repaint), the focused view's idle tick, the runnables posted to the window, the task
// scheduler's main-thread tasks and the sweep of timed-out script HTTP requests. When a pass
// found nothing to do, the loop sleeps until the next host event or the next deadline it knows
// of (the focused view's idle tick, such as a caret blink, and the earliest script HTTP
// time-out), and at most maxIdleWaitMs. Work from other threads ends the sleep at once: a
// runnable posted to the window, a repaint request and a task queued for the main thread each
// put a wake-up event on the host queue. So an idle IDE wakes only when something is due.
// A pass also runs the loop's periodic look (the open tabs' files on disk) when a second has
// passed since the last one; as the sleep ends within a second, it runs about once a second
// and never keeps the loop awake.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "toolkit/window/Window.h"

namespace RiDir {

class MainLoop : public Vx::Lang::Object {
    VX_OBJECT(MainLoop, "RiDir.MainLoop", Vx::Lang::Object)
public:
    // The longest sleep without a known deadline.
    static constexpr int32_t maxIdleWaitMs = 1000;
    // The least time between two periodic looks.
    static constexpr int64_t periodicLookMs = 1000;
    // What a pass runs at most once per periodicLookMs; the editor tabs set it.
    static inline Vx::Lang::Function<void()> periodicLook;
    // When periodicLook last ran (milliseconds of the clock).
    static inline int64_t lastPeriodicLookMs = 0;

    // Runs one pass; answers whether it found work (posted runnables, tasks, a repaint).
    static bool runPass(Vx::Uix::Window& window);
    // Runs passes until the window is no longer open; an exception of a step leaves at once.
    static void run(Vx::Uix::Window& window);
    // How long an idle loop may sleep at `nowMillis`: until the earliest deadline, within
    // 0..maxIdleWaitMs.
    static int32_t idleWaitMs(Vx::Uix::Window& window, int64_t nowMillis);
    // Blocks until a host event (a wake-up included) is queued or the time has passed.
    static void waitForEvent(int32_t timeoutMs);
};

}  // namespace RiDir
