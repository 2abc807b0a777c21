/*
 * Encodes arm64 instructions as 32-bit words in a byte list, from single instructions up to whole
 * sequences for prologues, stack operations and loop countdowns. A branch whose target is still
 * open is emitted with displacement 0, and its byte offset, the site, is returned for a patch
 * method to complete. Emitting and patching report failure through one flag that is never cleared,
 * so a caller can emit freely and ask once at the end. Direct code pushes and pops through X9,
 * which points at the next free stack slot; template code calls shims instead.
 */
#include "script/jit/arm64/Arm64Emitter.h"

namespace Vx::Script::Jit {

namespace {

uint32_t reg(int32_t r) { return static_cast<uint32_t>(r) & 31; }
// Keeps the low nine bits in two's complement: -8 becomes 0x1F8 and -256 becomes 0x100. Nothing
// checks the range here, so callers must stay within -256 to 255; -264, for a local slot 32, would
// wrap to +248.
uint32_t imm9(int32_t imm) { return (static_cast<uint32_t>(imm) & 0x1FF) << 12; }

}  // namespace

// A word that does not fit is dropped whole and size() stays put, so later offsets mean nothing
// once the emitter is spoilt.
void Arm64Emitter::emitWord(uint32_t word) {
    if (bytes.size() + 4 > capacity) {
        spoilt_ = true;
        return;
    }
    for (int32_t k = 0; k < 4; k++) bytes.push_back(static_cast<uint8_t>(word >> (8 * k)));
}

void Arm64Emitter::patchWord(int32_t site, uint32_t word) {
    if (site < 0 || static_cast<size_t>(site) + 4 > bytes.size()) {
        spoilt_ = true;
        return;
    }
    for (int32_t k = 0; k < 4; k++) bytes[static_cast<size_t>(site + k)] = static_cast<uint8_t>(word >> (8 * k));
}

// Gives 0 outside the buffer; in patchCbW0 the patchWord that follows makes the same test and
// spoils the emitter.
uint32_t Arm64Emitter::wordAt(int32_t site) const {
    if (site < 0 || static_cast<size_t>(site) + 4 > bytes.size()) return 0;
    uint32_t word = 0;
    for (int32_t k = 0; k < 4; k++) word |= static_cast<uint32_t>(bytes[static_cast<size_t>(site + k)]) << (8 * k);
    return word;
}

// Counts in words from the branch itself. From site 40 to target 16 is -6 words, which in 19 bits
// is 0x7FFFA; 19 bits reach from -262144 to 262143 words.
uint32_t Arm64Emitter::displacement(int32_t site, int32_t target, int32_t bits) {
    int64_t words = (static_cast<int64_t>(target) - site) / 4;
    int64_t reach = int64_t{1} << (bits - 1);
    if (words < -reach || words >= reach) spoilt_ = true;
    return static_cast<uint32_t>(words) & ((uint32_t{1} << bits) - 1);
}

// Takes four words whatever the value, zero halves included. The fixed length matters: the
// countdowns skip their check by a constant number of words.
void Arm64Emitter::emitMovImm(int32_t rd, int64_t imm) {
    auto bits = static_cast<uint64_t>(imm);
    emitWord(0xD2800000 | static_cast<uint32_t>(bits & 0xFFFF) << 5 | reg(rd));  // MOVZ
    for (uint32_t hw = 1; hw < 4; hw++)                                            // MOVK, LSL #16 * hw
        emitWord(0xF2800000 | hw << 21 | static_cast<uint32_t>((bits >> (16 * hw)) & 0xFFFF) << 5 | reg(rd));
}

// This is an ORR with register 31, which reads as zero there and not as SP. Moves to or from SP
// therefore need the ADD form, written as raw words in the prologues and the epilogue.
void Arm64Emitter::emitMovReg(int32_t rd, int32_t rm) { emitWord(0xAA0003E0 | reg(rm) << 16 | reg(rd)); }

void Arm64Emitter::emitBlr(int32_t rn) { emitWord(0xD63F0000 | reg(rn) << 5); }

// The offset is stored in units of 8 bytes, so -16 becomes -2, or 0x7E in seven bits. SP moves by
// 16 at a time because arm64 wants it 16-byte aligned.
void Arm64Emitter::emitStpPre(int32_t rt, int32_t rt2, int32_t rn, int32_t imm) {
    emitWord(0xA9800000 | (static_cast<uint32_t>(imm / 8) & 0x7F) << 15 | reg(rt2) << 10 | reg(rn) << 5 | reg(rt));
}

void Arm64Emitter::emitLdpPost(int32_t rt, int32_t rt2, int32_t rn, int32_t imm) {
    emitWord(0xA8C00000 | (static_cast<uint32_t>(imm / 8) & 0x7F) << 15 | reg(rt2) << 10 | reg(rn) << 5 | reg(rt));
}

void Arm64Emitter::emitStur(int32_t rt, int32_t rn, int32_t imm) { emitWord(0xF8000000 | imm9(imm) | reg(rn) << 5 | reg(rt)); }

void Arm64Emitter::emitLdur(int32_t rt, int32_t rn, int32_t imm) { emitWord(0xF8400000 | imm9(imm) | reg(rn) << 5 | reg(rt)); }

void Arm64Emitter::emitLdrPre(int32_t rt, int32_t rn, int32_t imm) {
    emitWord(0xF8400C00 | imm9(imm) | reg(rn) << 5 | reg(rt));
}

void Arm64Emitter::emitStrPost(int32_t rt, int32_t rn, int32_t imm) {
    emitWord(0xF8000400 | imm9(imm) | reg(rn) << 5 | reg(rt));
}

void Arm64Emitter::emitAdd(int32_t rd, int32_t rn, int32_t rm) { emitWord(0x8B000000 | reg(rm) << 16 | reg(rn) << 5 | reg(rd)); }

void Arm64Emitter::emitSub(int32_t rd, int32_t rn, int32_t rm) { emitWord(0xCB000000 | reg(rm) << 16 | reg(rn) << 5 | reg(rd)); }

void Arm64Emitter::emitMul(int32_t rd, int32_t rn, int32_t rm) { emitWord(0x9B007C00 | reg(rm) << 16 | reg(rn) << 5 | reg(rd)); }

void Arm64Emitter::emitSdiv(int32_t rd, int32_t rn, int32_t rm) { emitWord(0x9AC00C00 | reg(rm) << 16 | reg(rn) << 5 | reg(rd)); }

void Arm64Emitter::emitMsub(int32_t rd, int32_t rn, int32_t rm, int32_t ra) {
    emitWord(0x9B008000 | reg(rm) << 16 | reg(ra) << 10 | reg(rn) << 5 | reg(rd));
}

void Arm64Emitter::emitCmp(int32_t rn, int32_t rm) { emitWord(0xEB00001F | reg(rm) << 16 | reg(rn) << 5); }

void Arm64Emitter::emitCmpImm0(int32_t rn) { emitWord(0xF100001F | reg(rn) << 5); }

// CSINC yields 0 when its condition holds and 1 otherwise, so the inverse is encoded. Flipping the
// lowest bit inverts a condition: LT, 11, becomes GE, 10.
void Arm64Emitter::emitCset(int32_t rd, int32_t cond) {
    emitWord(0x9A9F07E0 | (static_cast<uint32_t>(cond ^ 1) & 15) << 12 | reg(rd));  // CSINC Xd, XZR, XZR, !cond
}

void Arm64Emitter::emitTemplatePrologue(int64_t execop, int64_t popbool, int64_t storeret) {
    emitStpPre(FP, 30, SP, -16);
    emitWord(0x910003FD);  // MOV X29, SP
    emitStpPre(19, 20, SP, -16);
    emitStpPre(21, 22, SP, -16);
    // X19 to X22 belong to the caller and are overwritten only after being saved. The context must
    // leave X0 here, since each shim call reuses that register.
    emitMovReg(CTX, X0);
    emitMovImm(EXECOP, execop);
    emitMovImm(POPBOOL, popbool);
    emitMovImm(STORERET, storeret);
}

void Arm64Emitter::emitTemplateEpilogue() {
    emitLdpPost(21, 22, SP, 16);
    emitLdpPost(19, 20, SP, 16);
    emitLdpPost(FP, 30, SP, 16);
    emitWord(0xD65F03C0);  // RET
}

// This pair is saved last, so emitBudgetRestore has to run before emitTemplateEpilogue takes the
// others off the stack.
void Arm64Emitter::emitBudgetRegisters(int64_t budget, int64_t check) {
    emitStpPre(BUDGET, CHECK, SP, -16);
    emitMovImm(BUDGET, budget);
    emitMovImm(CHECK, check);
}

void Arm64Emitter::emitBudgetRestore() { emitLdpPost(BUDGET, CHECK, SP, 16); }

// Leaves the flags of the SUBS for the B.GT that follows; the store between them does not touch
// them. A budget of 3 passes at 2 and 1 and reaches the check at 0.
void Arm64Emitter::countDown(int32_t t, int32_t n) {
    emitWord(0xB9400000 | reg(n) << 5 | reg(t));  // LDR Wt, [Xn]
    emitWord(0x71000400 | reg(t) << 5 | reg(t));  // SUBS Wt, Wt, #1
    emitWord(0xB9000000 | reg(n) << 5 | reg(t));  // STR Wt, [Xn]
}

// B.GT: to the target of a backward jump when it is in reach; else past the `checkWords` of
// the check, to the B that ends a backward jump's countdown or on.
void Arm64Emitter::branchWhileCounting(int32_t target, int32_t checkWords) {
    // size() is the offset of the B.GT about to be emitted. With target 100 and the branch at 140
    // the displacement is -10 words; without a target it is not used.
    int64_t words = target >= 0 ? (static_cast<int64_t>(target) - size()) / 4 : 0;
    bool folded = target >= 0 && words >= -(int64_t{1} << 18);
    uint32_t disp = folded ? static_cast<uint32_t>(words) & 0x7FFFF : static_cast<uint32_t>(checkWords + 1);
    emitWord(0x54000000 | disp << 5 | static_cast<uint32_t>(COND_GT));
}

int32_t Arm64Emitter::emitTemplateCountdown(int32_t target) {
    countDown(16, BUDGET);
    branchWhileCounting(target, 4);
    emitMovReg(X0, CTX);
    emitBlr(CHECK);
    int32_t site = emitCbzW0();
    // A non-zero answer from the check becomes the new budget; zero has already left through the
    // CBZ.
    emitWord(0xB9000000 | reg(BUDGET) << 5);  // STR W0, [X23]
    if (target >= 0) patchBr(emitBr(), target);
    return site;
}

void Arm64Emitter::emitDirectBudget(int64_t budget) { emitMovImm(DIRECT_BUDGET, budget); }

int32_t Arm64Emitter::emitDirectCountdown(int64_t check, int32_t target) {
    countDown(COUNT, DIRECT_BUDGET);
    // The check is 10 words: STP, four for the address, MOV, BLR, LDP, CBZ and STR. Changing the
    // sequence means changing this number.
    branchWhileCounting(target, 10);
    // X9 and X13 are caller-saved, so the shim may overwrite them. X14 needs no saving, as the
    // count is already stored, and it can carry the shim's address.
    emitStpPre(VSP, DIRECT_BUDGET, SP, -16);
    emitMovImm(COUNT, check);
    emitMovReg(X0, ZR);
    emitBlr(COUNT);
    emitLdpPost(VSP, DIRECT_BUDGET, SP, 16);
    int32_t site = emitCbzW0();
    emitWord(0xB9000000 | reg(DIRECT_BUDGET) << 5);  // STR W0, [X13]
    if (target >= 0) patchBr(emitBr(), target);
    return site;
}

// Operands are zero-extended, so -1 arrives as 0x00000000FFFFFFFF and its low 32 bits hold the
// value. The sequence is 18 words long for any operands.
void Arm64Emitter::emitCallShim(int32_t fnReg, int32_t op, int32_t a, int32_t b, int32_t c) {
    emitMovReg(X0, CTX);
    emitMovImm(1, static_cast<uint32_t>(op));
    emitMovImm(2, static_cast<uint32_t>(a));
    emitMovImm(3, static_cast<uint32_t>(b));
    emitMovImm(4, static_cast<uint32_t>(c));
    emitBlr(fnReg);
}

void Arm64Emitter::emitCallShim0(int32_t fnReg) {
    emitMovReg(X0, CTX);
    emitBlr(fnReg);
}

int32_t Arm64Emitter::emitBr() {
    int32_t site = size();
    emitWord(0x14000000);
    return site;
}

int32_t Arm64Emitter::emitCbzW0() {
    int32_t site = size();
    emitWord(0x34000000);
    return site;
}

int32_t Arm64Emitter::emitCbnzW0() {
    int32_t site = size();
    emitWord(0x35000000);
    return site;
}

void Arm64Emitter::patchBr(int32_t site, int32_t target) { patchWord(site, 0x14000000 | displacement(site, target, 26)); }

// Keeps the opcode byte already at the site, so one method serves both CBZ and CBNZ. The register
// field becomes 0, which is W0.
void Arm64Emitter::patchCbW0(int32_t site, int32_t target) {
    uint32_t top = wordAt(site) & 0xFF000000;
    patchWord(site, top | displacement(site, target, 19) << 5);
}

void Arm64Emitter::patchCb(int32_t site, int32_t target, bool nonZero) {
    patchWord(site, (nonZero ? 0xB5000000 : 0xB4000000) | displacement(site, target, 19) << 5 | reg(T0));
}

void Arm64Emitter::emitPrologue(int32_t paramCount) {
    emitStpPre(FP, 30, SP, -16);
    emitWord(0x910003FD);  // MOV X29, SP
    emitWord(0xD12003FF);  // SUB SP, SP, #2048
    emitWord(0x910003E9);  // MOV X9, SP
    // X0 goes to X29 - 8 and X3 to X29 - 32, the same places loadLocal and storeLocal compute.
    for (int32_t i = 0; i < paramCount && i < 4; i++) emitStur(i, FP, -(8 * i + 8));
}

void Arm64Emitter::emitEpilogue() {
    // Restoring SP from X29 drops the whole frame, however many values are still on the stack.
    emitWord(0x910003BF);  // MOV SP, X29
    emitLdpPost(FP, 30, SP, 16);
    emitWord(0xD65F03C0);  // RET
}

void Arm64Emitter::emitReturn() {
    emitLdrPre(X0, VSP, -8);
    emitEpilogue();
}

void Arm64Emitter::emitReturnVoid() {
    emitMovImm(X0, 0);
    emitEpilogue();
}

// Widening to 64 bits keeps the sign, which the 64-bit compares and divisions rely on.
void Arm64Emitter::pushInt(int32_t value) { pushImm(value); }

void Arm64Emitter::pushImm(int64_t value) {
    emitMovImm(T0, value);
    emitStrPost(T0, VSP, 8);
}

void Arm64Emitter::loadLocal(int32_t slot) {
    emitLdur(T0, FP, -(8 * slot + 8));
    emitStrPost(T0, VSP, 8);
}

void Arm64Emitter::storeLocal(int32_t slot) {
    emitLdrPre(T0, VSP, -8);
    emitStur(T0, FP, -(8 * slot + 8));
}

void Arm64Emitter::popDiscard() { emitLdrPre(T0, VSP, -8); }

void Arm64Emitter::binOp(int32_t kind) {
    // The right operand was pushed last and comes off first: for 10 - 3, X11 gets 3 and X10 gets
    // 10.
    emitLdrPre(T1, VSP, -8);
    emitLdrPre(T0, VSP, -8);
    switch (kind) {
    case 0: emitAdd(T0, T0, T1); break;
    case 1: emitSub(T0, T0, T1); break;
    case 2: emitMul(T0, T0, T1); break;
    case 3: emitSdiv(T0, T0, T1); break;
    default:
        // The remainder is dividend - quotient * divisor. For -7 and 3 the quotient is -2 and the
        // result -1, with the sign of the dividend.
        emitSdiv(T2, T0, T1);
        emitMsub(T0, T2, T1, T0);
        break;
    }
    emitStrPost(T0, VSP, 8);
}

void Arm64Emitter::negate() {
    emitLdrPre(T0, VSP, -8);
    // Register 31 reads as zero in this form of SUB, giving 0 - value.
    emitSub(T0, ZR, T0);
    emitStrPost(T0, VSP, 8);
}

void Arm64Emitter::compare(int32_t cond) {
    emitLdrPre(T1, VSP, -8);
    emitLdrPre(T0, VSP, -8);
    emitCmp(T0, T1);
    emitCset(T0, cond);
    emitStrPost(T0, VSP, 8);
}

// Zero becomes 1 and anything else becomes 0.
void Arm64Emitter::logicalNot() {
    emitLdrPre(T0, VSP, -8);
    emitCmpImm0(T0);
    emitCset(T0, COND_EQ);
    emitStrPost(T0, VSP, 8);
}

int32_t Arm64Emitter::emitJumpIfFalse() {
    // The condition is popped before the branch, so the stack is equally deep on both paths.
    emitLdrPre(T0, VSP, -8);
    int32_t site = size();
    emitWord(0xB4000000 | reg(T0));  // CBZ X10
    return site;
}

int32_t Arm64Emitter::emitJumpIfTrue() {
    emitLdrPre(T0, VSP, -8);
    int32_t site = size();
    emitWord(0xB5000000 | reg(T0));  // CBNZ X10
    return site;
}

}  // namespace Vx::Script::Jit
