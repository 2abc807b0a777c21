/*
 * Encodes A64 instructions one 32-bit word at a time. Each instruction method masks its operands
 * into their bit fields, ORs them into a fixed opcode pattern and passes word and text to line(),
 * which notes the listing entry before emitWord32() writes the bytes. The constant loaders are
 * built from movz() and movk(). A conditional branch may go out with a provisional offset, which
 * patchCondBranch() replaces once the target is known.
 */
#include "javascript/jit/arm64/JitEmitterArm64.h"

#include "javascript/jit/JitNative.h"

namespace Vx::Js::Jit {

namespace {

std::string x(int32_t r) { return "x" + std::to_string(r); }
std::string n(int32_t v) { return std::to_string(v); }
// Register 31 is sp as a load or store base and in addImm() and subImm(), but the zero register
// elsewhere; the listing prints x31 for both.
uint32_t r5(int32_t r) { return static_cast<uint32_t>(r) & 31; }
// The three-register layout of the data-processing forms: Rm at 16, Rn at 5, Rd at 0.
uint32_t regs3(int32_t rd, int32_t rn, int32_t rm) { return r5(rm) << 16 | r5(rn) << 5 | r5(rd); }
// The shift counts 16-bit pieces, 0 to 3, not bits: imm 0x1234 with shift 1 and rd 0 gives
// 0x224680, so movk() emits 0xF2A24680.
uint32_t wide(int32_t rd, int32_t imm, int32_t shift) {
    return (static_cast<uint32_t>(shift) & 3) << 21 | (static_cast<uint32_t>(imm) & 0xFFFF) << 5 | r5(rd);
}
// The 7-bit field is signed and counts 8-byte units, so offsets run from -512 to 504 in steps of
// 8: -16 is stored as -2, which is 0x7E.
uint32_t pair(int32_t rt1, int32_t rt2, int32_t rn, int32_t offset) {
    return (static_cast<uint32_t>(offset / 8) & 0x7F) << 15 | r5(rt2) << 10 | r5(rn) << 5 | r5(rt1);
}
// Unlike the field in pair(), this one is unsigned: offsets are multiples of 8 from 0 to 32760,
// and a negative one has no encoding here.
uint32_t scaled(int32_t rt, int32_t rn, int32_t offset) {
    return (static_cast<uint32_t>(offset / 8) & 0xFFF) << 10 | r5(rn) << 5 | r5(rt);
}
uint32_t imm12(int32_t imm) { return (static_cast<uint32_t>(imm) & 0xFFF) << 10; }

}  // namespace

Ref<JitEmitterArm64> JitEmitterArm64::create(int64_t capacity) {
    auto e = make<JitEmitterArm64>();
    e->allocate(capacity);
    return e;
}

void JitEmitterArm64::emitWord32(int32_t value) {
    auto u = static_cast<uint32_t>(value);
    // A word never starts in the buffer and ends past it.
    if (position + 4 > capacity) {
        spoil();
        return;
    }
    for (int shift = 0; shift < 32; shift += 8) emitByte(static_cast<int32_t>((u >> shift) & 0xFF));
}

void JitEmitterArm64::line(std::string text, uint32_t word) {
    noteAsm(std::move(text));
    emitWord32(static_cast<int32_t>(word));
}

bool JitEmitterArm64::patchCondBranch(int64_t branchOffset, int64_t targetOffset) {
    if (branchOffset < 0 || branchOffset + 4 > position) return false;
    int64_t d = (targetOffset - branchOffset) / 4;
    // Beyond 19 bits the displacement would wrap round to another target.
    if (d < -(int64_t{1} << 18) || d >= (int64_t{1} << 18)) return false;
    auto u = static_cast<uint32_t>(d);
    // The condition is read back because its byte also takes the three lowest displacement bits. A
    // branch at 16 going to 4 has d = -3; with COND_LT the four bytes become AB FF FF 54.
    int32_t condition = JitNative::readByte(codeBase, branchOffset) & 0x0F;
    JitNative::writeByte(codeBase, branchOffset, static_cast<int32_t>(((u << 5) & 0xE0) | static_cast<uint32_t>(condition)));
    JitNative::writeByte(codeBase, branchOffset + 1, static_cast<int32_t>((u >> 3) & 0xFF));
    JitNative::writeByte(codeBase, branchOffset + 2, static_cast<int32_t>((u >> 11) & 0xFF));
    JitNative::writeByte(codeBase, branchOffset + 3, 0x54);
    return true;
}

void JitEmitterArm64::movz(int32_t rd, int32_t imm, int32_t shift) {
    line("movz " + x(rd) + ", #0x" + hex32(imm & 0xFFFF) + ", lsl #" + n(shift * 16), 0xD2800000u | wide(rd, imm, shift));
}

void JitEmitterArm64::movk(int32_t rd, int32_t imm, int32_t shift) {
    line("movk " + x(rd) + ", #0x" + hex32(imm & 0xFFFF) + ", lsl #" + n(shift * 16), 0xF2800000u | wide(rd, imm, shift));
}

// The length depends on the value, so distances across it must be measured: 0x500000007 takes two
// instructions (movz 7, movk 5 at lsl 32), -1 takes four.
void JitEmitterArm64::mov64(int32_t rd, int64_t value) {
    auto u = static_cast<uint64_t>(value);
    movz(rd, static_cast<int32_t>(u & 0xFFFF), 0);
    for (int32_t piece = 1; piece < 4; piece++) {
        auto bits = static_cast<int32_t>((u >> (16 * piece)) & 0xFFFF);
        if (bits != 0) movk(rd, bits, piece);
    }
}

void JitEmitterArm64::mov32(int32_t rd, int32_t value) {
    auto u = static_cast<uint32_t>(value);
    movz(rd, static_cast<int32_t>(u & 0xFFFF), 0);
    movk(rd, static_cast<int32_t>(u >> 16), 1);
}

// Encoded as orr with the zero register, so it cannot copy sp; addImm() with 0 can.
void JitEmitterArm64::mov(int32_t rd, int32_t rm) { line("mov " + x(rd) + ", " + x(rm), 0xAA0003E0u | r5(rm) << 16 | r5(rd)); }

void JitEmitterArm64::addImm(int32_t rd, int32_t rn, int32_t imm) {
    line("add " + x(rd) + ", " + x(rn) + ", #" + n(imm), 0x91000000u | imm12(imm) | r5(rn) << 5 | r5(rd));
}

void JitEmitterArm64::subImm(int32_t rd, int32_t rn, int32_t imm) {
    line("sub " + x(rd) + ", " + x(rn) + ", #" + n(imm), 0xD1000000u | imm12(imm) | r5(rn) << 5 | r5(rd));
}

void JitEmitterArm64::addReg(int32_t rd, int32_t rn, int32_t rm) {
    line("add " + x(rd) + ", " + x(rn) + ", " + x(rm), 0x8B000000u | regs3(rd, rn, rm));
}

void JitEmitterArm64::subReg(int32_t rd, int32_t rn, int32_t rm) {
    line("sub " + x(rd) + ", " + x(rn) + ", " + x(rm), 0xCB000000u | regs3(rd, rn, rm));
}

void JitEmitterArm64::mul(int32_t rd, int32_t rn, int32_t rm) {
    line("mul " + x(rd) + ", " + x(rn) + ", " + x(rm), 0x9B007C00u | regs3(rd, rn, rm));
}

// A subs whose target is the zero register: only the flags of rn - rm remain.
void JitEmitterArm64::cmpReg(int32_t rn, int32_t rm) {
    line("cmp " + x(rn) + ", " + x(rm), 0xEB00001Fu | r5(rm) << 16 | r5(rn) << 5);
}

void JitEmitterArm64::cmpImm(int32_t rn, int32_t imm) {
    line("cmp " + x(rn) + ", #" + n(imm), 0xF100001Fu | imm12(imm) | r5(rn) << 5);
}

void JitEmitterArm64::bCond(int32_t cond, int32_t offset) {
    line("b.cond#" + n(cond) + " " + n(offset),
         0x54000000u | (static_cast<uint32_t>(offset) & 0x7FFFF) << 5 | (static_cast<uint32_t>(cond) & 15));
}

void JitEmitterArm64::b(int32_t offset) { line("b " + n(offset), 0x14000000u | (static_cast<uint32_t>(offset) & 0x3FFFFFF)); }

// Overwrites x30 with the return address, so a function that makes calls must save x30 first and
// restore it before ret().
void JitEmitterArm64::bl(int32_t offset) { line("bl " + n(offset), 0x94000000u | (static_cast<uint32_t>(offset) & 0x3FFFFFF)); }

void JitEmitterArm64::blr(int32_t rn) { line("blr " + x(rn), 0xD63F0000u | r5(rn) << 5); }

void JitEmitterArm64::ret() { line("ret", 0xD65F03C0u); }

// Moves rn by the offset before storing and keeps the new value; with sp as base the step has to
// be a multiple of 16 to keep the stack aligned.
void JitEmitterArm64::stpPreIndex(int32_t rt1, int32_t rt2, int32_t rn, int32_t offset) {
    line("stp " + x(rt1) + ", " + x(rt2) + ", [" + x(rn) + ", #" + n(offset) + "]!", 0xA9800000u | pair(rt1, rt2, rn, offset));
}

void JitEmitterArm64::ldpPostIndex(int32_t rt1, int32_t rt2, int32_t rn, int32_t offset) {
    line("ldp " + x(rt1) + ", " + x(rt2) + ", [" + x(rn) + "], #" + n(offset), 0xA8C00000u | pair(rt1, rt2, rn, offset));
}

void JitEmitterArm64::strOff(int32_t rt, int32_t rn, int32_t offset) {
    line("str " + x(rt) + ", [" + x(rn) + ", #" + n(offset) + "]", 0xF9000000u | scaled(rt, rn, offset));
}

void JitEmitterArm64::ldrOff(int32_t rt, int32_t rn, int32_t offset) {
    line("ldr " + x(rt) + ", [" + x(rn) + ", #" + n(offset) + "]", 0xF9400000u | scaled(rt, rn, offset));
}

void JitEmitterArm64::nop() { line("nop", 0xD503201Fu); }

}  // namespace Vx::Js::Jit
