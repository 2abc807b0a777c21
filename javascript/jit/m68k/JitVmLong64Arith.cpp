// The number forms of the 64-bit value translation: a local or constant added to or taken from
// the stack top, the bitwise operators on two locals or constants, double arithmetic through the
// helper routines, and the strict and ordering comparisons of two integer locals held in
// address registers.
//
// Each form tests the whole run of ops it recognises before it emits anything: it answers the
// index after the run, or -1 with the buffer untouched. What the stack top holds and whether the
// locals read have a value is the op loop's to check before it offers the run.
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitLong64Numbers.h"
#include "javascript/jit/m68k/JitLong64Run.h"

namespace Vx::Js::Jit {

namespace {

// Reads of the run under test that answer "no" past the end of the code or constant list.
struct Run : long64::FormRun {
    using FormRun::FormRun;

    bool operandOp(int32_t i) const noexcept { return is(i, JsOp::LOAD_LOCAL) || is(i, JsOp::PUSH_CONST); }
    // A number constant that survives the trip through a 64-bit integer and fits 32 bits.
    bool integral(int32_t k) const {
        if (k < 0 || static_cast<size_t>(k) >= f.constants.size()) return false;
        const JsValue& c = f.constants[static_cast<size_t>(k)];
        if (c.isString() && c.stringValue) return false;
        double x = c.toNumber();
        return long64::integral(x) && long64::in32(x);
    }
    int32_t imm(int32_t k) const { return long64::toInt(f.constants.at(static_cast<size_t>(k)).toNumber()); }
};

bool plainNarrow(const SlotInfo& s) noexcept {
    return !s.isWide && !s.isObjectSlot() && !s.isStringSlot() && !s.isDouble;
}

// A narrow integer local or an integral constant. A wide local is not taken: the engine turns a
// number beyond 32 bits into a bitwise operand by saturating it, which its low word does not give.
bool bitwiseOperand(const Run& r, int32_t pc) {
    if (r.is(pc, JsOp::LOAD_LOCAL)) {
        const SlotInfo* s = r.slot(r.at(pc + 1));
        return s && plainNarrow(*s);
    }
    return r.is(pc, JsOp::PUSH_CONST) && r.integral(r.at(pc + 1));
}

void loadBitwiseOperand(JitEmitter& e, const Run& r, int32_t pc, int32_t d) {
    if (r.is(pc, JsOp::LOAD_LOCAL)) JitVm::long64LoadSlotIntoD(e, *r.slot(r.at(pc + 1)), d);
    else JitVm::emitMoveImmToD(e, d, r.imm(r.at(pc + 1)));
}

}  // namespace

void JitVm::long64CallHelper(JitEmitter& e, int64_t id, int32_t argumentBytes) {
    e.moveaLongImmToA(id, 0);
    e.jsrIndirectA(0);
    if (argumentBytes > 0) e.leaSpDispToSp(argumentBytes);
}

int32_t JitVm::tryEmitLong64NumAddSubTos(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc) {
    Run r{compiled, slots};
    if (r.size() <= pc + 2 || !(r.is(pc + 2, JsOp::ADD) || r.is(pc + 2, JsOp::SUB))) return -1;
    const int32_t x = r.at(pc + 1);
    if (r.is(pc, JsOp::LOAD_LOCAL)) {
        const SlotInfo* s = r.slot(x);
        if (!s || !plainNarrow(*s)) return -1;
        long64LoadSlotIntoD(e, *s, 3);
        emitDtoD(e, 3, 2);
        e.asrLongMulti(31, 2);
    } else if (r.is(pc, JsOp::PUSH_CONST)) {
        if (!r.integral(x)) return -1;
        int32_t v = r.imm(x);
        emitMoveImmToD(e, 3, v);
        if (v < 0) e.moveqMinusOne(2);
        else e.moveqZero(2);
    } else {
        return -1;
    }
    if (r.is(pc + 2, JsOp::ADD)) {
        e.addLongDD(3, 1);
        e.addxLongDD(2, 0);
    } else {
        e.subLongDD(3, 1);
        e.subxLongDD(2, 0);
    }
    return pc + 3;
}

int32_t JitVm::tryEmitLong64BitwiseBin(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc) {
    Run r{compiled, slots};
    if (r.size() <= pc + 4) return -1;
    const int32_t o = r.at(pc + 4);
    if (o < long64::opNumber(JsOp::BIT_AND) || o > long64::opNumber(JsOp::SHR)) return -1;
    if (!r.operandOp(pc) || !r.operandOp(pc + 2) || !bitwiseOperand(r, pc) || !bitwiseOperand(r, pc + 2)) return -1;
    loadBitwiseOperand(e, r, pc, 2);
    loadBitwiseOperand(e, r, pc + 2, 1);
    switch (static_cast<JsOp>(o)) {
        case JsOp::BIT_AND:
            e.andLongDD(2, 1);
            break;
        case JsOp::BIT_OR:
            e.orLongDD(2, 1);
            break;
        case JsOp::BIT_XOR:
            e.eorLongDD(2, 1);
            break;
        default:
            // The count is taken modulo 32, as the language does; the 68020 would shift by up to 63.
            emitMoveImmToD(e, 0, 31);
            e.andLongDD(0, 1);
            if (o == long64::opNumber(JsOp::SHL)) e.aslLongDDynamic(1, 2);
            else e.asrLongDDynamic(1, 2);
            emitDtoD(e, 2, 1);
            break;
    }
    emitDtoD(e, 1, 0);
    e.asrLongMulti(31, 0);
    return pc + 5;
}

int32_t JitVm::tryEmitLong64BitwiseNot(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc) {
    Run r{compiled, slots};
    if (r.size() <= pc + 2 || !r.is(pc + 2, JsOp::BIT_NOT) || !r.operandOp(pc) || !bitwiseOperand(r, pc)) return -1;
    loadBitwiseOperand(e, r, pc, 1);
    e.notLongD(1);
    emitDtoD(e, 1, 0);
    e.asrLongMulti(31, 0);
    return pc + 3;
}

int32_t JitVm::tryEmitLong64DoubleArith(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                         int64_t addId, int64_t subId, int64_t mulId, int64_t divId, int64_t intToDoubleId) {
    Run r{compiled, slots};
    if (addId == 0) return -1;
    if (r.size() <= pc + 4 || !r.operandOp(pc) || !r.operandOp(pc + 2)) return -1;
    const int32_t o = r.at(pc + 4);
    if (o < long64::opNumber(JsOp::ADD) || o > long64::opNumber(JsOp::DIV)) return -1;
    const bool ld = isOperandDouble(slots, compiled, pc), rd = isOperandDouble(slots, compiled, pc + 2);
    const bool li = isOperandPromotableInt(slots, compiled, pc), ri = isOperandPromotableInt(slots, compiled, pc + 2);
    if (!(ld || rd) || !(ld || li) || !(rd || ri)) return -1;
    const int64_t helper = o == long64::opNumber(JsOp::SUB) ? subId
                           : o == long64::opNumber(JsOp::MUL) ? mulId
                           : o == long64::opNumber(JsOp::DIV) ? divId
                                                               : addId;
    // A missing routine or conversion would be called at address 0.
    if (helper == 0 || ((!ld || !rd) && intToDoubleId == 0)) return -1;
    if (ld) loadDoubleOperand(e, slots, compiled, pc, 2, 3);
    else promoteIntOperand(e, slots, compiled, pc, 2, 3, intToDoubleId);
    if (rd) loadDoubleOperand(e, slots, compiled, pc + 2, 0, 1);
    else promoteIntOperand(e, slots, compiled, pc + 2, 0, 1, intToDoubleId);
    e.moveLongDtoSpDec(1);
    e.moveLongDtoSpDec(0);
    e.moveLongDtoSpDec(3);
    e.moveLongDtoSpDec(2);
    long64CallHelper(e, helper, 16);
    long64UsesDouble = true;
    return pc + 5;
}

int32_t JitVm::tryEmitLong64NumEq(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc) {
    Run r{compiled, slots};
    if (r.size() <= pc + 4) return -1;
    void (JitEmitter::*skip)(int32_t) = nullptr;
    switch (static_cast<JsOp>(r.at(pc + 4))) {
        case JsOp::STRICT_EQ: skip = &JitEmitter::bneShort; break;
        case JsOp::STRICT_NE: skip = &JitEmitter::beqShort; break;
        case JsOp::LT: skip = &JitEmitter::bgeShort; break;
        case JsOp::LE: skip = &JitEmitter::bgtShort; break;
        case JsOp::GT: skip = &JitEmitter::bleShort; break;
        case JsOp::GE: skip = &JitEmitter::bltShort; break;
        default: return -1;
    }
    if (!r.is(pc, JsOp::LOAD_LOCAL) || !r.is(pc + 2, JsOp::LOAD_LOCAL)) return -1;
    const SlotInfo* a = r.slot(r.at(pc + 1));
    const SlotInfo* b = r.slot(r.at(pc + 3));
    if (!a || !b || !plainNarrow(*a) || !plainNarrow(*b) || a->isSpilled || b->isSpilled) return -1;
    e.moveqZero(0);
    e.moveqZero(1);
    e.cmpaLongAtoA(b->reg, a->reg);
    (e.*skip)(2);
    emitMoveImmToD(e, 1, 1);
    return pc + 5;
}

}  // namespace Vx::Js::Jit
