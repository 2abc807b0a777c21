// Vx::Script::Jit::M68kEmitter: 68020 instructions as 16-bit words, most significant byte
// first, into a byte list, with 32-bit branch displacements patched afterwards.
//
// Register roles: A5 is the frame pointer (LINK/UNLK), A7 the machine stack (the arguments of
// every call and, in template code, the pending Int values), A2 the execution context in
// template code; D0, D1 and, around a remainder only, D2 are scratch, D2 saved and restored.
// Every emit checks the buffer's capacity: past it the emitter is spoilt and its code unused.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/Object.h"

namespace Vx::Script::Jit {

class M68kEmitter : public Lang::Object {
    VX_OBJECT(M68kEmitter, "Vx.Script.Jit.M68kEmitter", Lang::Object)
public:
    static constexpr int32_t COND_EQ = 7;
    static constexpr int32_t COND_NE = 6;
    static constexpr int32_t COND_GE = 12;
    static constexpr int32_t COND_LT = 13;
    static constexpr int32_t COND_GT = 14;
    static constexpr int32_t COND_LE = 15;
    static constexpr size_t capacity = 1 << 24;

    int32_t size() const noexcept { return static_cast<int32_t>(bytes.size()); }
    bool spoilt() const noexcept { return spoilt_; }

    void emitWord(int32_t word);
    void emitLong(int32_t value);
    void emitPrologue(int32_t paramCount, int32_t localCount);
    void emitReturn();
    void emitEpilogue();
    void emitReturnVoid();
    void pushInt(int32_t value);
    void pushImm(int64_t value) { pushInt(static_cast<int32_t>(value)); }
    void loadLocal(int32_t slot);
    void storeLocal(int32_t slot);
    void popDiscard();
    void binOp(int32_t kind);
    void negate();
    void compare(int32_t cond);
    void logicalNot();
    int32_t emitJump() { return emitBra(); }
    int32_t emitJumpIfFalse();
    int32_t emitJumpIfTrue();
    void patchBranch(int32_t site, int32_t target);
    void emitTemplatePrologue(int32_t frameSize);
    void emitTemplateEpilogue();
    void storeD0Local(int32_t slot);
    void emitPushImm32(int32_t value) { pushInt(value); }
    void emitPushCtx();
    void emitJsrAbs(int32_t address);
    void emitCleanStack(int32_t n);
    void emitTstD0();
    void pushD0();
    void pushFromSp(int32_t offset);
    int32_t emitBra() { return longBranch(0x60FF); }
    int32_t emitBeq() { return longBranch(0x67FF); }
    int32_t emitBne() { return longBranch(0x66FF); }
    // LEA d(A5), A7: drops what lies on the machine stack below the frame's fixed part.
    void emitStackFromFrame(int32_t displacement);
    // The countdown at a backward branch: SUBQ.L #1, (budget).L; BGT.S past the check; the
    // check with the context (MOVE.L A2, -(A7)) or, in direct code, none (CLR.L -(A7)):
    // JSR (check).L; LEA 4(A7), A7; TST.L D0; BEQ.L to the way out (the site returned);
    // MOVE.L D0, (budget).L, the next count. Given the target of a backward JUMP (known: it
    // lies behind), the countdown is the jump: BGT.L to the target, and the check ends in
    // BRA.L target.
    enum class CheckContext { InA2, None };
    int32_t emitCountdown(int32_t budget, int32_t check, CheckContext context, int32_t target = -1);

    // The largest frame the 16-bit displacements of LINK and of the local slots reach.
    static bool frameFits(int32_t slots) noexcept { return 8 + 4 * static_cast<int64_t>(slots) <= 32768; }

    std::vector<uint8_t> bytes;

private:
    int32_t longBranch(int32_t opcode);
    bool spoilt_ = false;
};

}  // namespace Vx::Script::Jit
