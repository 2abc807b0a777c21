// RiDir::StepRunControl: what the user's side of a step run (the progress dialog, on the main
// thread) and the worker running its steps share: a cancel request and the run's time limit.
// The worker looks at both on every poll; only atomics cross the threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/lang/Object.h"

namespace RiDir {

class StepRunControl : public Vx::Lang::Object {
    VX_OBJECT(StepRunControl, "RiDir.StepRunControl", Vx::Lang::Object)
public:
    // 0 or less: the run may take as long as its steps do.
    explicit StepRunControl(int64_t timeLimitMillis = 0) : timeLimitMillis(timeLimitMillis) {}

    void cancel() noexcept { cancelled_.store(true); }
    bool isCancelled() const noexcept { return cancelled_.load(); }

    // For the whole run, counted from its first step's start.
    const int64_t timeLimitMillis;

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace RiDir
