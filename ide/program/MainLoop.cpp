/*
 * Drives the window's main thread: run repeats runPass while the window is open, and a pass that
 * reports work leads straight into the next. Only after an idle pass does idleWaitMs turn the
 * nearest deadline into a sleep for waitForEvent. The scheduler's wake hook is set for exactly as
 * long as run lasts.
 */
#include "ide/program/MainLoop.h"

#include <algorithm>

#include "foundation/lang/Date.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/Mutex.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/js/JsHttpRegistry.h"
#include "toolkit/host/HostWindow.h"

namespace RiDir {

namespace {

bool hasPostedRunnables(Vx::Uix::Window& window) {
    Vx::Threading::Mutex::Hold hold(*window.queueLock);
    return window.mainThreadTasks && !window.mainThreadTasks->isEmpty();
}

}  // namespace

bool MainLoop::runPass(Vx::Uix::Window& window) {
    VX_FRAME();
    window.handleInput();
    window.tickFocusedView();
    // Asked before the pump, since runnables it has already run would no longer show in the queue.
    bool posted = hasPostedRunnables(window);
    window.pumpMainThreadTasks();
    int32_t tasks = Vx::Threading::TaskScheduler::handleMainTasks();
    Js::JsHttpRegistry::sweep();
    if (periodicLook) {
        const int64_t now = static_cast<int64_t>(Vx::Lang::Date::getMillis());
        // A clock set back starts the count again rather than stopping the looks.
        if (now - lastPeriodicLookMs >= periodicLookMs || now < lastPeriodicLookMs) {
            // Stored before the call, so the interval counts from a look's start.
            lastPeriodicLookMs = now;
            periodicLook();
        }
    }
    return posted || tasks > 0 || window.repaintPending.load();
}

void MainLoop::run(Vx::Uix::Window& window) {
    VX_FRAME();
    Vx::Threading::TaskScheduler::setMainWakeHook([]() { Vx::Uix::HostWindow::wakeMainLoop(); });
    try {
        while (window.isOpen()) {
            // A pass may close the window; checking again avoids one last sleep.
            if (runPass(window) || !window.isOpen()) continue;
            const int32_t wait = idleWaitMs(window, static_cast<int64_t>(Vx::Lang::Date::getMillis()));
            if (wait > 0) waitForEvent(wait);
        }
    } catch (...) {
        Vx::Threading::TaskScheduler::setMainWakeHook(nullptr);
        throw;
    }
    Vx::Threading::TaskScheduler::setMainWakeHook(nullptr);
}

int32_t MainLoop::idleWaitMs(Vx::Uix::Window& window, int64_t nowMillis) {
    int64_t due = window.nextIdleTickMillis();
    const int64_t http = Js::JsHttpRegistry::nextDeadline();
    // A negative time means no deadline. At 5000, a tick due at 5400 and a time-out at 5150 give a
    // 150 ms wait.
    if (http >= 0 && (due < 0 || http < due)) due = http;
    if (due < 0) return maxIdleWaitMs;
    if (due <= nowMillis) return 0;
    // Capped in 64 bits, so a distant deadline cannot overflow the narrowing cast.
    return static_cast<int32_t>(std::min<int64_t>(due - nowMillis, maxIdleWaitMs));
}

void MainLoop::waitForEvent(int32_t timeoutMs) {
    Vx::Uix::HostWindow::waitForEvent(timeoutMs);
}

}  // namespace RiDir
