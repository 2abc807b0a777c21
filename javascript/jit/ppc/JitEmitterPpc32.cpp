/*
 * Turns each requested PowerPC operation into one listing line and one 32-bit word, by OR-ing
 * masked operands into a base opcode. The form helpers build the text and word for operations that
 * share a layout, and everything passes through line to emitWord32, the single place where code
 * bytes are appended and room is checked. Branch displacements count from the branch's own offset,
 * so position is read before the word goes out. A forward branch is emitted with displacement 0,
 * and its returned offset later goes to the patch method of the same field width.
 */
#include "javascript/jit/ppc/JitEmitterPpc32.h"

#include "javascript/jit/JitNative.h"

namespace Vx::Js::Jit {

namespace {

std::string r(int32_t n) { return "r" + std::to_string(n); }
std::string n(int32_t v) { return std::to_string(v); }
// The masks keep a negative or oversized operand from spilling into neighbouring fields; -16
// becomes 0xFFF0 in a 16-bit field instead of setting all the bits above it.
int32_t f5(int32_t v) { return v & 31; }
int32_t f16(int32_t v) { return v & 0xFFFF; }
// The hex text of a 16-bit field: eight digits, the first four always 0.
std::string h16(int32_t v) { return "0x" + JitEmitterPpc32::hex32(v & 0xFFFF); }

}  // namespace

Ref<JitEmitterPpc32> JitEmitterPpc32::create(int64_t size) {
    auto e = make<JitEmitterPpc32>();
    e->allocate(size);
    return e;
}

void JitEmitterPpc32::emitWord32(int32_t word) {
    // Whole words only: a word that does not fit leaves the buffer as it was.
    if (position < 0 || position + 4 > capacity) {
        spoil();
        return;
    }
    // High byte first, the order in which a big-endian PowerPC fetches the word.
    emitByte(word >> 24);
    emitByte(word >> 16);
    emitByte(word >> 8);
    emitByte(word);
}

void JitEmitterPpc32::line(std::string text, int32_t word) {
    // The note comes before the word because emitting moves position, and the listing line carries
    // the offset where the word starts.
    noteAsm(std::move(text));
    emitWord32(word);
}

// Example: addi(1, 1, -16) gives 0x38000000 | 1 << 21 | 1 << 16 | 0xFFF0 = 0x3821FFF0. The hexImm
// flag changes the listing text only.
void JitEmitterPpc32::dForm(const char* mnemonic, int32_t base, int32_t rD, int32_t rA, int32_t imm, bool hexImm) {
    line(std::string(mnemonic) + " " + r(rD) + ", " + r(rA) + ", " + (hexImm ? h16(imm) : n(imm)),
         base | f5(rD) << 21 | f5(rA) << 16 | f16(imm));
}

void JitEmitterPpc32::xForm(const char* mnemonic, int32_t base, int32_t rD, int32_t rA, int32_t rB) {
    line(std::string(mnemonic) + " " + r(rD) + ", " + r(rA) + ", " + r(rB), base | f5(rD) << 21 | f5(rA) << 16 | f5(rB) << 11);
}

void JitEmitterPpc32::memForm(const char* mnemonic, int32_t base, int32_t rD, int32_t d, int32_t rA) {
    line(std::string(mnemonic) + " " + r(rD) + ", " + n(d) + "(" + r(rA) + ")", base | f5(rD) << 21 | f5(rA) << 16 | f16(d));
}

// This is addi with a zero rA field, which the processor reads as the number 0 and not as r0. The
// same holds for rA = 0 in addi, addis and the plain loads and stores.
void JitEmitterPpc32::li(int32_t rD, int32_t simm) {
    line("li " + r(rD) + ", " + n(simm), 0x38000000 | f5(rD) << 21 | f16(simm));
}
void JitEmitterPpc32::lis(int32_t rD, int32_t simm) {
    line("lis " + r(rD) + ", " + h16(simm), 0x3C000000 | f5(rD) << 21 | f16(simm));
}
void JitEmitterPpc32::addi(int32_t rD, int32_t rA, int32_t simm) { dForm("addi", 0x38000000, rD, rA, simm, false); }
// Unlike addi, this overwrites the carry bit, as subfic does, so neither may stand between the two
// halves of a carry chain.
void JitEmitterPpc32::addic(int32_t rD, int32_t rA, int32_t simm) { dForm("addic", 0x30000000, rD, rA, simm, false); }
void JitEmitterPpc32::addis(int32_t rD, int32_t rA, int32_t simm) { dForm("addis", 0x3C000000, rD, rA, simm, true); }
void JitEmitterPpc32::subfic(int32_t rD, int32_t rA, int32_t simm) { dForm("subfic", 0x20000000, rD, rA, simm, false); }
void JitEmitterPpc32::mulli(int32_t rD, int32_t rA, int32_t simm) { dForm("mulli", 0x1C000000, rD, rA, simm, false); }
// The logical immediates put rS in the first field and rA in the second.
void JitEmitterPpc32::ori(int32_t rA, int32_t rS, int32_t uimm) {
    line("ori " + r(rA) + ", " + r(rS) + ", " + h16(uimm), 0x60000000 | f5(rS) << 21 | f5(rA) << 16 | f16(uimm));
}
void JitEmitterPpc32::xori(int32_t rA, int32_t rS, int32_t uimm) {
    line("xori " + r(rA) + ", " + r(rS) + ", " + h16(uimm), 0x68000000 | f5(rS) << 21 | f5(rA) << 16 | f16(uimm));
}
// The one immediate form here that also sets cr0, so it destroys the result of an earlier compare.
void JitEmitterPpc32::andiDot(int32_t rA, int32_t rS, int32_t uimm) {
    line("andi. " + r(rA) + ", " + r(rS) + ", " + h16(uimm), 0x70000000 | f5(rS) << 21 | f5(rA) << 16 | f16(uimm));
}

void JitEmitterPpc32::mr(int32_t rA, int32_t rS) {
    // A move is "or" with the same source twice, hence rS in both the first and the third field.
    line("mr " + r(rA) + ", " + r(rS), 0x7C000378 | f5(rS) << 21 | f5(rA) << 16 | f5(rS) << 11);
}
void JitEmitterPpc32::add(int32_t rD, int32_t rA, int32_t rB) { xForm("add", 0x7C000214, rD, rA, rB); }
// addc sets the carry that adde consumes: a 64-bit sum adds the low words with addc, then the high
// words with adde. subfc and subfe pair up the same way for a difference.
void JitEmitterPpc32::addc(int32_t rD, int32_t rA, int32_t rB) { xForm("addc", 0x7C000014, rD, rA, rB); }
void JitEmitterPpc32::adde(int32_t rD, int32_t rA, int32_t rB) { xForm("adde", 0x7C000114, rD, rA, rB); }
// The subtract-from forms compute rB - rA, so the operands are reversed against a usual
// subtraction.
void JitEmitterPpc32::subf(int32_t rD, int32_t rA, int32_t rB) { xForm("subf", 0x7C000050, rD, rA, rB); }
void JitEmitterPpc32::subfc(int32_t rD, int32_t rA, int32_t rB) { xForm("subfc", 0x7C000010, rD, rA, rB); }
void JitEmitterPpc32::subfe(int32_t rD, int32_t rA, int32_t rB) { xForm("subfe", 0x7C000110, rD, rA, rB); }
void JitEmitterPpc32::mullw(int32_t rD, int32_t rA, int32_t rB) { xForm("mullw", 0x7C0001D6, rD, rA, rB); }
void JitEmitterPpc32::mulhw(int32_t rD, int32_t rA, int32_t rB) { xForm("mulhw", 0x7C000096, rD, rA, rB); }
// A zero divisor does not trap; it leaves rD undefined, as does 0x80000000 / -1 in the signed
// form. Code that needs a defined answer has to test for these first.
void JitEmitterPpc32::divw(int32_t rD, int32_t rA, int32_t rB) { xForm("divw", 0x7C0003D6, rD, rA, rB); }
void JitEmitterPpc32::divwu(int32_t rD, int32_t rA, int32_t rB) { xForm("divwu", 0x7C000396, rD, rA, rB); }
// Computes ~rA plus the carry, so it depends on the carry left by an earlier instruction.
void JitEmitterPpc32::subfze(int32_t rD, int32_t rA) {
    line("subfze " + r(rD) + ", " + r(rA), 0x7C000190 | f5(rD) << 21 | f5(rA) << 16);
}
void JitEmitterPpc32::neg(int32_t rD, int32_t rA) {
    line("neg " + r(rD) + ", " + r(rA), 0x7C0000D0 | f5(rD) << 21 | f5(rA) << 16);
}

// The logical register forms: rA is the destination, rS sits in the first field.
#define VX_PPC_LOGICAL(NAME, TEXT, BASE)                                                                    \
    void JitEmitterPpc32::NAME(int32_t rA, int32_t rS, int32_t rB) {                                      \
        line(std::string(TEXT) + " " + r(rA) + ", " + r(rS) + ", " + r(rB), BASE | f5(rS) << 21 | f5(rA) << 16 | f5(rB) << 11); \
    }
// Three names end in Op because and, or and xor are reserved tokens in C++. The shifts use the low
// six bits of rB: amounts 32 to 63 give 0 for slw and srw, and a word of sign bits for sraw, which
// also changes the carry.
VX_PPC_LOGICAL(andOp, "and", 0x7C000038)
VX_PPC_LOGICAL(orOp, "or", 0x7C000378)
VX_PPC_LOGICAL(xorOp, "xor", 0x7C000278)
VX_PPC_LOGICAL(nor, "nor", 0x7C0000F8)
VX_PPC_LOGICAL(slw, "slw", 0x7C000030)
VX_PPC_LOGICAL(srw, "srw", 0x7C000430)
VX_PPC_LOGICAL(sraw, "sraw", 0x7C000630)
#undef VX_PPC_LOGICAL

void JitEmitterPpc32::srawi(int32_t rA, int32_t rS, int32_t sh) {
    line("srawi " + r(rA) + ", " + r(rS) + ", " + n(sh), 0x7C000670 | f5(rS) << 21 | f5(rA) << 16 | f5(sh) << 11);
}
// Rotates rS left by sh, then keeps bits mb to me, where bit 0 is the most significant. A left
// shift by 2 is sh 2, mb 0, me 29.
void JitEmitterPpc32::rlwinm(int32_t rA, int32_t rS, int32_t sh, int32_t mb, int32_t me) {
    line("rlwinm " + r(rA) + ", " + r(rS) + ", " + n(sh) + ", " + n(mb) + ", " + n(me),
         0x54000000 | f5(rS) << 21 | f5(rA) << 16 | f5(sh) << 11 | f5(mb) << 6 | f5(me) << 1);
}
// Right-justifies count bits starting at bit first, as an rlwinm whose end bit, 31, is already in
// the base. For count 8, first 16, both sh and mb are 24, so bits 16-23 land in 24-31. The
// remainders turn 32 into 0, which a five-bit field can hold.
void JitEmitterPpc32::extrwi(int32_t rA, int32_t rS, int32_t count, int32_t first) {
    int32_t sh = (first + count) % 32;
    int32_t mb = (32 - count) % 32;
    line("extrwi " + r(rA) + ", " + r(rS) + ", " + n(count) + ", " + n(first),
         0x5400003E | f5(rS) << 21 | f5(rA) << 16 | f5(sh) << 11 | f5(mb) << 6);
}
void JitEmitterPpc32::cmpw(int32_t rA, int32_t rB) {
    line("cmpw cr0, " + r(rA) + ", " + r(rB), 0x7C000000 | f5(rA) << 16 | f5(rB) << 11);
}
void JitEmitterPpc32::cmpwi(int32_t rA, int32_t simm) {
    line("cmpwi cr0, " + r(rA) + ", " + n(simm), 0x2C000000 | f5(rA) << 16 | f16(simm));
}
// Unsigned compare: 0xFFFFFFFF is above 1 here but below it under cmpw.
void JitEmitterPpc32::cmplw(int32_t rA, int32_t rB) {
    line("cmplw cr0, " + r(rA) + ", " + r(rB), 0x7C000040 | f5(rA) << 16 | f5(rB) << 11);
}
// cr0 lands in the top four bits of rD, in the order less, greater, equal, overflow; extrwi(rD,
// rD, 1, 2) then isolates "equal".
void JitEmitterPpc32::mfcr(int32_t rD) { line("mfcr " + r(rD), 0x7C000026 | f5(rD) << 21); }
void JitEmitterPpc32::mflr(int32_t rD) { line("mflr " + r(rD), 0x7C0802A6 | f5(rD) << 21); }
void JitEmitterPpc32::mtlr(int32_t rS) { line("mtlr " + r(rS), 0x7C0803A6 | f5(rS) << 21); }
void JitEmitterPpc32::mtctr(int32_t rS) { line("mtctr " + r(rS), 0x7C0903A6 | f5(rS) << 21); }
void JitEmitterPpc32::blr() { line("blr", 0x4E800020); }
void JitEmitterPpc32::bctr() { line("bctr", 0x4E800420); }
void JitEmitterPpc32::bctrl() { line("bctrl", 0x4E800421); }

void JitEmitterPpc32::lwz(int32_t rD, int32_t d, int32_t rA) { memForm("lwz", 0x80000000, rD, d, rA); }
void JitEmitterPpc32::stw(int32_t rS, int32_t d, int32_t rA) { memForm("stw", 0x90000000, rS, d, rA); }
// Stores first, then sets rA to the address stored to. With r1 and a negative d this opens a stack
// frame and saves the old stack pointer in one step.
void JitEmitterPpc32::stwu(int32_t rS, int32_t d, int32_t rA) { memForm("stwu", 0x94000000, rS, d, rA); }
// Covers rS up to r31, four bytes each; stmw from r29 writes 12 bytes.
void JitEmitterPpc32::stmw(int32_t rS, int32_t d, int32_t rA) { memForm("stmw", 0xBC000000, rS, d, rA); }
void JitEmitterPpc32::lmw(int32_t rD, int32_t d, int32_t rA) { memForm("lmw", 0xB8000000, rD, d, rA); }

void JitEmitterPpc32::li32(int32_t rD, int32_t value) {
    lis(rD, value >> 16);
    // ori zero-extends its immediate, so the high half needs no correction when bit 15 is set:
    // 0x1234ABCD is simply 0x1234, then 0xABCD.
    ori(rD, rD, value & 0xFFFF);
}

void JitEmitterPpc32::callIndirect(int64_t address) {
    auto a = static_cast<uint32_t>(address);
    lis(12, static_cast<int32_t>(a >> 16));
    // The immediate is the last two bytes of the word just written, so each mark must directly
    // follow its own instruction.
    markVariable(position - 2, 2);
    ori(12, 12, static_cast<int32_t>(a & 0xFFFF));
    markVariable(position - 2, 2);
    mtctr(12);
    bctrl();
}

void JitEmitterPpc32::b(int64_t target) {
    int64_t distance = target - position;
    // An out-of-reach target spoils the emitter, yet the word is still emitted with a truncated
    // displacement. From 0x40 back to 0x10 the distance is -0x30 and the word is 0x4BFFFFD0.
    if (distance < longReachLow || distance > longReachHigh) spoil();
    auto d = static_cast<int32_t>(distance);
    line("b 0x" + hex32(d), 0x48000000 | (d & 0x03FFFFFC));
}

void JitEmitterPpc32::bl(int64_t target) {
    int64_t distance = target - position;
    if (distance < longReachLow || distance > longReachHigh) spoil();
    auto d = static_cast<int32_t>(distance);
    line("bl 0x" + hex32(d), 0x48000001 | (d & 0x03FFFFFC));
}

// bo 12 branches when the cr0 bit picked by bi is set, 4 when it is clear; bits 0, 1 and 2 are
// less, greater and equal. A beq 8 bytes ahead is 0x41820008.
void JitEmitterPpc32::bc(int32_t bo, int32_t bi, int64_t target, const std::string& mnemonic) {
    int64_t distance = target - position;
    if (distance < condReachLow || distance > condReachHigh) spoil();
    auto d = static_cast<int32_t>(distance);
    line(mnemonic + " 0x" + hex32(d), 0x40000000 | f5(bo) << 21 | f5(bi) << 16 | (d & 0xFFFC));
}

int64_t JitEmitterPpc32::bPending() {
    int64_t at = position;
    line("b <pending>", 0x48000000);
    return at;
}

int64_t JitEmitterPpc32::bccPending(int32_t bo, int32_t bi, const std::string& mnemonic) {
    int64_t at = position;
    line(mnemonic + " <pending>", 0x40000000 | f5(bo) << 21 | f5(bi) << 16);
    return at;
}

bool JitEmitterPpc32::patchBcc14(int64_t at, int64_t target) {
    int64_t distance = target - at;
    if (distance < condReachLow || distance > condReachHigh) return false;
    // Accepts only a whole word that lies before position, so bytes not yet emitted are never
    // patched.
    if (at < 0 || at + 4 > position) return false;
    auto d = static_cast<int32_t>(distance);
    // Only the low halfword changes, so the opcode and condition stay as emitted. A false answer
    // does not spoil the emitter; the caller has to act on it.
    JitNative::writeByte(codeBase, at + 2, (d >> 8) & 0xFF);
    JitNative::writeByte(codeBase, at + 3, d & 0xFC);
    return true;
}

bool JitEmitterPpc32::patchB24(int64_t at, int64_t target) {
    int64_t distance = target - at;
    if (distance < longReachLow || distance > longReachHigh) return false;
    if (at < 0 || at + 4 > position) return false;
    auto d = static_cast<int32_t>(distance);
    int32_t old0 = JitNative::readByte(codeBase, at);
    int32_t old3 = JitNative::readByte(codeBase, at + 3);
    // The 24-bit field reaches into the first and last bytes, so the opcode's six bits and the two
    // low flag bits, link included, are merged back. With at 0x100 and target 0x80, a pending b
    // becomes 4B FF FF 80.
    JitNative::writeByte(codeBase, at, (old0 & 0xFC) | ((d >> 24) & 3));
    JitNative::writeByte(codeBase, at + 1, (d >> 16) & 0xFF);
    JitNative::writeByte(codeBase, at + 2, (d >> 8) & 0xFF);
    JitNative::writeByte(codeBase, at + 3, (d & 0xFC) | (old3 & 3));
    return true;
}

}  // namespace Vx::Js::Jit
