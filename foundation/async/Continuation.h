// Vx::Async::Continuation: the one-shot handle that continues a paused awaitable method.
//
// The handle becomes done exactly once, through one compare-and-swap: either the first
// resume continues the method on the resuming thread, or the handle's release without a
// resume continues it, on the releasing thread, with a ContinuationCancelledException. The
// paused state is not owned by the handle; the awaitable machinery (Awaitable.h) binds it.
#pragma once

#include <atomic>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Object.h"

namespace Vx::Async {

namespace Detail {
class SuspendPoint;
}

// The paused method as a handle sees it: go on with no failure, or with the given one.
class SuspendedState {
public:
    virtual void continueWith(const Ref<Lang::Exception>& failure) noexcept = 0;

protected:
    SuspendedState() = default;
    ~SuspendedState() = default;
};

class Continuation : public Lang::Object {
    VX_OBJECT(Continuation, "Vx.Async.Continuation", Lang::Object)
public:
    Continuation() = default;
    ~Continuation() override;
    Continuation(const Continuation&) = delete;
    Continuation& operator=(const Continuation&) = delete;

    // Binds the paused state; does nothing for a null handle. Answers the same handle.
    static Ref<Continuation> attachState(const Ref<Continuation>& continuation, SuspendedState* state);

    // The first call continues the paused method on this thread and returns when it pauses
    // again or completes; later calls do nothing.
    void resume();
    bool isDone() const noexcept { return done_.load(std::memory_order_acquire); }

private:
    friend class Detail::SuspendPoint;
    // Marks the handle done without continuing anything; false when it already was.
    bool disarm() noexcept;

    std::atomic<bool> done_{false};
    SuspendedState* state_ = nullptr;
};

}  // namespace Vx::Async
