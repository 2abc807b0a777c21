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
// The stop exit, which the translator emits once before the checks, marks the translation's stop
// word and then is its exit sequence: it releases what the code owns and returns, and the native
// entry then raises the time-limit error the check kept (a loop stops at a step's start, where
// the frame is as a return finds it):
//     st (stop).l
// A direct call of translated code that can stop clears the callee's stop word before and tests
// it after (the call leaves the frame as a step's start finds it, the arguments taken off):
//     clr.l (callee stop).l        before the arguments are pushed
//     ... the call ...
//     tst.l (callee stop).l
//     bne.w stop                   to this translation's stop exit
// so a translation with such a call has a stop exit (and a stop word) whether it loops or not.
// No condition codes are live at the start of a step or after a call, and a0 holds nothing
// across steps. The long branches reach 32 KB, which no translation comes near; short branches
// over a loop grow by the 10 bytes of its countdown only, and over a call by its 16 bytes of
// stop test.
#pragma once

#include <cstdint>
#include <vector>

#include "javascript/jit/m68k/JitEmitter.h"

namespace Vx::Js {
class JsCompiledFunction;
}

namespace Vx::Js::Jit {

class JitM68kLoopBudget {
public:
    static constexpr int64_t countdownBytes = 10;
    static constexpr int64_t checkBytes = 34;
    // A back jump in the word form, and a stop exit of the shortest kind (INT32's) with the mark
    // of the stop word before it.
    static constexpr int64_t widenedBytes = 2;
    static constexpr int64_t stopExitBytes = 12;
    // The clear and the test of a callee's stop word around a direct call.
    static constexpr int64_t callStopBytes = 16;

    // Finds the loop heads and the calls of the function.
    explicit JitM68kLoopBudget(const JsCompiledFunction& compiled);
    // When there are loops, takes the budget word and the stop word from the emitter's data area
    // (made `areaSize` bytes long at its first use; the two take 8 bytes, so that cells after
    // them stay aligned) and fills them. False when the function has loops and no word can be
    // had: the translation is then refused.
    bool takeWord(JitEmitter& e, int64_t areaSize);
    // The code room the countdowns, the checks, the stop tests of the calls and the stop exit
    // take.
    int64_t extraBytes() const noexcept {
        if (heads_.empty() && calls_ == 0) return 0;
        return static_cast<int64_t>(heads_.size()) * (countdownBytes + checkBytes + widenedBytes) +
               static_cast<int64_t>(calls_) * callStopBytes + stopExitBytes;
    }
    bool isHead(int32_t pc) const noexcept;
    // The countdown, at the start of the step of a head.
    void countdown(JitEmitter& e);
    bool hasLoops() const noexcept { return !heads_.empty(); }
    // Around a direct call of code whose stop word is `calleeStop`: the clear before it, and the
    // test after it with its branch to the stop exit (kept in the emitter's stopBranches).
    static void clearStop(JitEmitter& e, int64_t calleeStop);
    static void leaveIfStopped(JitEmitter& e, int64_t calleeStop);
    // Whether the translation leaves by a stop exit: it loops, or a call's test leads there.
    bool canStop(const JitEmitter& e) const noexcept { return hasLoops() || !e.stopBranches.empty(); }
    // The first instruction of the stop exit: the mark of this translation's own stop word (taken
    // from the data area now when the function has no loops). False when no word can be had.
    bool markStopped(JitEmitter& e);
    // The address of this translation's stop word; 0 when it has none (it never stops).
    int64_t stopWord() const noexcept;
    // The checks, after the last step, each leaving for `stopExit` (a code offset) past the time
    // limit, and the branches of the calls' stop tests patched to it; false when a branch cannot
    // reach (the translation is then refused).
    bool emitChecks(JitEmitter& e, int64_t stopExit);
    // A backward jump just written at `at` to bytecode index `target`, whose step starts at code
    // offset `back`: when it is out of the short form's reach only by the countdown of that
    // loop head, it takes the word form (true), so that every loop whose back jump reached
    // before heads counted down still translates. Otherwise nothing is changed (false).
    bool widenBackJump(JitEmitter& e, int64_t at, int32_t target, int64_t back) const;

private:
    std::vector<int32_t> heads_;
    int32_t calls_ = 0;
    std::vector<int64_t> sites_;  // offset of each countdown's beq.w
    int64_t cell_ = 0;
    int64_t areaSize_ = 0;
};

}  // namespace Vx::Js::Jit
