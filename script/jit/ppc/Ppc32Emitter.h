// Vx::Script::Jit::Ppc32Emitter: 32-bit PowerPC instruction words, most significant byte
// first, into a byte list, with unconditional branches patched once the targets are known.
//
// Template code keeps the context in r31 and the execop, popbool and storeret addresses in
// r30, r29 and r28 (non-volatile in the System V convention) in a 32-byte frame. Every emit
// checks the buffer's capacity and every patch the branch's reach: past either the emitter is
// spoilt and its code unused.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/Object.h"

namespace Vx::Script::Jit {

class Ppc32Emitter : public Lang::Object {
    VX_OBJECT(Ppc32Emitter, "Vx.Script.Jit.Ppc32Emitter", Lang::Object)
public:
    static constexpr int32_t CTX = 31;
    static constexpr int32_t EXECOP = 30;
    static constexpr int32_t POPBOOL = 29;
    static constexpr int32_t STORERET = 28;
    static constexpr int32_t FRAME_SIZE = 32;
    // Template code with backward branches keeps the budget word's address in r27, saved in
    // the frame's free word at 24.
    static constexpr int32_t BUDGET = 27;
    static constexpr int32_t BUDGET_SAVE = 24;
    static constexpr size_t capacity = 1 << 24;

    int32_t size() const noexcept { return static_cast<int32_t>(bytes.size()); }
    bool spoilt() const noexcept { return spoilt_; }

    void emitWord(uint32_t word);
    void patchWordAt(int32_t site, uint32_t word);
    void lis(int32_t rd, int32_t imm);
    void ori(int32_t ra, int32_t rs, int32_t imm);
    void li32(int32_t rd, int32_t value);
    void addi(int32_t rd, int32_t ra, int32_t imm);
    void mr(int32_t ra, int32_t rs);
    void cmpwi(int32_t ra, int32_t imm);
    void lwz(int32_t rd, int32_t disp, int32_t ra);
    void stw(int32_t rs, int32_t disp, int32_t ra);
    void stwu(int32_t rs, int32_t disp, int32_t ra);
    void stmw(int32_t rs, int32_t disp, int32_t ra);
    void lmw(int32_t rd, int32_t disp, int32_t ra);
    void mflr(int32_t rd);
    void mtlr(int32_t rs);
    void mtctr(int32_t rs);
    void bctrl();
    void blr();
    void bc(int32_t bo, int32_t bi, int32_t disp);
    void emitTemplatePrologue(int64_t execop, int64_t popbool, int64_t storeret);
    void emitTemplateEpilogue();
    void emitExecCall(int32_t op, int32_t a, int32_t b, int32_t c);
    void emitPopCall();
    void emitRetCall();
    int32_t emitB();
    int32_t emitExceptionBail();
    int32_t emitBranchFalse();
    int32_t emitBranchTrue();
    void patchB(int32_t site, int32_t target);
    void addicDot(int32_t rd, int32_t ra, int32_t imm);
    // The budget of backward branches: stw r27, 24(r1) and li32 r27 with the word's address
    // after the prologue, lwz r27, 24(r1) before the epilogue, and at each backward branch
    // lwz r0, 0(r27); addic. r0, r0, -1; stw r0, 0(r27); bgt past the check; mr r3, r31;
    // li32 r12 with the checkbranches shim; mtctr r12; bctrl; `emitBranchFalse` to the exit
    // (the site returned); stw r3, 0(r27). Given the target of a backward jump (known: it lies
    // behind), the countdown is the jump: bgt goes to the target (past the check to a b when
    // out of its reach) and the check ends in b target.
    void emitBudgetRegister(int64_t budget);
    void emitBudgetRestore();
    int32_t emitCountdown(int64_t check, int32_t target = -1);

    std::vector<uint8_t> bytes;

private:
    static uint32_t dForm(uint32_t opcode, int32_t rt, int32_t ra, int32_t imm);
    bool spoilt_ = false;
};

}  // namespace Vx::Script::Jit
