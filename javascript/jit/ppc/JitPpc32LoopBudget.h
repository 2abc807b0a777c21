// Vx::Js::Jit::JitPpc32LoopBudget: the time limit's countdown in the loops of a PowerPC
// translation (see JitLoopBudget for the scheme).
//
// At the start of each loop head's step, before anything of the step:
//     lis r31, cell@h ; ori r31, r31, cell@l     the budget word's address (marked)
//     lwz r30, 0(r31) ; addic. r30, r30, -1 ; stw r30, 0(r31)
//     bne +8 ; b check                            to this head's check at zero, out of the loop's way
// and after the function's last code, one check per head:
//     lis r30, 1 ; ori r30, r30, 0 ; stw r30, 0(r31)    the word filled again
//     mr r29, r3 ; mr r30, r4                     the value on top, in registers a routine keeps
//     lis r12, id@h ; ori r12, r12, id@l ; mtctr r12 ; bctrl    the host's check
//     cmpwi r4, 0                                 its answer (low word): non-zero past the limit
//     mr r3, r29 ; mr r4, r30
//     bne stop                                    to the translation's stop exit
//     b back                                      to the code after the head's countdown
// The stop exit, which the translator emits once before the checks, is its exit sequence: it
// releases what the code owns and returns, and the native entry then raises the time-limit
// error the check kept (a loop stops at a step's start, where the frame is as a return finds it).
// r29 to r31 are the translation's scratch registers and hold nothing across steps; no
// condition field is live at the start of a step; the link register is saved in the frame.
#pragma once

#include <cstdint>
#include <vector>

namespace Vx::Js {
class JsCompiledFunction;
}

namespace Vx::Js::Jit {

class JitEmitterPpc32;

class JitPpc32LoopBudget {
public:
    static constexpr int64_t countdownBytes = 28;
    static constexpr int64_t checkBytes = 56;

    explicit JitPpc32LoopBudget(const JsCompiledFunction& compiled);
    // When there are loops, takes the budget word (8 bytes) from the emitter's data area and
    // fills it; false when the function has loops and no word can be had.
    bool takeWord(JitEmitterPpc32& em);
    int64_t extraBytes() const noexcept { return static_cast<int64_t>(heads_.size()) * (countdownBytes + checkBytes); }
    bool isHead(int32_t pc) const noexcept;
    void countdown(JitEmitterPpc32& em);
    bool hasLoops() const noexcept { return !heads_.empty(); }
    // The checks, each leaving for `stopExit` (a code offset) past the time limit; false when a
    // branch cannot reach.
    bool emitChecks(JitEmitterPpc32& em, int64_t stopExit);

private:
    std::vector<int32_t> heads_;
    std::vector<int64_t> sites_;  // offset of each countdown's branch to its check
    int64_t cell_ = 0;
};

}  // namespace Vx::Js::Jit
