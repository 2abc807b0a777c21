// Vx::Js::Jit::JitM68kLoopBudget: the time limit's countdown in the loops of a 68020 translation
// (both modes; see JitLoopBudget for the scheme).
//
// At the start of each loop head's step, before anything of the step:
//     subq.l #1, (cell).l          the budget word in the data area
//     beq.w  check                 to this head's check, out of the loop's way
// and after the function's last step, one check per head:
//     move.l #iterations, (cell).l
//     movem.l d0-d1/a1, -(sp)      what a called routine may change and a translation keeps
//     movea.l #LoopCheck, a0
//     jsr (a0)
//     tst.l  d1                    the check's answer (low word): non-zero past the time limit
//     movem.l (sp)+, d0-d1/a1
//     bne.w  stop                  to the translation's stop exit
//     bra.w  back                  to the code after the head's countdown
// The stop exit, which the translator emits once before the checks, is its exit sequence: it
// releases what the code owns and returns, and the native entry then raises the time-limit
// error the check kept (a loop stops at a step's start, where the frame is as a return finds it).
// No condition codes are live at the start of a step, and a0 holds nothing across steps. Both
// long branches reach 32 KB, which no translation comes near; short branches over a loop grow by
// the 10 bytes of its countdown only.
#pragma once

#include <cstdint>
#include <vector>

namespace Vx::Js {
class JsCompiledFunction;
}

namespace Vx::Js::Jit {

class JitEmitter;

class JitM68kLoopBudget {
public:
    static constexpr int64_t countdownBytes = 10;
    static constexpr int64_t checkBytes = 34;
    // A back jump in the word form, and a stop exit of the shortest kind (INT32's).
    static constexpr int64_t widenedBytes = 2;
    static constexpr int64_t stopExitBytes = 6;

    // Finds the loop heads of the function.
    explicit JitM68kLoopBudget(const JsCompiledFunction& compiled);
    // When there are loops, takes the budget word from the emitter's data area (made `areaSize`
    // bytes long at its first use; the word takes 8 bytes, so that cells after it stay aligned)
    // and fills it. False when the function has loops and no word
    // can be had: the translation is then refused.
    bool takeWord(JitEmitter& e, int64_t areaSize);
    // The code room the countdowns and checks take.
    int64_t extraBytes() const noexcept {
        if (heads_.empty()) return 0;
        return static_cast<int64_t>(heads_.size()) * (countdownBytes + checkBytes + widenedBytes) + stopExitBytes;
    }
    bool isHead(int32_t pc) const noexcept;
    // The countdown, at the start of the step of a head.
    void countdown(JitEmitter& e);
    bool hasLoops() const noexcept { return !heads_.empty(); }
    // The checks, after the last step, each leaving for `stopExit` (a code offset) past the time
    // limit; false when a branch cannot reach (the translation is then refused).
    bool emitChecks(JitEmitter& e, int64_t stopExit);
    // A backward jump just written at `at` to bytecode index `target`, whose step starts at code
    // offset `back`: when it is out of the short form's reach only by the countdown of that
    // loop head, it takes the word form (true), so that every loop whose back jump reached
    // before heads counted down still translates. Otherwise nothing is changed (false).
    bool widenBackJump(JitEmitter& e, int64_t at, int32_t target, int64_t back) const;

private:
    std::vector<int32_t> heads_;
    std::vector<int64_t> sites_;  // offset of each countdown's beq.w
    int64_t cell_ = 0;
};

}  // namespace Vx::Js::Jit
