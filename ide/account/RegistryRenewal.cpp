#include "ide/account/RegistryRenewal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Runnable.h"
#include "foundation/threading/Thread.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;

namespace {

std::atomic<bool> stopRequested{false};
// The timer sleeps on this between ticks, so stop wakes it at once instead of being polled.
std::mutex stopLock;
std::condition_variable stopSignal;
std::atomic<int64_t> ticks{0};
constexpr int64_t tickIntervalMs = 1000;
Ref<Vx::Threading::Thread> timerThread;

class Tick : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(Tick, "RiDir.RegistryRenewal.Tick", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    void run() override { RegistryRenewal::tick(); }
};

// Posts one tick a second until stop, which wakes it at once.
class Timer : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(Timer, "RiDir.RegistryRenewal.Timer", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit Timer(Vx::Uix::Window* window) : window(window) {}
    void run() override {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            next += std::chrono::milliseconds(tickIntervalMs);
            {
                std::unique_lock<std::mutex> hold(stopLock);
                if (stopSignal.wait_until(hold, next, [] { return stopRequested.load(std::memory_order_acquire); }))
                    return;
            }
            window->postToMainThread(Vx::make<Tick>());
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
    {
        std::lock_guard<std::mutex> hold(stopLock);
        stopRequested.store(true, std::memory_order_release);
    }
    stopSignal.notify_all();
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
