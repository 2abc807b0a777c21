#include "ide/program/MainLoop.h"

#include <SDL.h>

#include "foundation/lang/Exception.h"
#include "foundation/threading/Mutex.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/js/JsHttpRegistry.h"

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
    bool posted = hasPostedRunnables(window);
    window.pumpMainThreadTasks();
    int32_t tasks = Vx::Threading::TaskScheduler::handleMainTasks();
    Js::JsHttpRegistry::sweep();
    return posted || tasks > 0 || window.repaintPending.load();
}

void MainLoop::run(Vx::Uix::Window& window) {
    VX_FRAME();
    while (window.isOpen()) {
        if (!runPass(window) && window.isOpen()) waitForEvent(idleWaitMs);
    }
}

void MainLoop::waitForEvent(int32_t timeoutMs) {
    // SDL only peeks here: the window's own drain takes the event in the next pass.
    SDL_WaitEventTimeout(nullptr, timeoutMs);
}

}  // namespace RiDir
