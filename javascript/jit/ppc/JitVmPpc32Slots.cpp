// The only code that knows how a local is laid out: moves between a slot and TOS (r3:r4),
// in-place updates, reference stores with their counts, and loads of a pushed constant or local
// into a given register or pair. A one-word slot is one register or 4 spill bytes at r28; a wide
// slot a register pair (high word in regHigh) or 8 spill bytes, high word first.
//
// A one-word number enters a pair sign-extended (srawi of the low word), so that negative
// 32-bit values keep their value as 64-bit numbers.
#include "javascript/jit/JitNative.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitPpc32Code.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

namespace {

constexpr int32_t hiR = JitVmPpc32::TOS_HI_REG;
constexpr int32_t loR = JitVmPpc32::TOS_LO_REG;
constexpr int32_t base = JitVmPpc32::SPILL_BASE_REG;
constexpr int32_t sHi = JitVmPpc32::SCRATCH_HI_REG;
constexpr int32_t sLo = JitVmPpc32::SCRATCH_LO_REG;
constexpr int32_t sc = JitVmPpc32::SCRATCH_REG;

void loadSlotIntoPair(JitEmitterPpc32& em, const SlotInfo& slot, int32_t hi, int32_t lo) {
    if (slot.isWide) {
        if (slot.isSpilled) {
            em.lwz(hi, slot.spillOffset, base);
            em.lwz(lo, slot.spillOffset + 4, base);
        } else {
            em.mr(hi, slot.regHigh);
            em.mr(lo, slot.reg);
        }
        return;
    }
    if (slot.isSpilled) em.lwz(lo, slot.spillOffset, base);
    else em.mr(lo, slot.reg);
    em.srawi(hi, lo, 31);
}

void loadOldReference(JitEmitterPpc32& em, const SlotInfo& slot) { JitVmPpc32::loadSlotWord(em, slot, hiR); }

void storeWord(JitEmitterPpc32& em, const SlotInfo& slot, int32_t from) {
    if (slot.isSpilled) em.stw(from, slot.spillOffset, base);
    else em.mr(slot.reg, from);
}

int32_t constantValue(const JsCompiledFunction& fn, int32_t k) {
    JitPpc32Code c{fn};
    return c.value(k);
}

// In place: low word with carry, then the high word with the carry word (0 or -1) in r31.
void stepSlot(JitEmitterPpc32& em, const SlotInfo& slot, int32_t delta) {
    if (!slot.isWide) {
        if (slot.isSpilled) {
            em.lwz(sLo, slot.spillOffset, base);
            em.addi(sLo, sLo, delta);
            em.stw(sLo, slot.spillOffset, base);
        } else {
            em.addi(slot.reg, slot.reg, delta);
        }
        return;
    }
    int32_t hi = slot.isSpilled ? sHi : slot.regHigh;
    int32_t lo = slot.isSpilled ? sLo : slot.reg;
    if (slot.isSpilled) {
        em.lwz(sHi, slot.spillOffset, base);
        em.lwz(sLo, slot.spillOffset + 4, base);
    }
    em.addic(lo, lo, delta);
    em.li(sc, delta < 0 ? -1 : 0);
    em.adde(hi, hi, sc);
    if (slot.isSpilled) {
        em.stw(sHi, slot.spillOffset, base);
        em.stw(sLo, slot.spillOffset + 4, base);
    }
}

void tosIntoSlot(JitEmitterPpc32& em, const SlotInfo& slot, bool subtract) {
    if (!slot.isWide) {
        int32_t r = slot.isSpilled ? sLo : slot.reg;
        if (slot.isSpilled) em.lwz(sLo, slot.spillOffset, base);
        if (subtract) em.subf(r, loR, r);
        else em.add(r, r, loR);
        if (slot.isSpilled) em.stw(sLo, slot.spillOffset, base);
        return;
    }
    int32_t hi = slot.isSpilled ? sHi : slot.regHigh;
    int32_t lo = slot.isSpilled ? sLo : slot.reg;
    if (slot.isSpilled) {
        em.lwz(sHi, slot.spillOffset, base);
        em.lwz(sLo, slot.spillOffset + 4, base);
    }
    if (subtract) {
        em.subfc(lo, loR, lo);
        em.subfe(hi, hiR, hi);
    } else {
        em.addc(lo, lo, loR);
        em.adde(hi, hi, hiR);
    }
    if (slot.isSpilled) {
        em.stw(sHi, slot.spillOffset, base);
        em.stw(sLo, slot.spillOffset + 4, base);
    }
}

}  // namespace

void JitVmPpc32::loadSlotIntoTos(JitEmitterPpc32& em, const SlotInfo& slot) { loadSlotIntoPair(em, slot, hiR, loR); }

void JitVmPpc32::storeTosToSlot(JitEmitterPpc32& em, const SlotInfo& slot) {
    if (!slot.isWide) {
        storeWord(em, slot, loR);
        return;
    }
    if (slot.isSpilled) {
        em.stw(hiR, slot.spillOffset, base);
        em.stw(loR, slot.spillOffset + 4, base);
    } else {
        em.mr(slot.regHigh, hiR);
        em.mr(slot.reg, loR);
    }
}

void JitVmPpc32::incSlot(JitEmitterPpc32& em, const SlotInfo& slot) { stepSlot(em, slot, 1); }
void JitVmPpc32::decSlot(JitEmitterPpc32& em, const SlotInfo& slot) { stepSlot(em, slot, -1); }
void JitVmPpc32::addTosToSlot(JitEmitterPpc32& em, const SlotInfo& slot) { tosIntoSlot(em, slot, false); }
void JitVmPpc32::subTosFromSlot(JitEmitterPpc32& em, const SlotInfo& slot) { tosIntoSlot(em, slot, true); }

// The new reference is retained before the old one is released: storing the string a slot
// already holds must not free it on the way.
void JitVmPpc32::storeLocalStringSlot(JitEmitterPpc32& em, const SlotInfo& slot, int64_t releaseAddr, int64_t retainAddr) {
    em.mr(sHi, loR);
    em.mr(hiR, sHi);
    em.callIndirect(retainAddr);
    loadOldReference(em, slot);
    em.callIndirect(releaseAddr);
    storeWord(em, slot, sHi);
}

void JitVmPpc32::storeLocalStringSlotOwning(JitEmitterPpc32& em, const SlotInfo& slot, int64_t releaseAddr) {
    em.mr(sHi, loR);
    loadOldReference(em, slot);
    em.callIndirect(releaseAddr);
    storeWord(em, slot, sHi);
}

void JitVmPpc32::storeLocalObjectOwning(JitEmitterPpc32& em, const SlotInfo& slot, int64_t releaseAddr) {
    em.mr(sc, hiR);
    loadOldReference(em, slot);
    em.callIndirect(releaseAddr);
    storeWord(em, slot, sc);
}

bool JitVmPpc32::numValueSourceOk(const SlotList& slots, const JsCompiledFunction& fn, int32_t op, int32_t operand) {
    if (op == JitPpc32Code::op(JsOp::LOAD_LOCAL)) {
        if (operand < 0 || static_cast<size_t>(operand) >= slots.size()) return false;
        const SlotInfo& slot = slots[static_cast<size_t>(operand)];
        return !slot.isObjectSlot() && !slot.isStringSlot();
    }
    if (op == JitPpc32Code::op(JsOp::PUSH_CONST)) {
        JitPpc32Code c{fn};
        return c.isNumberConst(operand) && c.within32(operand);
    }
    return false;
}

void JitVmPpc32::loadValueSourceIntoTos(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t op,
                                        int32_t operand) {
    loadNumSourceIntoPair(em, slots, fn, op, operand, hiR, loR);
}

void JitVmPpc32::loadNumSourceIntoPair(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t op,
                                       int32_t operand, int32_t hi, int32_t lo) {
    if (op == JitPpc32Code::op(JsOp::LOAD_LOCAL)) {
        loadSlotIntoPair(em, slots.at(static_cast<size_t>(operand)), hi, lo);
        return;
    }
    loadLongImm(em, hi, lo, constantValue(fn, operand));
}

void JitVmPpc32::loadSlotWord(JitEmitterPpc32& em, const SlotInfo& slot, int32_t reg) {
    if (slot.isSpilled) em.lwz(reg, slot.spillOffset, base);
    else em.mr(reg, slot.reg);
}

void JitVmPpc32::loadStrSourceIntoReg(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t op,
                                      int32_t operand, int32_t reg) {
    if (op == JitPpc32Code::op(JsOp::LOAD_LOCAL)) {
        const SlotInfo& slot = slots.at(static_cast<size_t>(operand));
        if (slot.isSpilled || slot.reg != reg) loadSlotWord(em, slot, reg);
        return;
    }
    // The pool keeps the string alive: its address goes in without a count.
    auto w = static_cast<int32_t>(JitNative::rawRef(fn.constants.at(static_cast<size_t>(operand)).stringValue.get()));
    loadLongImm(em, sc, reg, w);
}

bool JitVmPpc32::updatesWideLocal(const JsCompiledFunction& fn, const SlotList& slots, int32_t pc) {
    JitPpc32Code c{fn};
    const int32_t o = c.at(pc);
    if (o != JitPpc32Code::op(JsOp::LOCAL_ADD_ASSIGN) && o != JitPpc32Code::op(JsOp::LOCAL_SUB_ASSIGN)) return false;
    const int32_t s = c.at(pc + 1);
    if (s < 0 || static_cast<size_t>(s) >= slots.size()) return false;
    const SlotInfo& slot = slots[static_cast<size_t>(s)];
    return slot.isWide && !slot.isObjectSlot() && !slot.isStringSlot();
}

// The operands' sign words go into r3 and r31 first: srawi sets the carry that the sum's
// low word then sets again.
void JitVmPpc32::emitExactIntoTos(JitEmitterPpc32& em, int32_t op, int32_t ra, int32_t rb) {
    if (op == JitPpc32Code::op(JsOp::MUL)) {
        em.mulhw(hiR, ra, rb);
        em.mullw(loR, ra, rb);
        return;
    }
    em.srawi(hiR, ra, 31);
    em.srawi(sc, rb, 31);
    if (op == JitPpc32Code::op(JsOp::ADD)) {
        em.addc(loR, ra, rb);
        em.adde(hiR, hiR, sc);
    } else {
        em.subfc(loR, rb, ra);
        em.subfe(hiR, sc, hiR);
    }
}

void JitVmPpc32::loadLongImm(JitEmitterPpc32& em, int32_t hi, int32_t lo, int32_t value) {
    if (value >= -32768 && value <= 32767) em.li(lo, value);
    else em.li32(lo, value);
    em.li(hi, value < 0 ? -1 : 0);
}

}  // namespace Vx::Js::Jit
