// The string forms of the 64-bit value translation: a concatenation stored into an owned string
// local, strict (in)equality of two strings, substring stored into an owned string local,
// charCodeAt, and indexOf / lastIndexOf. Each calls a string routine with 32-bit string
// references (and 64-bit numbers, high word at the lower address) pushed last argument first.
//
// The engine's charCodeAt answers 0 outside the string (not NaN), so its routine's integer is
// the method's answer at every index. The compiler puts a source-line marker before a method
// call; charCodeAt looks past it.
//
// Like every form, each tests the whole run before it emits anything and answers the index after
// it, or -1 with the buffer untouched.
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitLong64Numbers.h"
#include "javascript/jit/m68k/JitLong64Run.h"

namespace Vx::Js::Jit {

namespace {

struct StringRun : long64::FormRun {
    using FormRun::FormRun;

    bool ownedStringLocal(int32_t s) const noexcept {
        const SlotInfo* info = slot(s);
        return info && info->isLocalString;
    }
    // A string local (op 2) or a string constant (op 1) at `pc`.
    bool stringOperand(int32_t pc) const {
        if (is(pc, JsOp::LOAD_LOCAL)) return stringLocal(at(pc + 1));
        return is(pc, JsOp::PUSH_CONST) && stringConstant(at(pc + 1));
    }
    // An integer local (a wide one too) or a number constant at `pc`.
    bool numberOperand(int32_t pc) const {
        if (is(pc, JsOp::LOAD_LOCAL)) return integerLocal(at(pc + 1));
        const JsValue* c = is(pc, JsOp::PUSH_CONST) ? constant(at(pc + 1)) : nullptr;
        return c && !(c->isString() && c->stringValue);
    }
};

void pushString(JitEmitter& e, const StringRun& r, int32_t pc) {
    if (r.is(pc, JsOp::LOAD_LOCAL)) {
        const SlotInfo& s = *r.slot(r.at(pc + 1));
        if (s.isSpilled) e.moveLongFpDispToSpDec(s.spillOffset);
        else e.moveLongAtoSpDec(s.reg);
        return;
    }
    e.moveLongImmToSpDec(r.nameRef(r.at(pc + 1)));
}

void pushNumber(JitEmitter& e, const StringRun& r, int32_t pc) {
    if (r.is(pc, JsOp::LOAD_LOCAL)) {
        JitVm::long64LoadSlotIntoDPair(e, *r.slot(r.at(pc + 1)), 0, 1);
    } else {
        int32_t v = long64::toInt(r.constant(r.at(pc + 1))->toNumber());
        JitVm::emitMoveImmToD(e, 1, v);
        if (v < 0) e.moveqMinusOne(0);
        else e.moveqZero(0);
    }
    e.moveLongDtoSpDec(1);
    e.moveLongDtoSpDec(0);
}

// The routine's new reference from d0 into the owned local, whose old reference is released.
void storeNewString(JitEmitter& e, const SlotInfo& into, int64_t releaseId) {
    JitVm::emitDtoD(e, 0, 1);
    e.moveqZero(0);
    JitVm::long64StoreLocalStringSlotOwning(e, into, releaseId);
}

}  // namespace

int32_t JitVm::tryEmitLong64StringConcat(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                         int64_t concatId, int64_t releaseId) {
    StringRun r{compiled, slots};
    if (concatId == 0 || releaseId == 0 || r.size() <= pc + 6) return -1;
    if (!r.is(pc, JsOp::LOAD_LOCAL) || !r.stringLocal(r.at(pc + 1)) || !r.stringOperand(pc + 2) || !r.is(pc + 4, JsOp::ADD) ||
        !r.is(pc + 5, JsOp::STORE_LOCAL) || !r.ownedStringLocal(r.at(pc + 6)))
        return -1;
    pushString(e, r, pc + 2);
    pushString(e, r, pc);
    long64CallHelper(e, concatId, 8);
    storeNewString(e, *r.slot(r.at(pc + 6)), releaseId);
    return pc + 7;
}

int32_t JitVm::tryEmitLong64StringEq(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                     int64_t equalsId) {
    StringRun r{compiled, slots};
    if (equalsId == 0 || r.size() <= pc + 4) return -1;
    const bool notEqual = r.is(pc + 4, JsOp::STRICT_NE);
    if (!notEqual && !r.is(pc + 4, JsOp::STRICT_EQ)) return -1;
    if (!r.stringOperand(pc) || !r.stringOperand(pc + 2)) return -1;
    pushString(e, r, pc + 2);
    pushString(e, r, pc);
    long64CallHelper(e, equalsId, 8);
    if (notEqual) {
        e.noteAsm("eori.l #1, d1");
        e.emitWordPublic(0x0A81);
        e.emitWordPublic(0x0000);
        e.emitWordPublic(0x0001);
    }
    return pc + 5;
}

int32_t JitVm::tryEmitLong64StringSubstring(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                            int64_t substringId, int64_t releaseId) {
    StringRun r{compiled, slots};
    const int32_t call = r.after(pc + 4, 2);
    const int32_t store = r.after(call, 3);
    if (substringId == 0 || releaseId == 0 || r.size() <= store + 1) return -1;
    if (!r.is(pc, JsOp::LOAD_LOCAL) || !r.stringLocal(r.at(pc + 1)) || !r.is(call, JsOp::CALL_METHOD) || r.at(call + 2) != 2 ||
        !r.named(r.at(call + 1), "substring") || !r.is(store, JsOp::STORE_LOCAL) || !r.ownedStringLocal(r.at(store + 1)) ||
        !r.numberOperand(pc + 2) || !r.numberOperand(pc + 4))
        return -1;
    pushNumber(e, r, pc + 4);
    pushNumber(e, r, pc + 2);
    pushString(e, r, pc);
    long64CallHelper(e, substringId, 20);
    storeNewString(e, *r.slot(r.at(store + 1)), releaseId);
    return store + 2;
}

int32_t JitVm::tryEmitLong64StringCharCodeAt(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                             int64_t charCodeAtId) {
    StringRun r{compiled, slots};
    const int32_t call = r.after(pc + 2, 2);
    if (charCodeAtId == 0 || r.size() <= call + 2) return -1;
    if (!r.is(pc, JsOp::LOAD_LOCAL) || !r.stringLocal(r.at(pc + 1)) || !r.is(call, JsOp::CALL_METHOD) || r.at(call + 2) != 1 ||
        !r.named(r.at(call + 1), "charCodeAt") || !r.numberOperand(pc + 2))
        return -1;
    pushNumber(e, r, pc + 2);
    pushString(e, r, pc);
    long64CallHelper(e, charCodeAtId, 12);
    return call + 3;
}

int32_t JitVm::tryEmitLong64StringIndexOf(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                          int64_t indexOfId, int64_t lastIndexOfId) {
    StringRun r{compiled, slots};
    const int32_t call = r.after(pc + 2, 2);
    if (indexOfId == 0 || r.size() <= call + 2) return -1;
    if (!r.is(pc, JsOp::LOAD_LOCAL) || !r.stringLocal(r.at(pc + 1)) || !r.is(call, JsOp::CALL_METHOD) || r.at(call + 2) != 1 ||
        !r.stringOperand(pc + 2))
        return -1;
    int64_t helper;
    if (r.named(r.at(call + 1), "indexOf")) helper = indexOfId;
    else if (r.named(r.at(call + 1), "lastIndexOf") && lastIndexOfId != 0) helper = lastIndexOfId;
    else return -1;
    pushString(e, r, pc + 2);
    pushString(e, r, pc);
    long64CallHelper(e, helper, 8);
    return call + 3;
}

}  // namespace Vx::Js::Jit
