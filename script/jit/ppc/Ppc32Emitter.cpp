/*
 * Encodes 32-bit PowerPC instructions, most significant byte first, and builds from them the call,
 * branch and countdown sequences of template code. The prologue puts the context and three shim
 * addresses in registers, and the call helpers reach the shims through CTR. Forward branches are
 * emitted as a b with an empty displacement, whose site goes to patchB later. An overflow, a bad
 * site or a branch out of reach sets spoilt_.
 */
#include "script/jit/ppc/Ppc32Emitter.h"

namespace Vx::Script::Jit {

namespace {

uint32_t reg(int32_t r) { return static_cast<uint32_t>(r) & 31; }

}  // namespace

// The immediate is cut to 16 bits without a check, so callers must keep it in range. For example,
// addi(3, 1, -8) gives 0x3861FFF8.
uint32_t Ppc32Emitter::dForm(uint32_t opcode, int32_t rt, int32_t ra, int32_t imm) {
    return opcode << 26 | reg(rt) << 21 | reg(ra) << 16 | (static_cast<uint32_t>(imm) & 0xFFFF);
}

void Ppc32Emitter::emitWord(uint32_t word) {
    if (bytes.size() + 4 > capacity) {
        spoilt_ = true;
        return;
    }
    for (int32_t k = 0; k < 4; k++) bytes.push_back(static_cast<uint8_t>(word >> (24 - 8 * k)));
}

void Ppc32Emitter::patchWordAt(int32_t site, uint32_t word) {
    if (site < 0 || static_cast<size_t>(site) + 4 > bytes.size()) {
        spoilt_ = true;
        return;
    }
    for (int32_t k = 0; k < 4; k++) bytes[static_cast<size_t>(site + k)] = static_cast<uint8_t>(word >> (24 - 8 * k));
}

void Ppc32Emitter::lis(int32_t rd, int32_t imm) { emitWord(dForm(15, rd, 0, imm)); }

// ori takes its source in the first register field.
void Ppc32Emitter::ori(int32_t ra, int32_t rs, int32_t imm) { emitWord(dForm(24, rs, ra, imm)); }

// ori does not sign-extend, so the high half needs no correction: 0x12348765 is 0x1234 and 0x8765.
// It takes two words whatever the value, which the fixed skip in emitCountdown relies on.
void Ppc32Emitter::li32(int32_t rd, int32_t value) {
    lis(rd, static_cast<int32_t>(static_cast<uint32_t>(value) >> 16));
    ori(rd, rd, value & 0xFFFF);
}

void Ppc32Emitter::addi(int32_t rd, int32_t ra, int32_t imm) { emitWord(dForm(14, rd, ra, imm)); }

void Ppc32Emitter::mr(int32_t ra, int32_t rs) { emitWord(0x7C000378 | reg(rs) << 21 | reg(ra) << 16 | reg(rs) << 11); }

void Ppc32Emitter::cmpwi(int32_t ra, int32_t imm) { emitWord(dForm(11, 0, ra, imm)); }

void Ppc32Emitter::lwz(int32_t rd, int32_t disp, int32_t ra) { emitWord(dForm(32, rd, ra, disp)); }

void Ppc32Emitter::stw(int32_t rs, int32_t disp, int32_t ra) { emitWord(dForm(36, rs, ra, disp)); }

void Ppc32Emitter::stwu(int32_t rs, int32_t disp, int32_t ra) { emitWord(dForm(37, rs, ra, disp)); }

void Ppc32Emitter::stmw(int32_t rs, int32_t disp, int32_t ra) { emitWord(dForm(47, rs, ra, disp)); }

void Ppc32Emitter::lmw(int32_t rd, int32_t disp, int32_t ra) { emitWord(dForm(46, rd, ra, disp)); }

void Ppc32Emitter::mflr(int32_t rd) { emitWord(0x7C0802A6 | reg(rd) << 21); }

void Ppc32Emitter::mtlr(int32_t rs) { emitWord(0x7C0803A6 | reg(rs) << 21); }

void Ppc32Emitter::mtctr(int32_t rs) { emitWord(0x7C0903A6 | reg(rs) << 21); }

void Ppc32Emitter::bctrl() { emitWord(0x4E800421); }

void Ppc32Emitter::blr() { emitWord(0x4E800020); }

void Ppc32Emitter::bc(int32_t bo, int32_t bi, int32_t disp) {
    emitWord(0x40000000 | reg(bo) << 21 | reg(bi) << 16 | (static_cast<uint32_t>(disp) & 0xFFFC));
}

// The return address goes into the caller's frame at 4(r1) before stwu moves r1. stmw saves r28 to
// r31 before the context and shim registers are loaded.
void Ppc32Emitter::emitTemplatePrologue(int64_t execop, int64_t popbool, int64_t storeret) {
    mflr(0);
    stw(0, 4, 1);
    stwu(1, -FRAME_SIZE, 1);
    stmw(28, 8, 1);
    mr(CTX, 3);
    li32(EXECOP, static_cast<int32_t>(execop));
    li32(POPBOOL, static_cast<int32_t>(popbool));
    li32(STORERET, static_cast<int32_t>(storeret));
}

void Ppc32Emitter::emitTemplateEpilogue() {
    lmw(28, 8, 1);
    addi(1, 1, FRAME_SIZE);
    lwz(0, 4, 1);
    mtlr(0);
    blr();
}

void Ppc32Emitter::emitExecCall(int32_t op, int32_t a, int32_t b, int32_t c) {
    mr(3, CTX);
    li32(4, op);
    li32(5, a);
    li32(6, b);
    li32(7, c);
    mtctr(EXECOP);
    bctrl();
}

void Ppc32Emitter::emitPopCall() {
    mr(3, CTX);
    mtctr(POPBOOL);
    bctrl();
}

void Ppc32Emitter::emitRetCall() {
    mr(3, CTX);
    mtctr(STORERET);
    bctrl();
}

int32_t Ppc32Emitter::emitB() {
    int32_t site = size();
    emitWord(0x48000000);
    return site;
}

// A nonzero r3 takes the b. The short bc only skips it, because bc reaches 16 bits and b reaches
// 26.
int32_t Ppc32Emitter::emitExceptionBail() {
    cmpwi(3, 0);
    bc(12, 2, 8);  // beq cr0, over the b
    return emitB();
}

int32_t Ppc32Emitter::emitBranchFalse() {
    cmpwi(3, 0);
    bc(4, 2, 8);  // bne cr0, over the b
    return emitB();
}

int32_t Ppc32Emitter::emitBranchTrue() { return emitExceptionBail(); }

// Unlike addi, addic. reads r0 as a register rather than as zero, so emitCountdown can decrement
// r0 with it. It also sets cr0.
void Ppc32Emitter::addicDot(int32_t rd, int32_t ra, int32_t imm) { emitWord(dForm(13, rd, ra, imm)); }

void Ppc32Emitter::emitBudgetRegister(int64_t budget) {
    stw(BUDGET, BUDGET_SAVE, 1);
    li32(BUDGET, static_cast<int32_t>(budget));
}

// Must run before the epilogue releases the frame, since the save slot is addressed from r1.
void Ppc32Emitter::emitBudgetRestore() { lwz(BUDGET, BUDGET_SAVE, 1); }

int32_t Ppc32Emitter::emitCountdown(int64_t check, int32_t target) {
    lwz(0, 0, BUDGET);
    addicDot(0, 0, -1);
    stw(0, 0, BUDGET);
    // bgt cr0: to the target of a backward jump within its 16-bit reach, else over the ten
    // words of the check, to the b that ends a backward jump's countdown or on.
    int32_t back = target - size();
    bool folded = target >= 0 && back >= -32768;
    // The stw before this leaves cr0 alone, so the branch still tests the decremented count. The
    // 40 bytes span this bc and the nine words through the stw of the new count.
    bc(12, 1, folded ? back : 40);
    mr(3, CTX);
    li32(12, static_cast<int32_t>(check));
    mtctr(12);
    bctrl();
    int32_t site = emitBranchFalse();
    stw(3, 0, BUDGET);
    if (target >= 0) patchB(emitB(), target);
    return site;
}

// A b holds a signed 26-bit byte displacement. From site 100 to target 40 it is -60, giving
// 0x4BFFFFC4.
void Ppc32Emitter::patchB(int32_t site, int32_t target) {
    int64_t disp = static_cast<int64_t>(target) - site;
    if (disp < -(int64_t{1} << 25) || disp >= (int64_t{1} << 25)) spoilt_ = true;
    patchWordAt(site, 0x48000000 | (static_cast<uint32_t>(disp) & 0x03FFFFFC));
}

}  // namespace Vx::Script::Jit
