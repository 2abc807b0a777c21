#include "script/jit/m68k/M68kEmitter.h"

#include <algorithm>

namespace Vx::Script::Jit {

namespace {

int32_t slotDisplacement(int32_t slot) { return -(4 * slot + 4); }

}  // namespace

void M68kEmitter::emitWord(int32_t word) {
    if (bytes.size() + 2 > capacity) {
        spoilt_ = true;
        return;
    }
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word));
}

void M68kEmitter::emitLong(int32_t value) {
    emitWord(static_cast<int32_t>(static_cast<uint32_t>(value) >> 16));
    emitWord(value & 0xFFFF);
}

void M68kEmitter::emitPrologue(int32_t paramCount, int32_t localCount) {
    int32_t slots = std::max(paramCount, localCount);
    emitWord(0x4E55);  // LINK A5, #d
    emitWord((0xFFF8 - 4 * slots) & 0xFFFC);
    for (int32_t i = 0; i < paramCount && i < 4; i++) {
        emitWord(0x2B6D);  // MOVE.L d(A5), d(A5)
        emitWord(12 + 8 * i);
        emitWord(slotDisplacement(i) & 0xFFFF);
    }
}

void M68kEmitter::emitReturn() {
    emitWord(0x221F);  // MOVE.L (A7)+, D1
    emitWord(0x4A81);  // TST.L D1
    emitWord(0x5BC0);  // SMI D0
    emitWord(0x49C0);  // EXTB.L D0
    emitEpilogue();
}

void M68kEmitter::emitEpilogue() {
    emitWord(0x4E5D);  // UNLK A5
    emitWord(0x4E75);  // RTS
}

void M68kEmitter::emitReturnVoid() {
    emitWord(0x7000);  // MOVEQ #0, D0
    emitWord(0x7200);  // MOVEQ #0, D1
    emitEpilogue();
}

void M68kEmitter::pushInt(int32_t value) {
    emitWord(0x2F3C);  // MOVE.L #imm, -(A7)
    emitLong(value);
}

void M68kEmitter::loadLocal(int32_t slot) {
    emitWord(0x2F2D);  // MOVE.L d(A5), -(A7)
    emitWord(slotDisplacement(slot) & 0xFFFF);
}

void M68kEmitter::storeLocal(int32_t slot) {
    emitWord(0x2B5F);  // MOVE.L (A7)+, d(A5)
    emitWord(slotDisplacement(slot) & 0xFFFF);
}

void M68kEmitter::popDiscard() { emitWord(0x588F); }  // ADDQ.L #4, A7

void M68kEmitter::binOp(int32_t kind) {
    emitWord(0x221F);  // MOVE.L (A7)+, D1
    emitWord(0x201F);  // MOVE.L (A7)+, D0
    switch (kind) {
    case 0: emitWord(0xD081); break;  // ADD.L D1, D0
    case 1: emitWord(0x9081); break;  // SUB.L D1, D0
    case 2:                           // MULS.L D1, D0
        emitWord(0x4C01);
        emitWord(0x0800);
        break;
    case 3:
        // A zero divisor gives 0. The minimum Int by -1 overflows and leaves D0 as it was,
        // which is the wrapped quotient.
        emitWord(0x4A81);  // TST.L D1
        emitWord(0x6604);  // BNE.S to the division
        emitWord(0x7000);  // MOVEQ #0, D0
        emitWord(0x6004);  // BRA.S past it
        emitWord(0x4C41);  // DIVS.L D1, D0
        emitWord(0x0800);
        break;
    default:
        // A zero divisor leaves the dividend. The minimum Int by -1 overflows (V set, D2 left
        // as it was); any number modulo -1 is 0, so the overflow gives 0.
        emitWord(0x4A81);  // TST.L D1
        emitWord(0x6602);  // BNE.S over the next word
        emitWord(0x600E);  // BRA.S over the next seven words
        emitWord(0x2F02);  // MOVE.L D2, -(A7)
        emitWord(0x4C41);  // DIVSL.L D1, D2:D0
        emitWord(0x0802);
        emitWord(0x6802);  // BVC.S over the next word
        emitWord(0x7400);  // MOVEQ #0, D2
        emitWord(0x2002);  // MOVE.L D2, D0
        emitWord(0x241F);  // MOVE.L (A7)+, D2
        break;
    }
    emitWord(0x2F00);  // MOVE.L D0, -(A7)
}

void M68kEmitter::negate() { emitWord(0x4497); }  // NEG.L (A7)

void M68kEmitter::compare(int32_t cond) {
    emitWord(0x221F);                       // MOVE.L (A7)+, D1
    emitWord(0x201F);                       // MOVE.L (A7)+, D0
    emitWord(0xB081);                       // CMP.L D1, D0
    emitWord(0x50C0 | ((cond & 15) << 8));  // Scc D0
    emitWord(0x0280);                       // ANDI.L #1, D0
    emitLong(1);
    emitWord(0x2F00);  // MOVE.L D0, -(A7)
}

void M68kEmitter::logicalNot() {
    emitWord(0x201F);  // MOVE.L (A7)+, D0
    emitWord(0x4A80);  // TST.L D0
    emitWord(0x57C0);  // SEQ D0
    emitWord(0x0280);  // ANDI.L #1, D0
    emitLong(1);
    emitWord(0x2F00);  // MOVE.L D0, -(A7)
}

int32_t M68kEmitter::emitJumpIfFalse() {
    emitWord(0x201F);  // MOVE.L (A7)+, D0
    emitWord(0x4A80);  // TST.L D0
    return emitBeq();
}

int32_t M68kEmitter::emitJumpIfTrue() {
    emitWord(0x201F);
    emitWord(0x4A80);
    return emitBne();
}

int32_t M68kEmitter::longBranch(int32_t opcode) {
    int32_t site = size();
    emitWord(opcode);
    emitLong(0);
    return site;
}

void M68kEmitter::patchBranch(int32_t site, int32_t target) {
    if (site < 0 || static_cast<size_t>(site) + 6 > bytes.size()) return;
    auto displacement = static_cast<uint32_t>(target - (site + 2));
    for (int32_t k = 0; k < 4; k++)
        bytes[static_cast<size_t>(site + 2 + k)] = static_cast<uint8_t>(displacement >> (24 - 8 * k));
}

void M68kEmitter::emitTemplatePrologue(int32_t frameSize) {
    emitWord(0x4E55);  // LINK A5, #-frameSize
    emitWord(-frameSize & 0xFFFF);
    emitWord(0x2F0A);  // MOVE.L A2, -(A7)
    emitWord(0x246D);  // MOVEA.L 12(A5), A2
    emitWord(12);
}

void M68kEmitter::emitTemplateEpilogue() {
    emitWord(0x245F);  // MOVEA.L (A7)+, A2
    emitEpilogue();
}

void M68kEmitter::storeD0Local(int32_t slot) {
    emitWord(0x2B40);  // MOVE.L D0, d(A5)
    emitWord(slotDisplacement(slot) & 0xFFFF);
}

void M68kEmitter::emitPushCtx() { emitWord(0x2F0A); }  // MOVE.L A2, -(A7)

void M68kEmitter::emitJsrAbs(int32_t address) {
    emitWord(0x4EB9);  // JSR (address).L
    emitLong(address);
}

void M68kEmitter::emitCleanStack(int32_t n) {
    emitWord(0x4FEF);  // LEA n(A7), A7
    emitWord(n & 0xFFFF);
}

void M68kEmitter::emitTstD0() { emitWord(0x4A80); }

void M68kEmitter::pushD0() { emitWord(0x2F00); }

void M68kEmitter::pushFromSp(int32_t offset) {
    emitWord(0x2F2F);  // MOVE.L offset(A7), -(A7)
    emitWord(offset & 0xFFFF);
}

int32_t M68kEmitter::emitCountdown(int32_t budget, int32_t check, CheckContext context, int32_t target) {
    emitWord(0x53B9);  // SUBQ.L #1, (budget).L
    emitLong(budget);
    if (target >= 0)
        patchBranch(longBranch(0x6EFF), target);  // BGT.L target
    else
        emitWord(0x6E1A);  // BGT.S over the 26 bytes of the check
    emitWord(context == CheckContext::InA2 ? 0x2F0A : 0x42A7);  // MOVE.L A2, -(A7) or CLR.L -(A7)
    emitJsrAbs(check);
    emitCleanStack(4);
    emitTstD0();
    int32_t site = emitBeq();
    emitWord(0x23C0);  // MOVE.L D0, (budget).L
    emitLong(budget);
    if (target >= 0) patchBranch(emitBra(), target);
    return site;
}

void M68kEmitter::emitStackFromFrame(int32_t displacement) {
    emitWord(0x4FED);  // LEA d(A5), A7
    emitWord(displacement & 0xFFFF);
}

}  // namespace Vx::Script::Jit
