// The string folds of the PowerPC back end: a run that starts with the load of a string local
// A and works on A's string becomes one call of a string routine, its operands already in the
// routine's argument registers (the other operands first, A last, into r3):
//   A === S / A !== S   r3, r4 the two strings; r3:r4 1 or 0 (inverted by xori for !==)
//   T = A + S           r3, r4; r3 a new string, which the owned string local T takes over
//   T = A.substring(X, Y)  r3, r5:r6 and r7:r8 the numbers; r3 a new string, into T
//   A.charCodeAt(X)     r3, r5:r6 the index; r3:r4 the code unit, 0 outside the string
//   A.indexOf(S)        r3, r4; r3:r4 the position or -1
//   A.length            r3; r3:r4 the length
// References are lent to the routines: no count is taken or dropped around a call.
//
// What the integer code cannot give the bytecode machine's answer for is no fold. A strict test
// answers a boolean, which TOS can only stand for as 1 or 0: it is folded only where a
// conditional jump takes it at once. A number operand is a number local or a constant within
// 32 bits (one beyond would reach the routine as another number); a reference is no number.
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitPpc32Fold.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

int32_t JitVmPpc32::tryEmitStringFold(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn, int32_t pc,
                                      const SlotInfo& first, int64_t equalsAddr, int64_t concatAddr, int64_t charCodeAtAddr,
                                      int64_t indexOfAddr, int64_t substringAddr, int64_t lengthAddr, int64_t releaseAddr) {
    JitPpc32Fold r{fn, slots};
    auto stringInto = [&](int32_t i, int32_t reg) { loadStrSourceIntoReg(em, slots, fn, r.at(i), r.at(i + 1), reg); };
    auto ownedString = [&](int32_t s) { return r.slot(s) && r.slot(s)->isLocalString; };
    // The routine's new string from r3 into T, whose old string is released.
    auto storeNew = [&](int32_t t) {
        em.mr(TOS_LO_REG, TOS_HI_REG);
        em.li(TOS_HI_REG, 0);
        storeLocalStringSlotOwning(em, *r.slot(t), releaseAddr);
    };

    // A === S or A !== S, then a jump on the answer.
    if (equalsAddr != 0 && r.stringSource(pc + 2) && (r.is(pc + 4, JsOp::STRICT_EQ) || r.is(pc + 4, JsOp::STRICT_NE)) &&
        (r.is(pc + 5, JsOp::JUMP_IF_FALSE) || r.is(pc + 5, JsOp::JUMP_IF_TRUE))) {
        stringInto(pc + 2, TOS_LO_REG);
        loadSlotWord(em, first, TOS_HI_REG);
        em.callIndirect(equalsAddr);
        if (r.is(pc + 4, JsOp::STRICT_NE)) {
            em.xori(TOS_LO_REG, TOS_LO_REG, 1);
            em.li(TOS_HI_REG, 0);
        }
        return pc + 5;
    }
    // T = A + S.
    if (concatAddr != 0 && releaseAddr != 0 && r.stringSource(pc + 2) && r.is(pc + 4, JsOp::ADD) &&
        r.is(pc + 5, JsOp::STORE_LOCAL) && ownedString(r.at(pc + 6))) {
        stringInto(pc + 2, TOS_LO_REG);
        loadSlotWord(em, first, TOS_HI_REG);
        em.callIndirect(concatAddr);
        storeNew(r.at(pc + 6));
        return pc + 7;
    }
    // T = A.substring(X, Y).
    const int32_t two = r.callAt(pc + 6, JsOp::CALL_METHOD);
    if (substringAddr != 0 && releaseAddr != 0 && two > 0 && r.isStringConstText(r.at(two + 1), "substring") &&
        r.at(two + 2) == 2 && r.is(two + 3, JsOp::STORE_LOCAL) && ownedString(r.at(two + 4)) && r.numberSource(pc + 2) &&
        r.numberSource(pc + 4)) {
        loadNumSourceIntoPair(em, slots, fn, r.at(pc + 2), r.at(pc + 3), 5, 6);
        loadNumSourceIntoPair(em, slots, fn, r.at(pc + 4), r.at(pc + 5), 7, 8);
        loadSlotWord(em, first, TOS_HI_REG);
        em.callIndirect(substringAddr);
        storeNew(r.at(two + 4));
        return two + 5;
    }
    // A.charCodeAt(X).
    const int32_t one = r.callAt(pc + 4, JsOp::CALL_METHOD);
    if (charCodeAtAddr != 0 && one > 0 && r.isStringConstText(r.at(one + 1), "charCodeAt") && r.at(one + 2) == 1 &&
        r.numberSource(pc + 2)) {
        loadNumSourceIntoPair(em, slots, fn, r.at(pc + 2), r.at(pc + 3), 5, 6);
        loadSlotWord(em, first, TOS_HI_REG);
        em.callIndirect(charCodeAtAddr);
        return one + 3;
    }
    // A.indexOf(S).
    if (indexOfAddr != 0 && one > 0 && r.isStringConstText(r.at(one + 1), "indexOf") && r.at(one + 2) == 1 &&
        r.stringSource(pc + 2)) {
        stringInto(pc + 2, TOS_LO_REG);
        loadSlotWord(em, first, TOS_HI_REG);
        em.callIndirect(indexOfAddr);
        return one + 3;
    }
    // A.length.
    if (lengthAddr != 0 && r.is(pc + 2, JsOp::GET_PROP) && r.isStringConstText(r.at(pc + 3), "length")) {
        loadSlotWord(em, first, TOS_HI_REG);
        em.callIndirect(lengthAddr);
        return pc + 4;
    }
    return -1;
}

}  // namespace Vx::Js::Jit
