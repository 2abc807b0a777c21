// Vx::Js::JsRunDeadline: the stop flag of a runtime's outermost run, raised by a timer.
//
// An outermost run (a run or a call from the embedder) with a time limit begins a generation of
// its own and arms the process's deadline timer for it. The flag and the generation share one
// atomic word (the generation above, the flag in the lowest bit); the timer raises the flag only
// while the word still holds the generation it was armed for, so a timer that fires after its
// run ended leaves the next run alone. The end of a run disarms its timer under the timer's
// lock, so no timer touches a deadline that has gone.
//
// A check reads the word relaxed and tests one bit: cheap enough for every loop back-edge and
// call of both tiers and for the inner loops of every builtin whose work grows with its input
// (the string and array methods, sort, the Object key lists, JSON, regular expressions, the
// text form of an array, spread and the lists that for-in and for-of walk). The first check
// that sees the flag lowers it and calls the stop function the interpreter installed, which
// raises the error that ends the run; the code that unwinds after it is not stopped again.
//
// Code that holds no heap, such as a value's text form, finds the deadline of the run going on
// on its thread through running(): begin makes a deadline the thread's, end gives the thread
// back the one of the run it was nested in.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace Vx::Js {

class JsRunDeadline {
public:
    // Raises the error that ends the run; never returns.
    using Stop = void (*)();

    JsRunDeadline() noexcept = default;
    ~JsRunDeadline();
    JsRunDeadline(const JsRunDeadline&) = delete;
    JsRunDeadline& operator=(const JsRunDeadline&) = delete;

    void setStop(Stop stop) noexcept { stop_ = stop; }

    // An outermost run begins; a limit of 0 or less sets no deadline.
    void begin(int64_t limitMillis);
    // The outermost run ended: its timer is disarmed and the flag lowered.
    void end() noexcept;

    bool expired() const noexcept { return (word_.load(std::memory_order_relaxed) & 1) != 0; }
    void check() {
        if (expired()) [[unlikely]]
            stopNow();
    }
    // The same by the clock, for host code that blocked until about the deadline: the timer
    // may not have raised the flag yet.
    void checkClock() {
        if (expired() || (deadlineMillis_ != 0 && nowMillis() >= deadlineMillis_)) stopNow();
    }
    // The deadline of the outermost run going on on this thread, or nullptr outside every run.
    static JsRunDeadline* running() noexcept;

    // The milliseconds left before the run's deadline (0 once it passed); nullopt when the run
    // has none.
    std::optional<int64_t> remainingMillis() const noexcept;

    // The timer's side: raises the flag when the run of `generation` is still going on.
    void fire(uint64_t generation) noexcept;

    static int64_t nowMillis() noexcept;
    // The run this one's was nested in on its thread (see running()), or nullptr.
    JsRunDeadline* outer() const noexcept { return outer_; }

private:
    void disarm() noexcept;
    void stopNow();

    std::atomic<uint64_t> word_{0};
    uint64_t generation_ = 0;
    int64_t deadlineMillis_ = 0;
    uint64_t ticket_ = 0;
    Stop stop_ = nullptr;
    // The thread's running deadline when this one's run began (a run of another runtime that
    // this one's was nested in), given back at its end.
    JsRunDeadline* outer_ = nullptr;
    bool isRunning_ = false;
};

}  // namespace Vx::Js
