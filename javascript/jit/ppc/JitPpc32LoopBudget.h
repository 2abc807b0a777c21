// Vx::Js::Jit::JitPpc32LoopBudget: the time limit's countdown in the loops of a PowerPC
// translation (see JitLoopBudget for the scheme).
//
// The count lives in the frame while the function runs, in a word after the spill area that r1
// reaches in one instruction, and in the budget word of the data area between calls, so that a
// function's calls go on from where the last one stopped:
//     lis r31, cell@h ; ori r31, r31, cell@l      after the prologue's stmw (marked), and
//     lwz r30, 0(r31) ; stw r30, count(r1)        the word into the frame
// At the start of each loop head's step, before anything of the step, four instructions a turn:
//     lwz r30, count(r1) ; addic. r30, r30, -1 ; stw r30, count(r1)
//     bne +8 ; b check                            to this head's check at zero, out of the loop's way
// At every exit, before the epilogue (the result is back in r3:r4 by then):
//     lwz r30, count(r1) ; lis r31, cell@h ; ori r31, r31, cell@l ; stw r30, 0(r31)
// and after the function's last code, one check per head:
//     lis r30, 1 ; ori r30, r30, 0 ; stw r30, count(r1)    the count filled again
//     mr r29, r3 ; mr r30, r4                     the value on top, in registers a routine keeps
//     lis r12, id@h ; ori r12, r12, id@l ; mtctr r12 ; bctrl    the host's check
//     cmpwi r4, 0                                 its answer (low word): non-zero past the limit
//     mr r3, r29 ; mr r4, r30
//     bne stop                                    to the translation's stop exit
//     b back                                      to the code after the head's countdown
// The stop exit, which the translator emits once before the checks, marks the translation's stop
// word and then is its exit sequence: it releases what the code owns and returns, and the native
// entry then raises the time-limit error the check kept (a loop stops at a step's start, where
// the frame is as a return finds it):
//     lis r12, stop@ha ; li r0, 1 ; stw r0, stop@l(r12)       (the halves marked)
// A direct call of translated code that can stop clears the callee's stop word before and tests
// it after (the call leaves the frame as a step's start finds it):
//     lis r12, stop@ha ; li r0, 0 ; stw r0, stop@l(r12)       before the arguments are loaded
//     ... the call ...
//     lis r12, stop@ha ; lwz r0, stop@l(r12) ; cmpwi r0, 0
//     bne stop                                to this translation's stop exit
// so a translation with such a call has a stop exit (and a stop word) whether it loops or not.
// r0 and r12 hold nothing across instructions of the pass, and the result of the call stays in
// r3:r4. r29 to r31 are the translation's scratch registers and hold nothing across steps; no
// condition field is live at the start of a step; the link register is saved in the frame. The
// stop exit, like every other, puts the count (filled again by the check) back in the word.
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
    static constexpr int64_t countdownBytes = 20;
    static constexpr int64_t checkBytes = 56;
    // The count into the frame after the prologue, and back at the stop exit.
    static constexpr int64_t entryAndExitBytes = 48;
    // The clear and the test of a callee's stop word around a direct call, and a stop exit of a
    // function without loops (the mark of its stop word and the epilogue).
    static constexpr int64_t callStopBytes = 28;
    static constexpr int64_t stopExitBytes = 32;

    explicit JitPpc32LoopBudget(const JsCompiledFunction& compiled);
    // When there are loops, takes the budget word and the stop word (8 bytes) from the emitter's
    // data area and fills them; false when the function has loops and no word can be had.
    bool takeWord(JitEmitterPpc32& em);
    int64_t extraBytes() const noexcept {
        int64_t calls = static_cast<int64_t>(calls_) * callStopBytes;
        if (heads_.empty()) return calls_ == 0 ? 0 : calls + stopExitBytes;
        return entryAndExitBytes + static_cast<int64_t>(heads_.size()) * (countdownBytes + checkBytes) + calls + stopExitBytes;
    }
    // The frame's bytes for the count (0 without loops), and where the count lives: a frame of
    // `frameBytesBefore` bytes gains them at its end.
    int32_t frameBytes() const noexcept { return heads_.empty() ? 0 : 8; }
    void placeInFrame(int32_t frameBytesBefore) noexcept { frameOffset_ = frameBytesBefore; }
    bool isHead(int32_t pc) const noexcept;
    // The budget word into the frame (after the prologue) and back (at an exit); nothing
    // without loops.
    void enter(JitEmitterPpc32& em) const;
    void leave(JitEmitterPpc32& em) const;
    void countdown(JitEmitterPpc32& em);
    bool hasLoops() const noexcept { return !heads_.empty(); }
    // Around a direct call of code whose stop word is `calleeStop`: the clear before it, and the
    // test after it with its branch to the stop exit (kept in the emitter's stopBranches).
    static void clearStop(JitEmitterPpc32& em, int64_t calleeStop);
    static void leaveIfStopped(JitEmitterPpc32& em, int64_t calleeStop);
    // Whether the translation leaves by a stop exit: it loops, or a call's test leads there.
    bool canStop(const JitEmitterPpc32& em) const noexcept;
    // The first instructions of the stop exit: the mark of this translation's own stop word
    // (taken from the data area now when the function has no loops). False when no word can be
    // had.
    bool markStopped(JitEmitterPpc32& em);
    // The address of this translation's stop word; 0 when it has none (it never stops).
    int64_t stopWord() const noexcept;
    // The checks, each leaving for `stopExit` (a code offset) past the time limit, and the
    // branches of the calls' stop tests patched to it; false when a branch cannot reach.
    bool emitChecks(JitEmitterPpc32& em, int64_t stopExit);

private:
    void cellAddress(JitEmitterPpc32& em) const;

    std::vector<int32_t> heads_;
    int32_t calls_ = 0;
    std::vector<int64_t> sites_;  // offset of each countdown's branch to its check
    int64_t cell_ = 0;
    int32_t frameOffset_ = 0;
};

}  // namespace Vx::Js::Jit
