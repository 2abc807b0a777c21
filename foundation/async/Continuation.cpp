/*
 * Whichever of resume and the destructor first flips done_ through disarm drives the paused state,
 * so the two cannot both continue it. The state must be attached before then: a handle without one
 * is spent silently.
 */
#include "foundation/async/Continuation.h"

#include "foundation/async/ContinuationCancelledException.h"

namespace Vx::Async {

Ref<Continuation> Continuation::attachState(const Ref<Continuation>& continuation, SuspendedState* state) {
    if (continuation) continuation->state_ = state;
    return continuation;
}

bool Continuation::disarm() noexcept {
    bool expected = false;
    return done_.compare_exchange_strong(expected, true, std::memory_order_acq_rel, std::memory_order_acquire);
}

void Continuation::resume() {
    if (!disarm()) return;
    if (state_) state_->continueWith(nullptr);
}

Continuation::~Continuation() {
    if (!disarm() || !state_) return;
    Ref<Lang::Exception> cancelled;
    // Destructors are noexcept, so a raise leaving this block would terminate the process.
    try {
        cancelled = make<ContinuationCancelledException>();
        cancelled->addStackTraceItem(VX_STR("Continuation dropped without resume"));
    } catch (RaisedBase& e) {
        cancelled = e.exception();  // out of memory: the method still must not stay paused
    }
    state_->continueWith(cancelled);
}

}  // namespace Vx::Async
