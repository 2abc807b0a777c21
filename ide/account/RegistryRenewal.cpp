#include "ide/account/RegistryRenewal.h"

#include <atomic>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Runnable.h"
#include "foundation/threading/Thread.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int64_t> ticks{0};
Ref<Vx::Threading::Thread> timerThread;

class Tick : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(Tick, "RiDir.RegistryRenewal.Tick", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    void run() override { RegistryRenewal::tick(); }
};

// Posts one tick a second; it looks at the stop flag often so stop never waits long.
class Timer : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(Timer, "RiDir.RegistryRenewal.Timer", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit Timer(Vx::Uix::Window* window) : window(window) {}
    void run() override {
        int32_t slices = 0;
        while (!stopRequested.load(std::memory_order_acquire)) {
            Vx::Threading::Thread::sleep(50);
            if (++slices < 20) continue;
            slices = 0;
            if (!stopRequested.load(std::memory_order_acquire)) window->postToMainThread(Vx::make<Tick>());
        }
    }
    Vx::Uix::Window* window;
};

}  // namespace

void RegistryRenewal::start(Vx::Uix::Window* window) {
    VX_FRAME();
    tick();
    if (timerThread || !window) return;
    stopRequested.store(false, std::memory_order_release);
    timerThread = Vx::make<Vx::Threading::Thread>(Vx::make<Timer>(window));
    timerThread->start();
}

void RegistryRenewal::stop() {
    VX_FRAME();
    if (!timerThread) return;
    stopRequested.store(true, std::memory_order_release);
    timerThread->join();
    timerThread = nullptr;
}

bool RegistryRenewal::isRunning() { return timerThread != nullptr; }

int64_t RegistryRenewal::tickCount() { return ticks.load(); }

void RegistryRenewal::tick() {
    // No registry account exists yet in this build, so there is never a session to renew.
    ticks.fetch_add(1);
}

}  // namespace RiDir
