// What each local of a function holds and where it lives for the whole translated run. The
// kinds come from a few patterns in the code (a target of +=, -= or *= is wide; the target of
// a new array or object literal owns an object; a local read by a property access holds one;
// string constants, concatenations and substrings stored into a local make it an owned string);
// the places are handed out in slot order with no live ranges.
#include "javascript/jit/ppc/JitPpc32Code.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

namespace {

using C = JitPpc32Code;

// Operands come straight from the code, so a negative index or one past the last slot answers
// false here before a caller indexes the list with it.
bool slotIn(const SlotList& slots, int32_t s) { return s >= 0 && static_cast<size_t>(s) < slots.size(); }

bool isStringSlotAt(const SlotList& slots, int32_t s) {
    return slotIn(slots, s) && slots[static_cast<size_t>(s)].isStringSlot();
}

// A wide slot keeps its number kind and is not marked, so the wide marks must be in place before
// strings are classified. An index outside the list is ignored.
void markString(SlotList& slots, int32_t s) {
    if (!slotIn(slots, s)) return;
    SlotInfo& slot = slots[static_cast<size_t>(s)];
    if (slot.isWide) return;
    slot.isString = true;
    slot.isLocalString = true;
}

// The second operand of a string use at pos + 2: a string constant or a string slot.
bool stringOperandAt(const C& c, const SlotList& slots, int32_t pos) {
    if (c.at(pos) == C::op(JsOp::PUSH_CONST)) return c.isStringConst(c.at(pos + 1));
    if (c.at(pos) == C::op(JsOp::LOAD_LOCAL)) return isStringSlotAt(slots, c.at(pos + 1));
    return false;
}

}  // namespace

// One walk over the code that sets kind marks as it meets the patterns. An instruction it cannot
// step over ends the walk, and the answer is still true: the marks made so far stay, and the code
// behind that point adds none.
bool JitVmPpc32::classifySlots(const JsCompiledFunction& fn, SlotList& slots) {
    C c{fn};
    int32_t pc = 0;
    while (pc < c.size()) {
        const int32_t o = c.at(pc);
        if (o == 120 || o == 121 || o == 122) {
            int32_t s = c.at(pc + 1);
            if (slotIn(slots, s)) slots[static_cast<size_t>(s)].isWide = true;
            pc += 2;
        } else if (o == 52) {
            // The new value must be stored at once: 52, 0, STORE_LOCAL, 4 marks slot 4 as owning
            // its object and the walk goes on four ints later. Any other shape ends the walk.
            if (!(pc + 3 < c.size() && c.at(pc + 1) == 0 && c.at(pc + 2) == C::op(JsOp::STORE_LOCAL))) break;
            int32_t s = c.at(pc + 3);
            if (slotIn(slots, s)) slots[static_cast<size_t>(s)].isLocalObject = true;
            pc += 4;
        } else if (o == 160) {
            if (pc + 2 < c.size()) {
                int32_t s = c.at(pc + 1);
                if (slotIn(slots, s)) {
                    SlotInfo& slot = slots[static_cast<size_t>(s)];
                    // A slot already marked as owning its object, or as wide, keeps that kind; a
                    // property read alone only shows that the local holds an object.
                    if (!slot.isLocalObject && !slot.isWide) slot.isObject = true;
                }
            }
            pc += 3;
        } else if (o == 50) {
            // A literal is followed property by property, four ints each: the value's op and
            // operand, INIT_PROP and the name. With 50 at index 0 and one property, q goes from 1
            // to 5, finds STORE_LOCAL there, marks the slot given at 6 and resumes at 7.
            int32_t q = pc + 1;
            int32_t count = 0;
            int32_t resume = -1;
            for (;;) {
                if (q >= c.size()) break;
                int32_t v = c.at(q);
                if (v == C::op(JsOp::STORE_LOCAL)) {
                    if (q + 1 >= c.size()) break;
                    int32_t s = c.at(q + 1);
                    if (slotIn(slots, s)) slots[static_cast<size_t>(s)].isLocalObject = true;
                    resume = q + 2;
                    break;
                }
                // A literal returned at once goes into no local, so there is nothing to mark; a
                // LINE and its operand may stand before the RETURN.
                if (v == C::op(JsOp::RETURN) || (v == C::op(JsOp::LINE) && c.at(q + 2) == C::op(JsOp::RETURN))) {
                    resume = v == C::op(JsOp::RETURN) ? q + 1 : q + 3;
                    break;
                }
                if (v != C::op(JsOp::PUSH_CONST) && v != C::op(JsOp::LOAD_LOCAL)) break;
                if (q + 3 >= c.size() || c.at(q + 2) != C::op(JsOp::INIT_PROP)) break;
                q += 4;
                // Two properties are the limit: a third one leaves resume at -1.
                if (count >= 2) break;
                count++;
            }
            if (resume < 0) return true;
            pc = resume;
        } else {
            // Every other known op, the call forms of op 4 included, is stepped over by its own
            // width, so the instructions inside a call form are read as instructions.
            int32_t width = opWidth(fn, pc);
            if (width < 1 || o == 24) break;
            pc += width;
        }
    }
    return true;
}

// Nine one-word slots followed by four wide ones fill r14 to r21 and the three pairs; the ninth
// one-word slot is spilled at offset 0 and the fourth wide one at offset 4. In a pair, reg is the
// low word and regHigh the high word.
bool JitVmPpc32::allocateRegs(SlotList& slots) {
    int32_t nextReg = FIRST_NARROW_REG;
    int32_t nextPair = FIRST_PAIR_REG;
    int32_t nextSpill = 0;
    for (SlotInfo& slot : slots) {
        if (slot.isWide) {
            if (nextPair < 27) {
                slot.regHigh = nextPair;
                slot.reg = nextPair + 1;
                nextPair += 2;
            } else {
                slot.isSpilled = true;
                slot.spillOffset = nextSpill;
                nextSpill += 8;
            }
        } else if (nextReg <= LAST_NARROW_REG) {
            slot.reg = nextReg++;
        } else {
            slot.isSpilled = true;
            slot.spillOffset = nextSpill;
            nextSpill += 4;
        }
    }
    return true;
}

// The sizes must match those allocateRegs hands out, since the offsets there are packed without
// gaps. The example above gives 4 + 8 = 12 bytes.
int32_t JitVmPpc32::spillAreaBytes(const SlotList& slots) {
    int32_t bytes = 0;
    for (const SlotInfo& slot : slots) {
        if (slot.isSpilled) bytes += slot.isWide ? 8 : 4;
    }
    return bytes;
}

// 12 spilled bytes give 80 + 16 = 96; none give 80.
int32_t JitVmPpc32::frameSizeFor(int32_t spillBytes) noexcept { return frameHeaderBytes + (spillBytes + 7) / 8 * 8; }

void JitVmPpc32::classifyStringSlots(const JsCompiledFunction& fn, SlotList& slots) {
    C c{fn};
    // Each pass builds on the marks of the ones before: for s = "a"; t = s + "b"; u =
    // t.substring(0, 1) the first marks s, the second t and the third u. An instruction of unknown
    // width ends the whole classification, not just the pass.
    for (int32_t pass = 1; pass <= 3; pass++) {
        int32_t pc = 0;
        while (pc < c.size()) {
            int32_t width = opWidth(fn, pc);
            if (width < 1) return;
            const int32_t o = c.at(pc);
            // The bound on pc covers the last int of the pattern, here the stored slot at pc + 3,
            // at pc + 6 for a concatenation and at pc + 10 for a substring.
            if (pass == 1 && o == C::op(JsOp::PUSH_CONST) && pc + 3 < c.size() && c.at(pc + 2) == C::op(JsOp::STORE_LOCAL) &&
                c.isStringConst(c.at(pc + 1))) {
                markString(slots, c.at(pc + 3));
            } else if (pass == 2 && o == C::op(JsOp::LOAD_LOCAL) && pc + 6 < c.size() && isStringSlotAt(slots, c.at(pc + 1)) &&
                       stringOperandAt(c, slots, pc + 2) && c.at(pc + 4) == C::op(JsOp::ADD) &&
                       c.at(pc + 5) == C::op(JsOp::STORE_LOCAL)) {
                markString(slots, c.at(pc + 6));
            } else if (pass == 3 && o == C::op(JsOp::LOAD_LOCAL) && pc + 10 < c.size() && isStringSlotAt(slots, c.at(pc + 1)) &&
                       c.at(pc + 6) == C::op(JsOp::CALL_METHOD) && c.at(pc + 8) == 2 &&
                       c.at(pc + 9) == C::op(JsOp::STORE_LOCAL) && c.isStringConstText(c.at(pc + 7), "substring")) {
                markString(slots, c.at(pc + 10));
            }
            pc += width;
        }
    }
}

// pos is the index of the load of a string local. The load itself is not looked at, so the caller
// must have checked it; only what follows from pos + 2 on decides.
bool JitVmPpc32::isStringUseAt(const JsCompiledFunction& fn, const SlotList& slots, int32_t pos) {
    C c{fn};
    if (pos + 3 < c.size() && c.at(pos + 2) == C::op(JsOp::GET_PROP) && c.isStringConstText(c.at(pos + 3), "length")) return true;
    if (pos + 4 < c.size() && (c.at(pos + 4) == C::op(JsOp::STRICT_EQ) || c.at(pos + 4) == C::op(JsOp::STRICT_NE)) &&
        stringOperandAt(c, slots, pos + 2))
        return true;
    if (pos + 6 < c.size() && c.at(pos + 4) == C::op(JsOp::ADD) && c.at(pos + 5) == C::op(JsOp::STORE_LOCAL) &&
        stringOperandAt(c, slots, pos + 2))
        return true;
    // The single argument fills pos + 2 and pos + 3 and is not checked here, nor are the two
    // arguments of substring below.
    if (pos + 6 < c.size() && c.at(pos + 4) == C::op(JsOp::CALL_METHOD) && c.at(pos + 6) == 1 &&
        (c.isStringConstText(c.at(pos + 5), "charCodeAt") || c.isStringConstText(c.at(pos + 5), "indexOf")))
        return true;
    return pos + 10 < c.size() && c.at(pos + 6) == C::op(JsOp::CALL_METHOD) && c.at(pos + 8) == 2 &&
           c.at(pos + 9) == C::op(JsOp::STORE_LOCAL) && c.isStringConstText(c.at(pos + 7), "substring");
}

}  // namespace Vx::Js::Jit
