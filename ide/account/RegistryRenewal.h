// RiDir::RegistryRenewal: keeps the registry sign-in alive: one tick at start, then a timer
// thread that posts a tick to the main thread every second until stop.
//
// The registry account (token refresh, the account file) arrives with the account subsystem;
// a tick of this build finds no signed-in session and does nothing more.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Uix {
class Window;
}

namespace RiDir {

class RegistryRenewal : public Vx::Lang::Object {
    VX_OBJECT(RegistryRenewal, "RiDir.RegistryRenewal", Vx::Lang::Object)
public:
    static void start(Vx::Uix::Window* window);
    // Stops and joins the timer thread; safe without a start and when called twice.
    static void stop();
    static bool isRunning();
    // Ticks run so far (on the main thread).
    static int64_t tickCount();
    // One renewal tick, on the main thread.
    static void tick();
};

}  // namespace RiDir
