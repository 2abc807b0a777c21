// The Math forms of the 64-bit value translation: calls of the global Math's methods with none,
// one or two integer arguments, and its PI and E.
//
// Integer answers stay inline: floor, ceil and round of an integer are the integer itself,
// abs negates the pair, sign picks -1, 0 or 1 with fixed short branches, max and min compare two
// address registers and skip the second load. Everything that answers a double converts its
// integer argument and calls a double routine. Like every form, each tests the whole run before
// it emits anything and answers the index after it, or -1 with the buffer untouched.
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitLong64Numbers.h"
#include "javascript/jit/m68k/JitLong64Run.h"

namespace Vx::Js::Jit {

namespace {

using MathRun = long64::FormRun;

// A one-argument operand: an integer local (narrow, or wide when `wideAllowed`) or an integral
// constant in the 32-bit range.
bool oneArgument(const MathRun& r, int32_t pc, bool wideAllowed) {
    if (r.is(pc, JsOp::LOAD_LOCAL)) {
        const SlotInfo* s = r.slot(r.at(pc + 1));
        return s && !s->isStringSlot() && !s->isObjectSlot() && !s->isDouble && (wideAllowed || !s->isWide);
    }
    if (!r.is(pc, JsOp::PUSH_CONST)) return false;
    const JsValue* c = r.constant(r.at(pc + 1));
    if (!c || (c->isString() && c->stringValue)) return false;
    double x = c->toNumber();
    return long64::integral(x) && long64::in32(x);
}

void loadOneArgument(JitEmitter& e, const MathRun& r, int32_t pc) {
    if (r.is(pc, JsOp::LOAD_LOCAL)) {
        JitVm::long64LoadSlotIntoDPair(e, *r.slot(r.at(pc + 1)), 0, 1);
        return;
    }
    int32_t v = long64::toInt(r.constant(r.at(pc + 1))->toNumber());
    JitVm::emitMoveImmToD(e, 1, v);
    if (v < 0) e.moveqMinusOne(0);
    else e.moveqZero(0);
}

// A narrow integer local in an address register.
bool registerLocal(const MathRun& r, int32_t pc) {
    if (!r.is(pc, JsOp::LOAD_LOCAL)) return false;
    const SlotInfo* s = r.slot(r.at(pc + 1));
    return s && !s->isStringSlot() && !s->isObjectSlot() && !s->isWide && !s->isDouble && !s->isSpilled;
}

void listedWord(JitEmitter& e, const char* text, int32_t word) {
    e.noteAsm(text);
    e.emitWordPublic(word);
}

// d1 (the low word) as a double, handed to a routine of one double.
void convertAndCall(JitEmitter& e, int64_t helper, int64_t intToDouble) {
    e.moveLongDtoSpDec(1);
    JitVm::long64CallHelper(e, intToDouble, 4);
    e.moveLongDtoSpDec(1);
    e.moveLongDtoSpDec(0);
    JitVm::long64CallHelper(e, helper, 8);
}

int64_t oneDoubleHelper(const MathRun& r, int32_t k, int64_t sqrtId) {
    if (r.named(k, "sqrt")) return sqrtId;
    if (r.named(k, "sin")) return JitNative::jitDoubleSinAddr();
    if (r.named(k, "cos")) return JitNative::jitDoubleCosAddr();
    if (r.named(k, "tan")) return JitNative::jitDoubleTanAddr();
    if (r.named(k, "asin")) return JitNative::jitDoubleAsinAddr();
    if (r.named(k, "acos")) return JitNative::jitDoubleAcosAddr();
    if (r.named(k, "atan")) return JitNative::jitDoubleAtanAddr();
    return -1;
}

void emitSign(JitEmitter& e) {
    e.tstLong(0);
    e.bneShort(8);
    e.tstLong(1);
    e.beqShort(16);
    listedWord(e, "moveq #1, d1", 0x7201);
    e.braShort(12);
    e.bltShort(6);
    e.moveqZero(0);
    listedWord(e, "moveq #1, d1", 0x7201);
    e.braShort(4);
    listedWord(e, "moveq #-1, d0", 0x70FF);
    listedWord(e, "moveq #-1, d1", 0x72FF);
}

}  // namespace

int32_t JitVm::tryEmitLong64MathCall(JitEmitter& e, const JsCompiledFunction& compiled, int32_t pc, const SlotList& slots,
                                     int64_t sqrtId, int64_t powId, int64_t intToDoubleId) {
    MathRun r{compiled, slots};
    if (r.size() <= pc + 4 || !r.is(pc, JsOp::LOAD_NAME) || !r.named(r.at(pc + 1), "Math")) return -1;
    if (r.is(pc + 2, JsOp::CALL_METHOD) && r.at(pc + 4) == 0) {
        int64_t random = JitNative::jitMathRandomAddr();
        if (!r.named(r.at(pc + 3), "random") || random == 0) return -1;
        long64CallHelper(e, random, 0);
        long64UsesDouble = true;
        return pc + 5;
    }
    if (r.size() > pc + 6 && r.is(pc + 4, JsOp::CALL_METHOD) && r.at(pc + 6) == 1) {
        const int32_t k = r.at(pc + 5);
        // The engine's Math has no trunc: the machine fails the call, so it is no form.
        const bool integer = r.named(k, "floor") || r.named(k, "ceil") || r.named(k, "round");
        const bool abs = r.named(k, "abs"), sign = r.named(k, "sign");
        if (integer || abs || sign) {
            if (!oneArgument(r, pc + 2, true)) return -1;
            loadOneArgument(e, r, pc + 2);
            if (abs) {
                e.tstLong(0);
                e.bgeShort(4);
                listedWord(e, "neg.l d1", 0x4481);
                listedWord(e, "negx.l d0", 0x4080);
            } else if (sign) {
                emitSign(e);
            }
            return pc + 7;
        }
        // Only the low word reaches the conversion: a wide argument beyond 32 bits would be
        // another number.
        const int64_t helper = oneDoubleHelper(r, k, sqrtId);
        if (helper <= 0 || intToDoubleId == 0 || !oneArgument(r, pc + 2, false)) return -1;
        loadOneArgument(e, r, pc + 2);
        convertAndCall(e, helper, intToDoubleId);
        long64UsesDouble = true;
        return pc + 7;
    }
    if (r.size() > pc + 8 && r.is(pc + 6, JsOp::CALL_METHOD) && r.at(pc + 8) == 2) {
        const int32_t k = r.at(pc + 7);
        if (!registerLocal(r, pc + 2) || !registerLocal(r, pc + 4)) return -1;
        const SlotInfo& x = *r.slot(r.at(pc + 3));
        const SlotInfo& y = *r.slot(r.at(pc + 5));
        if (r.named(k, "pow") || r.named(k, "atan2")) {
            const int64_t helper = r.named(k, "pow") ? powId : JitNative::jitDoubleAtan2Addr();
            if (helper == 0 || intToDoubleId == 0) return -1;
            for (const SlotInfo* s : {&y, &x}) {
                long64LoadSlotIntoDPair(e, *s, 0, 1);
                e.moveLongDtoSpDec(1);
                long64CallHelper(e, intToDoubleId, 4);
                e.moveLongDtoSpDec(1);
                e.moveLongDtoSpDec(0);
            }
            long64CallHelper(e, helper, 16);
            long64UsesDouble = true;
            return pc + 9;
        }
        const bool max = r.named(k, "max");
        if (!max && !r.named(k, "min")) return -1;
        long64LoadSlotIntoDPair(e, x, 0, 1);
        e.cmpaLongAtoA(y.reg, x.reg);
        if (max) e.bgeShort(12);
        else e.bleShort(12);
        long64LoadSlotIntoDPair(e, y, 0, 1);
        return pc + 9;
    }
    return -1;
}

int32_t JitVm::tryEmitLong64MathConst(JitEmitter& e, const JsCompiledFunction& compiled, int32_t pc) {
    const SlotList none;
    MathRun r{compiled, none};
    if (r.size() <= pc + 3 || !r.is(pc, JsOp::LOAD_NAME) || !r.named(r.at(pc + 1), "Math") || !r.is(pc + 2, JsOp::GET_PROP))
        return -1;
    double x;
    if (r.named(r.at(pc + 3), "PI")) x = 3.141592653589793;
    else if (r.named(r.at(pc + 3), "E")) x = 2.718281828459045;
    else return -1;
    emitMoveImmToD(e, 0, JitNative::doubleBitsHi(x));
    emitMoveImmToD(e, 1, JitNative::doubleBitsLo(x));
    long64UsesDouble = true;
    return pc + 4;
}

}  // namespace Vx::Js::Jit
