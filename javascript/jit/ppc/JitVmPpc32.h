// Vx::Js::Jit::JitVmPpc32: the JIT's 32-bit PowerPC back end (mode PPC32).
//
// A compiled function that passes the limits, the slot classification and the preflight gets
// its locals in registers (one-word slots in r14 to r21, wide slots in the pairs r22:r23,
// r24:r25, r26:r27) or in a spill area at r28, and is translated with the value on top of the
// bytecode stack in r3 (high word) and r4 (low word), under the 32-bit System V conventions:
// parameters in r3 to r8, the result in r3:r4, r14 to r31 and the link register kept, a frame
// with a back chain. Whatever it cannot translate exactly it refuses: the answer is false and
// the function stays in the bytecode machine.
//
// Frame (r1 after the prologue): 0 the back chain, 4 the save word for callees, 8 to 79 r14 to
// r31, then the spill area, the whole rounded up to a multiple of 8 (80, 88, 96, ...), and in a
// function with loops 8 bytes more, whose first word holds the loops' count. That is
// 8 short of the 16-byte alignment the System V ABI keeps for r1 whenever the spill area needs
// 8 bytes more than a multiple of 16; the helpers called so far do not depend on it.
//
// Numbers in TOS are 64-bit two's complement: a one-word slot's value is sign-extended into the
// pair, and the 32-bit results of the local-op-local and local-op-constant forms are too;
// a sum, difference or product that goes straight into a wide local's += or -= is made in 64
// bits instead.
// Division is never emitted where its divisor may be 0 or -1: the processor leaves the quotient
// undefined there.
#pragma once

#include <cstdint>
#include <vector>

#include "javascript/jit/SlotInfo.h"

namespace Vx::Lang {
class String;
}

namespace Vx::Js {
class JsCompiledFunction;
class JsScope;
}  // namespace Vx::Js

namespace Vx::Js::Jit {

class JitEmitterPpc32;
class JitPpc32LoopBudget;

class JitVmPpc32 {
public:
    static constexpr int32_t MAX_PARAMS = 6;
    static constexpr int32_t MAX_LOCALS = 16;
    static constexpr int32_t MAX_CODE_INTS = 4096;
    static constexpr int32_t TOS_HI_REG = 3;
    static constexpr int32_t TOS_LO_REG = 4;
    static constexpr int32_t FIRST_NARROW_REG = 14;
    static constexpr int32_t LAST_NARROW_REG = 21;
    static constexpr int32_t FIRST_PAIR_REG = 22;
    static constexpr int32_t SPILL_BASE_REG = 28;
    static constexpr int32_t SCRATCH_HI_REG = 29;
    static constexpr int32_t SCRATCH_LO_REG = 30;
    static constexpr int32_t SCRATCH_REG = 31;
    static constexpr int32_t frameHeaderBytes = 80;
    static constexpr int32_t kindConditional = 14;
    static constexpr int32_t kindUnconditional = 24;

    // The door for mode PPC32, and the translation behind it.
    static bool tryCompile(JsCompiledFunction* compiled, int32_t mode, JsScope* scope);
    static bool tryCompileLong64(JsCompiledFunction* compiled, JsScope* scope);

    // Eligibility and the instruction scan.
    static bool eligible(const JsCompiledFunction& fn);
    static bool preflight(const JsCompiledFunction& fn);
    static int32_t opWidth(const JsCompiledFunction& fn, int32_t pc);

    // Kinds and places of the locals.
    static bool classifySlots(const JsCompiledFunction& fn, SlotList& slots);
    static bool allocateRegs(SlotList& slots);
    static void classifyStringSlots(const JsCompiledFunction& fn, SlotList& slots);
    static int32_t spillAreaBytes(const SlotList& slots);
    static bool isStringUseAt(const JsCompiledFunction& fn, const SlotList& slots, int32_t pos);
    // 80 plus the spill area rounded up to a multiple of 8.
    static int32_t frameSizeFor(int32_t spillBytes) noexcept;

    // Slot access.
    static void loadSlotIntoTos(JitEmitterPpc32& em, const SlotInfo& slot);
    static void storeTosToSlot(JitEmitterPpc32& em, const SlotInfo& slot);
    static void incSlot(JitEmitterPpc32& em, const SlotInfo& slot);
    static void decSlot(JitEmitterPpc32& em, const SlotInfo& slot);
    static void addTosToSlot(JitEmitterPpc32& em, const SlotInfo& slot);
    static void subTosFromSlot(JitEmitterPpc32& em, const SlotInfo& slot);
    static void storeLocalStringSlot(JitEmitterPpc32& em, const SlotInfo& slot, int64_t releaseAddr, int64_t retainAddr);
    static void storeLocalStringSlotOwning(JitEmitterPpc32& em, const SlotInfo& slot, int64_t releaseAddr);
    static void storeLocalObjectOwning(JitEmitterPpc32& em, const SlotInfo& slot, int64_t releaseAddr);
    static bool numValueSourceOk(const SlotList& slots, const JsCompiledFunction& fn, int32_t op, int32_t operand);
    static void loadValueSourceIntoTos(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t op,
                                       int32_t operand);
    static void loadNumSourceIntoPair(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t op,
                                      int32_t operand, int32_t hi, int32_t lo);
    // A one-word slot's word (a reference or a 32-bit number) into reg: lwz or mr.
    static void loadSlotWord(JitEmitterPpc32& em, const SlotInfo& slot, int32_t reg);
    static void loadStrSourceIntoReg(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t op,
                                     int32_t operand, int32_t reg);

    // Whether the instruction at pc adds TOS to a wide number local or takes it from one.
    static bool updatesWideLocal(const JsCompiledFunction& fn, const SlotList& slots, int32_t pc);
    // r3:r4 = ra op rb for op ADD, SUB or MUL (the opcode's number), exact in 64 bits: what a
    // wide local gains or loses is the whole sum, difference or product of two 32-bit words, as
    // the machine computes it, and not the 32 bits that wrap. Uses r31.
    static void emitExactIntoTos(JitEmitterPpc32& em, int32_t op, int32_t ra, int32_t rb);

    // The pair hi:lo gets the sign extension of value: two or three words.
    static void loadLongImm(JitEmitterPpc32& em, int32_t hi, int32_t lo, int32_t value);
    // The branch of a fused compare-and-jump whose compare is already emitted. False when a
    // branch back finds no label for its target or is out of reach (the translation fails).
    static bool emitCondBranch(JitEmitterPpc32& em, int32_t op, int32_t targetIndex, int32_t currentIndex,
                               const std::vector<int32_t>& labelPcs, const std::vector<int64_t>& labelOffsets,
                               std::vector<int64_t>& pendingAt, std::vector<int32_t>& pendingTarget,
                               std::vector<int32_t>& pendingKind);

    // A string's address in reg: lis then ori, each immediate marked as one that differs from
    // run to run.
    static void loadStringAddress(JitEmitterPpc32& em, int32_t reg, const Lang::String* string);

    // The folds the pass hands a run of code to. Each checks the whole run at pc before it emits
    // anything and answers the index after it, or -1 with nothing emitted.
    // A string local (`first`, the slot of the load at pc) compared, concatenated into an owned
    // string local, cut by substring into one, read by charCodeAt, searched by indexOf, or
    // measured.
    static int32_t tryEmitStringFold(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t pc,
                                     const SlotInfo& first, int64_t equalsAddr, int64_t concatAddr, int64_t charCodeAtAddr,
                                     int64_t indexOfAddr, int64_t substringAddr, int64_t lengthAddr, int64_t releaseAddr);
    // An object literal of one or two number properties: the index after its store into an
    // owned object local, or, when it is returned at once (the exit emitted), -2 minus the
    // index after the return.
    static int32_t tryEmitNewObjectMultiProp(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t pc,
                                             int64_t newObject1Addr, int64_t newObject2Addr, int64_t releaseAddr,
                                             int32_t frameSize, const JitPpc32LoopBudget* budget = nullptr);
    // `return Math.f(x)` for the functions of a double, the double left in f1 and the exit
    // emitted; sets doubleResult.
    static int32_t tryEmitMathFpuDirectReturn(JitEmitterPpc32& em, const JsCompiledFunction& fn, int32_t pc, const SlotList& slots,
                                              int64_t intToDoubleAddr, int64_t releaseAddr, int32_t frameSize,
                                              bool& doubleResult, const JitPpc32LoopBudget* budget = nullptr);
    // The Math functions that give an integer argument's answer inline, in TOS.
    static int32_t tryEmitMathCall(JitEmitterPpc32& em, const JsCompiledFunction& fn, int32_t pc, const SlotList& slots);
    // A call of a global function that this back end has translated, straight into its code.
    static int32_t tryEmitCall(JitEmitterPpc32& em, const JsCompiledFunction& fn, JsScope* scope, const SlotList& slots,
                               int32_t pc);

    // Every exit: the owned slots released (the result kept in r29:r30 meanwhile), then the
    // epilogue, which puts the loops' count back first when the function has loops (`budget`).
    static void emitExitArc(JitEmitterPpc32& em, const SlotList& slots, int64_t releaseAddr);
    static void emitEpilogue(JitEmitterPpc32& em, int32_t frameSize, const JitPpc32LoopBudget* budget = nullptr);
    static int64_t lookupNative(int32_t pc, const std::vector<int32_t>& labelPcs, const std::vector<int64_t>& labelOffsets);

    JitVmPpc32() = delete;
};

}  // namespace Vx::Js::Jit
