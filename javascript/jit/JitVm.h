// Vx::Js::Jit::JitVm: the door of the JIT and the state its translators share.
//
// tryCompile chooses the translator by the mode: NONE declines, PPC32 goes to the PowerPC back
// end (JitVmPpc32, in ppc/), LONG64 takes the 64-bit value translation, ARM64 checks and
// declines, every other value (INT32 and unknown values) takes the 32-bit integer translation. A
// refusal answers false and leaves the
// function to the bytecode machine. A fault inside a translation (a failed allocation, a list
// read past its end) also answers false: a translation never ends the script's call.
//
// The statics are process-wide. Every translation and every reading of the list of translated
// functions holds one lock, so runtimes on different threads (the extension web server's
// handlers) may reach the JIT at the same time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/SlotInfo.h"

namespace Vx::Js {
class JsCompiledFunction;
class JsScope;
}  // namespace Vx::Js

namespace Vx::Js::Jit {

class JitEmitter;

class JitVm {
public:
    static constexpr int32_t maxCodeInts = 192;
    static constexpr int32_t maxInt32Locals = 6;
    static constexpr int32_t maxLong64Locals = 16;

    static bool tryCompile(JsCompiledFunction& compiled, int32_t mode, JsScope* scope);
    static bool tryCompile(JsCompiledFunction* compiled, int32_t mode, JsScope* scope) {
        return compiled && tryCompile(*compiled, mode, scope);
    }
    static constexpr int32_t regForSlot(int32_t slot) noexcept { return slot + 2; }

    // The 32-bit integer mode (its own file under m68k/).
    static bool preflight(const JsCompiledFunction& compiled);
    static bool tryCompileInt32(JsCompiledFunction& compiled, JsScope* scope);
    static int32_t tryEmitInt32Call(JitEmitter& emitter, const JsCompiledFunction& compiled, JsScope* scope, int32_t pc);
    // The 64-bit value mode (its files under m68k/): every value a 64-bit quantity in d0:d1.
    static bool tryCompileLong64(JsCompiledFunction& compiled, JsScope* scope);
    // What each local holds for the whole function, and where it lives.
    static int32_t long64OpWidth(const JsCompiledFunction& compiled, int32_t pc);
    static void long64ClassifyStringSlots(const JsCompiledFunction& compiled, SlotList& slots);
    static void long64ClassifyDoubleSlots(const JsCompiledFunction& compiled, SlotList& slots);
    static bool long64ClassifySlots(const JsCompiledFunction& compiled, SlotList& slots);
    static int32_t long64ValueSourceLen(const JsCompiledFunction& compiled, int32_t pc, const SlotList& slots);
    static bool fnDoesArithmetic(const JsCompiledFunction& compiled);
    static bool long64Preflight(const JsCompiledFunction& compiled);
    static bool long64AllocateRegs(SlotList& slots);
    static int32_t long64SpillAreaBytes(const SlotList& slots);
    // The data area of a translation of `codeInts` code values: an 8-byte cell for each property
    // read there can be (one per three values) and the loops' budget word, 8 bytes so that the
    // cells after it stay aligned.
    static constexpr int64_t long64DataAreaBytes(int64_t codeInts) noexcept { return 8 * (codeInts / 3 + 1) + 8; }
    // Moves between a local's home and the data registers.
    static void long64LoadSlotIntoDPair(JitEmitter& emitter, const SlotInfo& slot, int32_t hi, int32_t lo);
    static void long64LoadSlotIntoD(JitEmitter& emitter, const SlotInfo& slot, int32_t d);
    static void long64StoreDIntoSlot(JitEmitter& emitter, const SlotInfo& slot, int32_t d);
    static void long64StoreDPairIntoSlot(JitEmitter& emitter, const SlotInfo& slot, int32_t hi, int32_t lo);
    static void long64IncSlot(JitEmitter& emitter, const SlotInfo& slot);
    static void long64DecSlot(JitEmitter& emitter, const SlotInfo& slot);
    static void long64PushSlotToSp(JitEmitter& emitter, const SlotInfo& slot);
    static void long64StoreLocalStringSlot(JitEmitter& emitter, const SlotInfo& slot, int64_t releaseId, int64_t retainId);
    static void long64StoreLocalStringSlotOwning(JitEmitter& emitter, const SlotInfo& slot, int64_t releaseId);
    static void long64EmitValueSourceIntoDPair(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                               int32_t pc, int64_t dateNowId);
    // Operands of the double forms: a local or constant push as IEEE-754 bits.
    static bool isOperandDouble(const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc);
    static bool isOperandPromotableInt(const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc);
    static void loadDoubleOperand(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                  int32_t hi, int32_t lo);
    static void promoteIntOperand(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                  int32_t hi, int32_t lo, int64_t intToDoubleId);
    // "movea.l #id, a0", "jsr (a0)" and the removal of the arguments pushed for the call.
    static void long64CallHelper(JitEmitter& emitter, int64_t id, int32_t argumentBytes);
    // The forms of the op loop: each tests the whole run of ops at pc, emits it and answers the
    // index after it, or answers -1 having emitted nothing.
    static int32_t tryEmitLong64NumAddSubTos(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                             int32_t pc);
    static int32_t tryEmitLong64BitwiseBin(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                           int32_t pc);
    static int32_t tryEmitLong64BitwiseNot(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                           int32_t pc);
    static int32_t tryEmitLong64DoubleArith(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                            int32_t pc, int64_t addId, int64_t subId, int64_t mulId, int64_t divId,
                                            int64_t intToDoubleId);
    static int32_t tryEmitLong64NumEq(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc);
    static int32_t tryEmitLong64StringConcat(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                             int32_t pc, int64_t concatId, int64_t releaseId);
    static int32_t tryEmitLong64StringEq(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                         int64_t equalsId);
    static int32_t tryEmitLong64StringSubstring(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                                int32_t pc, int64_t substringId, int64_t releaseId);
    static int32_t tryEmitLong64StringIndexOf(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                              int32_t pc, int64_t indexOfId, int64_t lastIndexOfId);
    // s.charCodeAt(i): the code unit, 0 outside the string as the engine's method answers.
    static int32_t tryEmitLong64StringCharCodeAt(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                                 int32_t pc, int64_t charCodeAtId);
    static int32_t tryEmitLong64MathCall(JitEmitter& emitter, const JsCompiledFunction& compiled, int32_t pc, const SlotList& slots,
                                         int64_t sqrtId, int64_t powId, int64_t intToDoubleId);
    static int32_t tryEmitLong64MathConst(JitEmitter& emitter, const JsCompiledFunction& compiled, int32_t pc);
    // Arrays held in a local (each with the id of its routine) and the store o.name = v.
    static int32_t tryEmitLong64ArrayPush(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                          int32_t pc, int64_t helperId);
    static int32_t tryEmitLong64ArrayGetObjProp(JitEmitter& emitter, const SlotList& slots,
                                                const JsCompiledFunction& compiled, int32_t pc, int64_t helperId);
    static int32_t tryEmitLong64ArrayGet(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                         int32_t pc, int64_t helperId);
    static int32_t tryEmitLong64ArraySet(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                         int32_t pc, int64_t helperId);
    static int32_t tryEmitLong64ArrayLength(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                            int32_t pc, int64_t helperId);
    static int32_t tryEmitLong64ArrayPop(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                         int32_t pc, int64_t helperId);
    static int32_t tryEmitLong64SetProp(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                        int32_t pc, int64_t numId, int64_t strId, int64_t objId);
    // Calls (JitVmLong64Calls.cpp). f(a, b, c) of a function translated before, found in the
    // scope now and called at its native code; a callee that answers a double sets
    // long64UsesDouble. Date.now() through the clock routine.
    static int32_t tryEmitLong64Call(JitEmitter& emitter, const JsCompiledFunction& compiled, JsScope* scope, const SlotList& slots,
                                     int32_t pc);
    static int32_t tryEmitLong64KnownCallMethod(JitEmitter& emitter, const JsCompiledFunction& compiled, int32_t pc, int64_t dateNowId);
    // One call argument from the load or constant push at opIndex: a 64-bit number pushed high
    // word lowest, or an entry added to the argument list held in d2. False emits nothing.
    static bool pushLongArgFromOp(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled, int32_t opIndex,
                                  int32_t operandIndex);
    static bool emitGenericArgBox(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled, int32_t opIndex,
                                  int64_t addNumId, int64_t addStrId, int64_t addObjId);
    // o.name(...) on an object local, with the result popped or stored into a number local: the
    // fixed shapes of arguments call a routine of their own, in the order of the member-call
    // helper ids (no argument, one number, one object local, ...).
    enum class MemberShape : int32_t { Void0, Num1Void, Obj1Void, Num0Return, Num1Return, Num2Void, Num3Void, Num4Void,
                                       Num2Return, Str1Void, Str1Return };
    static int32_t tryEmitLong64GenericMember(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                              int32_t pc, MemberShape shape, int64_t helperId);
#define VX_JIT_MEMBER_FORM(Name, Shape)                                                                                     \
    static int32_t tryEmitLong64GenericMember##Name(JitEmitter& emitter, const SlotList& slots,                          \
                                                    const JsCompiledFunction& compiled, int32_t pc, int64_t helperId) { \
        return tryEmitLong64GenericMember(emitter, slots, compiled, pc, MemberShape::Shape, helperId);                   \
    }
    VX_JIT_MEMBER_FORM(0Void, Void0) VX_JIT_MEMBER_FORM(1NumVoid, Num1Void) VX_JIT_MEMBER_FORM(1ObjVoid, Obj1Void)
    VX_JIT_MEMBER_FORM(0NumReturn, Num0Return) VX_JIT_MEMBER_FORM(1NumNumReturn, Num1Return)
    VX_JIT_MEMBER_FORM(2NumVoid, Num2Void) VX_JIT_MEMBER_FORM(3NumVoid, Num3Void) VX_JIT_MEMBER_FORM(4NumVoid, Num4Void)
    VX_JIT_MEMBER_FORM(2NumNumReturn, Num2Return) VX_JIT_MEMBER_FORM(1StrVoid, Str1Void)
    VX_JIT_MEMBER_FORM(1StrNumReturn, Str1Return)
#undef VX_JIT_MEMBER_FORM
    // Any mix of up to eight arguments through an argument list built at run time.
    static int32_t tryEmitLong64GenericMemberVarargs(JitEmitter& emitter, const SlotList& slots, const JsCompiledFunction& compiled,
                                                     int32_t pc, int64_t listId, int64_t addNumId, int64_t addStrId,
                                                     int64_t addObjId, int64_t genericId, int64_t genericNumId, int64_t releaseId);
    // The release of the owned references and the frame's teardown, shared by every return.
    static void long64EmitExitArc(JitEmitter& emitter, const SlotList& slots, int64_t releaseId);
    static void long64EmitFrameTeardown(JitEmitter& emitter, int32_t spillBytes);

    // The record of each 64-bit translation in "jit-dump.txt" (emptied at the first record of a
    // process) and the code kept from the last one on a host that cannot run it.
    static void dumpJitToFile(const JsCompiledFunction& compiled, const SlotList& slots, const JitEmitter& emitter);
    // The pieces of a record, appended to its text.
    static void dumpHexList(std::string& out, const std::vector<int32_t>& values);
    static void dumpHexBuf(std::string& out, const JitEmitter& emitter);
    static void dumpAsmList(std::string& out, const JitEmitter& emitter);
    static void freePrevLastEmit();
    // A copy of the kept code with every marked immediate zeroed.
    static Ref<Lang::Array<uint8_t>> captureEmit();

    // Labels and pending branches of one translation.
    static void recordPendingBranch(std::vector<int32_t>& targets, std::vector<int64_t>& positions, int32_t target,
                                    int64_t position);
    static int64_t findNativeAddr(const std::vector<int32_t>& labelPcs, const std::vector<int64_t>& labelOffsets,
                                  int32_t pc);

    // The code each translator made that a compiled function still holds, with the function and
    // the mode that made it: a direct call jumps only to code of its own instruction set and
    // conventions, made for the function it calls. nativeCodeMode answers NONE for any other
    // code. A host that takes its code away forgets it here.
    // `stopWord` is the address of the code's stop word (JitLoopBudget), 0 for code that never
    // leaves by a stop exit; stopWord() answers 0 for code not noted.
    static void noteNativeCode(const JsCompiledFunction& fn, int32_t mode, int64_t stopWord = 0);
    static int32_t nativeCodeMode(const JsCompiledFunction& fn);
    static int64_t stopWord(const JsCompiledFunction& fn);
    static void forgetNativeCode(int64_t handle);
    // The function a direct call of `name` with `argc` arguments reaches: translated to 68020
    // code, taking that many parameters, each a number; null when there is none.
    static const JsCompiledFunction* directCallee(JsScope* scope, const Ref<Lang::String>& name, int32_t argc);

    // Small register emitters shared by the translators.
    static void emitDtoD(JitEmitter& emitter, int32_t src, int32_t dst);
    static void emitSubqOne(JitEmitter& emitter, int32_t reg);
    static void emitMoveImmToD(JitEmitter& emitter, int32_t reg, int32_t value);

    // "=== JIT stats: N function(s) compiled ===" and a line per translated function.
    static Ref<Lang::String> printJitStats();
    // Functions offered to a translator in this process so far.
    static int64_t attemptCount() noexcept;

    // Every function recorded as translated, in order (INT32 translations only on a host that
    // runs the code; LONG64 and PPC32 translations always, with the size of the code they made).
    static std::vector<Ref<JsCompiledFunction>> compiledFunctions;
    // Drops the records of the functions nothing but this list holds any more (their runtime has
    // gone) and gives their code back to the native layer. A runtime calls it when it goes.
    static void dropUnheldTranslations();
    static bool dumpStarted;
    static bool long64UsesDouble;
    static bool entryLogOff;
    static int64_t lastCodeBase;
    static int64_t lastCodeSize;
    static std::vector<int32_t> lastVariableMarks;
    static int32_t nextFunctionNumber;

    JitVm() = delete;
};

// The arm64 entry: checks and always declines; no arm64 code is made.
class JitVmArm64 {
public:
    static constexpr int32_t maxLocals = 16;
    static constexpr int32_t codeBufferSize = 4096;
    static constexpr int32_t regs[5] = {19, 28, 29, 30, 16};
    static bool tryCompile(JsCompiledFunction* compiled, int32_t mode, JsScope* scope);
    static bool tryCompileLong64(JsCompiledFunction* compiled);
    JitVmArm64() = delete;
};

}  // namespace Vx::Js::Jit
