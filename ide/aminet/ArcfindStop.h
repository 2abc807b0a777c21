// RiDir::ArcfindStop: the one-way stop request of one arcfind run, set on the main thread when a
// newer request makes the run's reply useless, read by the Aminet worker: a run not started yet
// never starts, a running one is ended. Each run gets a fresh one; only an atomic crosses the
// threads.
#pragma once

#include <atomic>

#include "foundation/lang/Object.h"

namespace RiDir {

class ArcfindStop : public Vx::Lang::Object {
    VX_OBJECT(ArcfindStop, "RiDir.ArcfindStop", Vx::Lang::Object)
public:
    ArcfindStop() = default;

    void request() noexcept { requested_.store(true, std::memory_order_release); }
    bool isRequested() const noexcept { return requested_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> requested_{false};
};

}  // namespace RiDir
