// Vx::Script::Jit::Arm64Emitter: arm64 instruction words, least significant byte first, into a
// byte list, with branch words patched once the targets are known.
//
// It serves the template compiler (the context in X19 and the three shim addresses in X20 to
// X22, all callee-saved) and the direct compiler (a value stack in memory at X9, growing up,
// and local slot i at X29 - 8 * (i + 1)). Every emit checks the buffer's capacity and every
// patch the branch's reach: past either the emitter is spoilt and its code unused.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/Object.h"

namespace Vx::Script::Jit {

class Arm64Emitter : public Lang::Object {
    VX_OBJECT(Arm64Emitter, "Vx.Script.Jit.Arm64Emitter", Lang::Object)
public:
    static constexpr int32_t X0 = 0;
    static constexpr int32_t X1 = 1;
    static constexpr int32_t X2 = 2;
    static constexpr int32_t X3 = 3;
    static constexpr int32_t VSP = 9;
    static constexpr int32_t T0 = 10;
    static constexpr int32_t T1 = 11;
    static constexpr int32_t T2 = 12;
    static constexpr int32_t FP = 29;
    static constexpr int32_t SP = 31;
    static constexpr int32_t ZR = 31;
    static constexpr int32_t COND_EQ = 0;
    static constexpr int32_t COND_NE = 1;
    static constexpr int32_t COND_GE = 10;
    static constexpr int32_t COND_LT = 11;
    static constexpr int32_t COND_GT = 12;
    static constexpr int32_t COND_LE = 13;
    static constexpr int32_t CTX = 19;
    static constexpr int32_t EXECOP = 20;
    static constexpr int32_t POPBOOL = 21;
    static constexpr int32_t STORERET = 22;
    // Template code with backward branches: the budget word's address and the checkbranches
    // shim's, callee-saved too. Direct code keeps the word's address in X13, which nothing else
    // of it uses.
    static constexpr int32_t BUDGET = 23;
    static constexpr int32_t CHECK = 24;
    static constexpr int32_t DIRECT_BUDGET = 13;
    static constexpr int32_t COUNT = 14;
    static constexpr size_t capacity = 1 << 24;
    // The bytes below X29 that direct code has for its locals and its value stack together.
    static constexpr int32_t directFrameBytes = 2048;

    int32_t size() const noexcept { return static_cast<int32_t>(bytes.size()); }
    bool spoilt() const noexcept { return spoilt_; }

    void emitWord(uint32_t word);
    void patchWord(int32_t site, uint32_t word);
    void emitMovImm(int32_t rd, int64_t imm);
    void emitLoadImm(int32_t rd, int64_t imm) { emitMovImm(rd, imm); }
    void emitMovReg(int32_t rd, int32_t rm);
    void emitBlr(int32_t rn);
    void emitStpPre(int32_t rt, int32_t rt2, int32_t rn, int32_t imm);
    void emitLdpPost(int32_t rt, int32_t rt2, int32_t rn, int32_t imm);
    void emitStur(int32_t rt, int32_t rn, int32_t imm);
    void emitLdur(int32_t rt, int32_t rn, int32_t imm);
    void emitLdrPre(int32_t rt, int32_t rn, int32_t imm);
    void emitStrPost(int32_t rt, int32_t rn, int32_t imm);
    void emitAdd(int32_t rd, int32_t rn, int32_t rm);
    void emitSub(int32_t rd, int32_t rn, int32_t rm);
    void emitMul(int32_t rd, int32_t rn, int32_t rm);
    void emitSdiv(int32_t rd, int32_t rn, int32_t rm);
    void emitMsub(int32_t rd, int32_t rn, int32_t rm, int32_t ra);
    void emitCmp(int32_t rn, int32_t rm);
    void emitCmpImm0(int32_t rn);
    void emitCset(int32_t rd, int32_t cond);
    void emitTemplatePrologue(int64_t execop, int64_t popbool, int64_t storeret);
    void emitTemplateEpilogue();
    void emitCallShim(int32_t fnReg, int32_t op, int32_t a, int32_t b, int32_t c);
    void emitCallShim0(int32_t fnReg);
    int32_t emitBr();
    int32_t emitCbzW0();
    int32_t emitCbnzW0();
    void patchBr(int32_t site, int32_t target);
    void patchB(int32_t site, int32_t target) { patchBr(site, target); }
    void patchCbW0(int32_t site, int32_t target);
    void patchCb(int32_t site, int32_t target, bool nonZero);
    void emitPrologue(int32_t paramCount);
    void emitEpilogue();
    void emitReturn();
    void emitReturnVoid();
    void pushInt(int32_t value);
    void pushImm(int64_t value);
    void loadLocal(int32_t slot);
    void storeLocal(int32_t slot);
    void popDiscard();
    void binOp(int32_t kind);
    void negate();
    void compare(int32_t cond);
    void logicalNot();
    int32_t emitJump() { return emitBr(); }
    int32_t emitJumpIfFalse();
    int32_t emitJumpIfTrue();
    // The budget of backward branches. Template code: STP X23, X24, [SP, #-16]! and the two
    // addresses after the prologue, LDP X23, X24, [SP], #16 before the epilogue, and at each
    // backward branch LDR W16, [X23]; SUBS W16, W16, #1; STR W16, [X23]; B.GT past the check;
    // MOV X0, X19; BLR X24; CBZ W0 to the exit (the site returned); STR W0, [X23]. Given the
    // target of a backward JUMP (it is known: it lies behind), the countdown is the jump: B.GT
    // goes to the target (past the check to a B when out of its reach) and the check ends in
    // B target.
    void emitBudgetRegisters(int64_t budget, int64_t check);
    void emitBudgetRestore();
    int32_t emitTemplateCountdown(int32_t target = -1);
    // Direct code: X13 := the word's address after the prologue, and at each backward branch the
    // same countdown on W14, whose check keeps X9 and X13 across the call (STP X9, X13,
    // [SP, #-16]!; X14 := the shim; MOV X0, XZR; BLR X14; LDP X9, X13, [SP], #16) and leaves
    // by CBZ W0 (the site returned) to a stop that is the epilogue.
    void emitDirectBudget(int64_t budget);
    int32_t emitDirectCountdown(int64_t check, int32_t target = -1);

    std::vector<uint8_t> bytes;

private:
    uint32_t wordAt(int32_t site) const;
    void countDown(int32_t t, int32_t n);
    void branchWhileCounting(int32_t target, int32_t checkWords);
    // The displacement in words, or spoils the emitter when it does not fit `bits`.
    uint32_t displacement(int32_t site, int32_t target, int32_t bits);
    bool spoilt_ = false;
};

}  // namespace Vx::Script::Jit
