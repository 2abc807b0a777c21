/*
 * Encodes 68020 instructions into the code buffer. Most methods OR register numbers into an opcode
 * word, send it with its listing text through line(), and then append the extension words
 * (register fields, displacements, immediates) in the order the processor reads them. Short
 * branches go out with a provisional displacement; patchBranchByte() fills it in later, or
 * widenBackwardBranch() turns the branch into the word form while it is still the last thing
 * written. Immediates that hold run-time values are marked as variable just before their bytes are
 * emitted.
 */
#include "javascript/jit/m68k/JitEmitter.h"

#include "javascript/jit/JitNative.h"

namespace Vx::Js::Jit {

namespace {

std::string d(int32_t r) { return "d" + std::to_string(r); }
std::string a(int32_t r) { return "a" + std::to_string(r); }
std::string n(int32_t v) { return std::to_string(v); }
int32_t r3(int32_t r) { return r & 7; }

}  // namespace

Ref<JitEmitter> JitEmitter::create(int64_t capacity) {
    auto e = make<JitEmitter>();
    e->allocate(capacity);
    return e;
}

void JitEmitter::emitWord(int32_t value) {
    emitByte((value >> 8) & 0xFF);
    emitByte(value & 0xFF);
}

void JitEmitter::emitLong(int32_t value) {
    emitWord(static_cast<int32_t>(static_cast<uint32_t>(value) >> 16));
    emitWord(value & 0xFFFF);
}

// Writes the opcode word only; a caller with extension words must emit them straight afterwards,
// and they belong to the same listing line.
void JitEmitter::line(std::string text, int32_t word) {
    noteAsm(std::move(text));
    emitWord(word);
}

void JitEmitter::shortBranch(int32_t opcode, const char* mnemonic, int32_t displacement) {
    noteAsm(std::string(mnemonic) + " <pending>");
    emitByte(opcode);
    emitByte(displacement & 0xFF);
}

// The displacement counts from the word after the opcode, hence the 2: a branch at 10 going to 4
// needs -8, and one going to 12 needs 0, which has no short form. The range tests match those of
// patchBranchByte(), so a caller can ask before it patches.
bool JitEmitter::shortReaches(int64_t branchOffset, int64_t targetOffset) noexcept {
    const int64_t disp = targetOffset - branchOffset - 2;
    return disp >= -128 && disp <= 127 && disp != 0 && disp != -1;
}

bool JitEmitter::widenBackwardBranch(int64_t branchOffset, int64_t targetOffset) {
    const int64_t disp = targetOffset - branchOffset - 2;
    // The branch must end exactly at the current position, because the extra word is appended:
    // code already behind the branch would be read as its displacement. Distances down to -128 are
    // refused too, as the short form covers them.
    if (disp < -32768 || disp > -129 || branchOffset < 0 || branchOffset + 2 != position || asmTexts.empty()) return false;
    std::string& listed = asmTexts.back();
    const size_t dot = listed.find(".s ");
    // Turns "blt.s <pending>" into "blt.w <pending>".
    if (dot != std::string::npos) listed[dot + 1] = 'w';
    JitNative::writeByte(codeBase, branchOffset + 1, 0);
    // Both forms count from branchOffset + 2, so the same distance serves: a branch at 300 going
    // to 100 gets -202, written as 0xFF36.
    emitWord(static_cast<int32_t>(disp & 0xFFFF));
    return !spoilt();
}

bool JitEmitter::patchBranchByte(int64_t branchOffset, int64_t targetOffset) {
    auto disp = static_cast<int32_t>(targetOffset - branchOffset - 2);
    if (disp < -128 || disp > 127) return false;
    // 0x00 and 0xFF in a branch word select the word and long forms, which would take the
    // following code as their displacement.
    if (disp == 0 || disp == -1) return false;
    if (branchOffset < 0 || branchOffset + 2 > position) return false;
    // Only the second byte changes, so the condition in the opcode byte and the listing text stay
    // as they were. A blt at 10 going back to 6 gets -6, which is 0xFA.
    JitNative::writeByte(codeBase, branchOffset + 1, disp & 0xFF);
    return true;
}

// Data registers.
void JitEmitter::addLongDD(int32_t s, int32_t t) { line("add.l " + d(s) + ", " + d(t), 0xD080 | r3(t) << 9 | r3(s)); }
void JitEmitter::subLongDD(int32_t s, int32_t t) { line("sub.l " + d(s) + ", " + d(t), 0x9080 | r3(t) << 9 | r3(s)); }
// The flags come from t - s, so after cmpLongDD(1, 0) a blt is taken when d0 is less than d1.
void JitEmitter::cmpLongDD(int32_t s, int32_t t) { line("cmp.l " + d(s) + ", " + d(t), 0xB080 | r3(t) << 9 | r3(s)); }
void JitEmitter::andLongDD(int32_t s, int32_t t) { line("and.l " + d(s) + ", " + d(t), 0xC080 | r3(t) << 9 | r3(s)); }
void JitEmitter::orLongDD(int32_t s, int32_t t) { line("or.l " + d(s) + ", " + d(t), 0x8080 | r3(t) << 9 | r3(s)); }
// eor.l exists only as register to effective address: the source sits in bits 11..9.
void JitEmitter::eorLongDD(int32_t s, int32_t t) { line("eor.l " + d(s) + ", " + d(t), 0xB180 | r3(s) << 9 | r3(t)); }
// Adds the X flag as well, for the high words of a 64-bit sum: it has to follow the addLongDD() of
// the low words with nothing between them that changes X. Moves leave X alone.
void JitEmitter::addxLongDD(int32_t s, int32_t t) { line("addx.l " + d(s) + ", " + d(t), 0xD180 | r3(t) << 9 | r3(s)); }
void JitEmitter::subxLongDD(int32_t s, int32_t t) { line("subx.l " + d(s) + ", " + d(t), 0x9180 | r3(t) << 9 | r3(s)); }
// The extension word names the target in bits 14..12 and 0x0800 makes the multiply signed; only
// the low 32 bits of the product are kept.
void JitEmitter::mulsLongDD(int32_t s, int32_t t) {
    line("muls.l " + d(s) + ", " + d(t), 0x4C00 | r3(s));
    emitWord(r3(t) << 12 | 0x0800);
}
// The processor takes the count modulo 64, so a count of 32 empties the register, whereas a
// JavaScript shift by 32 leaves the value unchanged. Code that wants the latter must mask the
// count with 31 first.
void JitEmitter::aslLongDDynamic(int32_t c, int32_t t) { line("asl.l " + d(c) + ", " + d(t), 0xE1A0 | r3(c) << 9 | r3(t)); }
void JitEmitter::asrLongDDynamic(int32_t c, int32_t t) { line("asr.l " + d(c) + ", " + d(t), 0xE0A0 | r3(c) << 9 | r3(t)); }
void JitEmitter::lsrLongDDynamic(int32_t c, int32_t t) { line("lsr.l " + d(c) + ", " + d(t), 0xE0A8 | r3(c) << 9 | r3(t)); }
void JitEmitter::asrLong(int32_t count, int32_t reg) {
    // The count field has three bits, in which 0 means 8. Clamping keeps the count encodable, but
    // a count of 0 becomes a shift by 1, so callers with nothing to shift must not call this.
    int32_t c = count < 1 ? 1 : (count > 8 ? 8 : count);
    line("asr.l #" + n(c) + ", " + d(reg), 0xE080 | (c & 7) << 9 | r3(reg));
}
// Splits the shift into steps of at most 8: 19 becomes 8, 8 and 3. A count below 1 emits nothing.
void JitEmitter::asrLongMulti(int32_t count, int32_t reg) {
    while (count >= 1) {
        int32_t step = count < 8 ? count : 8;
        asrLong(step, reg);
        count -= step;
    }
}
void JitEmitter::mulsLongImmToD(int32_t imm, int32_t t) {
    line("muls.l #" + n(imm) + ", " + d(t), 0x4C3C);
    emitWord(r3(t) << 12 | 0x0800);
    emitLong(imm);
}
// The added 0x0400 bit asks for the full 64-bit product. dl supplies one factor and receives the
// low half, dh the high half; the two must be different registers, or the result is undefined.
void JitEmitter::mulsLong64DDToDPair(int32_t s, int32_t dl, int32_t dh) {
    line("muls.l " + d(s) + ", " + d(dh) + ":" + d(dl) + " (64-bit)", 0x4C00 | r3(s));
    emitWord(r3(dl) << 12 | 0x0C00 | r3(dh));
}
void JitEmitter::mulsLong64ImmToDPair(int32_t imm, int32_t dl, int32_t dh) {
    line("muls.l #" + n(imm) + ", " + d(dh) + ":" + d(dl) + " (64-bit)", 0x4C3C);
    emitWord(r3(dl) << 12 | 0x0C00 | r3(dh));
    emitLong(imm);
}
// Divides the 32-bit value in dq, leaving the quotient there and the remainder, with the
// dividend's sign, in dr. If both name one register, only the quotient survives. A zero divisor
// traps, and -2147483648 / -1 sets V and leaves the operands unchanged.
void JitEmitter::divslLongDD(int32_t s, int32_t dq, int32_t dr) {
    line("divsl.l " + d(s) + ", " + d(dr) + ":" + d(dq), 0x4C40 | r3(s));
    emitWord(r3(dq) << 12 | 0x0800 | r3(dr));
}
void JitEmitter::divslLongImm(int32_t imm, int32_t dq, int32_t dr) {
    line("divsl.l #" + n(imm) + ", " + d(dr) + ":" + d(dq), 0x4C7C);
    emitWord(r3(dq) << 12 | 0x0800 | r3(dr));
    emitLong(imm);
}
void JitEmitter::cmpiLongImm(int32_t imm, int32_t reg) {
    emitWord(0x0C80 | r3(reg));
    emitLong(imm);
}
void JitEmitter::addiLongImm(int32_t imm, int32_t reg) {
    emitWord(0x0680 | r3(reg));
    emitLong(imm);
}
void JitEmitter::subiLongImm(int32_t imm, int32_t reg) {
    emitWord(0x0480 | r3(reg));
    emitLong(imm);
}
void JitEmitter::moveqZero(int32_t reg) { line("moveq #0, " + d(reg), 0x7000 | r3(reg) << 9); }
// The data byte is sign-extended, so 0xFF fills all 32 bits.
void JitEmitter::moveqMinusOne(int32_t reg) { emitWord(0x70FF | r3(reg) << 9); }
void JitEmitter::clrLongD(int32_t reg) { emitWord(0x4280 | r3(reg)); }
void JitEmitter::notLongD(int32_t reg) { line("not.l " + d(reg), 0x4680 | r3(reg)); }
void JitEmitter::tstLong(int32_t reg) { line("tst.l " + d(reg), 0x4A80 | r3(reg)); }
// q runs from 1 to 8; masking turns 8 into the field value 0, which the processor reads as 8.
void JitEmitter::addqLong(int32_t q, int32_t reg) { line("addq.l #" + n(q) + ", " + d(reg), 0x5080 | (q & 7) << 9 | r3(reg)); }

// Moves, stack, frame and calls.
void JitEmitter::moveLongDtoA(int32_t s, int32_t t) { line("movea.l " + d(s) + ", " + a(t), 0x2040 | r3(t) << 9 | r3(s)); }
void JitEmitter::moveLongAtoD(int32_t s, int32_t t) { line("move.l " + a(s) + ", " + d(t), 0x2008 | r3(t) << 9 | r3(s)); }
void JitEmitter::moveLongAtoSp(int32_t reg) { line("movea.l " + a(reg) + ", sp", 0x2E48 | r3(reg)); }
void JitEmitter::moveLongSpToA(int32_t reg) { line("movea.l sp, " + a(reg), 0x204F | r3(reg) << 9); }
// clr has no address register form, so the register is subtracted from itself; the flags stay
// untouched.
void JitEmitter::clearLongA(int32_t reg) { line("suba.l " + a(reg) + ", " + a(reg), 0x91C8 | r3(reg) << 9 | r3(reg)); }
void JitEmitter::addqLongA(int32_t q, int32_t reg) { line("addq.l #" + n(q) + ", " + a(reg), 0x5088 | (q & 7) << 9 | r3(reg)); }
void JitEmitter::subqLongA(int32_t q, int32_t reg) { line("subq.l #" + n(q) + ", " + a(reg), 0x5188 | (q & 7) << 9 | r3(reg)); }
void JitEmitter::cmpaLongDtoA(int32_t s, int32_t t) { line("cmpa.l " + d(s) + ", " + a(t), 0xB1C0 | r3(t) << 9 | r3(s)); }
void JitEmitter::cmpaLongAtoA(int32_t s, int32_t t) { line("cmpa.l " + a(s) + ", " + a(t), 0xB1C8 | r3(t) << 9 | r3(s)); }
void JitEmitter::cmpaLongImmToA(int32_t imm, int32_t reg) {
    line("cmpa.l #" + n(imm) + ", " + a(reg), 0xB1FC | r3(reg) << 9);
    emitLong(imm);
}
void JitEmitter::moveLongDtoSpDec(int32_t reg) { line("move.l " + d(reg) + ", -(sp)", 0x2F00 | r3(reg)); }
void JitEmitter::moveLongAtoSpDec(int32_t reg) { line("move.l " + a(reg) + ", -(sp)", 0x2F08 | r3(reg)); }
void JitEmitter::moveLongFpDispToSpDec(int32_t disp) {
    line("move.l " + n(disp) + "(a6), -(sp)", 0x2F2E);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::moveLongImmToSpDec(int32_t imm) {
    line("move.l #0x" + hex32(imm) + ", -(sp)", 0x2F3C);
    // The position is now just past the opcode word, so the mark covers exactly the immediate: for
    // an instruction at 20 it is offset 22, length 4.
    markVariable(position, 4);
    emitLong(imm);
}
void JitEmitter::moveLongSpIncToD(int32_t reg) { line("move.l (sp)+, " + d(reg), 0x201F | r3(reg) << 9); }
// The displacement is relative to sp at that moment: the first argument is at 4(sp) on entry, and
// 4 bytes further after each long pushed.
void JitEmitter::moveLongSpDispToD(int32_t reg, int32_t disp) {
    line("move.l " + n(disp) + "(sp), " + d(reg), 0x202F | r3(reg) << 9);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::moveLongSpDispToA(int32_t reg, int32_t disp) {
    line("movea.l " + n(disp) + "(sp), " + a(reg), 0x206F | r3(reg) << 9);
    emitWord(disp & 0xFFFF);
}
// Releases pushed arguments without touching the flags: after three longs the displacement is 12.
void JitEmitter::leaSpDispToSp(int32_t disp) {
    line("lea " + n(disp) + "(sp), sp", 0x4FEF);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::moveLongFpDispToD(int32_t reg, int32_t disp) {
    line("move.l " + n(disp) + "(a6), " + d(reg), 0x202E | r3(reg) << 9);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::moveLongDtoFpDisp(int32_t reg, int32_t disp) {
    line("move.l " + d(reg) + ", " + n(disp) + "(a6)", 0x2D40 | r3(reg));
    emitWord(disp & 0xFFFF);
}
void JitEmitter::moveLongFpDispToA(int32_t reg, int32_t disp) {
    line("movea.l " + n(disp) + "(a6), " + a(reg), 0x206E | r3(reg) << 9);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::moveLongAtoFpDisp(int32_t reg, int32_t disp) {
    line("move.l " + a(reg) + ", " + n(disp) + "(a6)", 0x2D48 | r3(reg));
    emitWord(disp & 0xFFFF);
}
void JitEmitter::clrLongFpDisp(int32_t disp) {
    line("clr.l " + n(disp) + "(a6)", 0x42AE);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::addqLongFpDisp(int32_t q, int32_t disp) {
    line("addq.l #" + n(q) + ", " + n(disp) + "(a6)", 0x50AE | (q & 7) << 9);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::subqLongFpDisp(int32_t q, int32_t disp) {
    line("subq.l #" + n(q) + ", " + n(disp) + "(a6)", 0x51AE | (q & 7) << 9);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::addLongDtoFpDisp(int32_t reg, int32_t disp) {
    line("add.l " + d(reg) + ", " + n(disp) + "(a6)", 0xD1AE | r3(reg) << 9);
    emitWord(disp & 0xFFFF);
}
// The frame cell is the minuend: it becomes cell - register, and the register keeps its value.
void JitEmitter::subLongDtoFpDisp(int32_t reg, int32_t disp) {
    line("sub.l " + d(reg) + ", " + n(disp) + "(a6)", 0x91AE | r3(reg) << 9);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::cmpLongFpDispToD(int32_t reg, int32_t disp) {
    line("cmp.l " + n(disp) + "(a6), " + d(reg), 0xB0AE | r3(reg) << 9);
    emitWord(disp & 0xFFFF);
}
void JitEmitter::moveaLongImmToA(int64_t imm, int32_t reg) {
    // Addresses on the 68020 have 32 bits, so only the low half of the handle is encoded.
    auto low = static_cast<int32_t>(static_cast<uint64_t>(imm));
    line("movea.l #0x" + hex32(low) + ", " + a(reg), 0x207C | r3(reg) << 9);
    markVariable(position, 4);
    emitLong(low);
}
void JitEmitter::jsrIndirectA(int32_t reg) { line("jsr (" + a(reg) + ")", 0x4E90 | r3(reg)); }
void JitEmitter::rts() { line("rts", 0x4E75); }
// With -(sp) the register mask runs backwards, d0 at bit 15, so d2 to d7 are bits 13..8.
void JitEmitter::movemSaveD2D7() {
    line("movem.l d2-d7, -(sp)", 0x48E7);
    emitWord(0x3F00);
}
// With (sp)+ the mask runs forwards, d0 at bit 0, so the same registers are now bits 2..7. Save
// and restore must name the same set, or sp no longer points at the return address for rts().
void JitEmitter::movemRestoreD2D7() {
    line("movem.l (sp)+, d2-d7", 0x4CDF);
    emitWord(0x00FC);
}
void JitEmitter::movemSaveD2D3() {
    line("movem.l d2-d3, -(sp)", 0x48E7);
    emitWord(0x3000);
}
void JitEmitter::movemRestoreD2D3() {
    line("movem.l (sp)+, d2-d3", 0x4CDF);
    emitWord(0x000C);
}
// Eleven registers take 44 bytes, which moves the first argument from 4(sp) to 48(sp). a2 to a6
// are bits 5..1 here and bits 10..14 in the restoring mask.
void JitEmitter::movemSaveD2D7A2A6() {
    line("movem.l d2-d7/a2-a6, -(sp)", 0x48E7);
    emitWord(0x3F3E);
}
void JitEmitter::movemRestoreD2D7A2A6() {
    line("movem.l (sp)+, d2-d7/a2-a6", 0x4CDF);
    emitWord(0x7CFC);
}

}  // namespace Vx::Js::Jit
