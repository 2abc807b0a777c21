// The object forms of the 64-bit value translation: object literals, new arrays and named
// property reads of locals (steps the op loop runs itself, JitLong64Objects.h), the array forms
// (a.push(v), a[i].name, a[i], a[i] = v, a.length, a.pop()) and the property store o.name = v.
//
// Each array form and the store call one helper routine with the array or object local (a
// 32-bit reference), 64-bit numbers (high word at the lower address) and name references,
// pushed last argument first. The forms read only the code, the constants and the slots; the
// routine does the work. What the code could not give the bytecode machine's answer for is left
// alone: an index or value whose 64 bits are no integer (a double's bits, a string reference),
// a local that may hold an object where an array is meant or an array where an object is meant,
// a fraction cut to an integer. Like every form, each tests the whole run before it emits
// anything and answers the index after it, or -1 with the buffer untouched.
#include "javascript/jit/m68k/JitLong64Objects.h"

#include <algorithm>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitLong64Numbers.h"

namespace Vx::Js::Jit {

namespace long64 {

namespace {

// A number constant the code holds exactly as a 32-bit immediate.
bool exactConstant(const FormRun& r, int32_t k) noexcept {
    const JsValue* c = r.constant(k);
    if (!c || (c->isString() && c->stringValue)) return false;
    double x = c->toNumber();
    return integral(x) && in32(x);
}

// The width of a literal property's value run at i, or -1 when its value would not be exact.
int32_t literalValue(const FormRun& r, int32_t i, ObjectLiteral& out) {
    int32_t n = JitVm::long64ValueSourceLen(r.f, i, r.slots);
    if (n < 0) return -1;
    if (r.is(i, JsOp::LOAD_LOCAL)) {
        if (!r.integerLocal(r.at(i + 1))) return -1;
        out.reads.push_back(r.at(i + 1));
    } else if (r.is(i, JsOp::PUSH_CONST)) {
        if (!exactConstant(r, r.at(i + 1))) return -1;
    } else if (r.is(i, JsOp::MUL_LOCAL_CONST)) {
        if (!r.integerLocal(r.at(i + 1)) || !exactConstant(r, r.at(i + 2))) return -1;
        out.reads.push_back(r.at(i + 1));
    } else if (r.is(i, JsOp::LOAD_NAME)) {
        int32_t t = r.at(i + 6);
        if (!r.integerLocal(t) || !r.slot(t)->isWide) return -1;
        out.reads.push_back(t);
        out.readsClock = true;
    } else {
        // A local plus or minus a constant is summed in 32 bits and would wrap.
        return -1;
    }
    return n;
}

void pushNumberLocal(JitEmitter& e, const SlotInfo& s) {
    JitVm::long64LoadSlotIntoDPair(e, s, 0, 1);
    e.moveLongDtoSpDec(1);
    e.moveLongDtoSpDec(0);
}

}  // namespace

bool scanObjectLiteral(const FormRun& r, int32_t p, ObjectLiteral& out) {
    out = ObjectLiteral{};
    if (!r.is(p, JsOp::NEW_OBJECT)) return false;
    int32_t i = r.after(p, 1);
    for (;;) {
        if (r.is(i, JsOp::STORE_LOCAL)) {
            const SlotInfo* t = r.slot(r.at(i + 1));
            if (!t || !t->isLocalObject) return false;
            out.end = LiteralEnd::Store;
            out.target = r.at(i + 1);
            out.next = i + 2;
            return true;
        }
        if (r.is(i, JsOp::RETURN)) {
            out.end = LiteralEnd::Return;
            out.next = i + 1;
            return true;
        }
        if (r.is(i, JsOp::CALL_METHOD) && r.at(i + 2) == 1 && r.is(p - 2, JsOp::LOAD_LOCAL) && r.named(r.at(i + 1), "push")) {
            const SlotInfo* a = r.slot(r.at(p - 1));
            if (a && a->isLocalObject) {
                // Into an object the push is a call of its property, which the code does not make.
                if (ownedLocalHolds(r, r.at(p - 1)) != HoldsArrays) return false;
                out.end = LiteralEnd::PushInto;
                out.target = r.at(p - 1);
                out.next = i + 3;
                return true;
            }
        }
        if (out.names.size() == 5) return false;
        if (r.is(i, JsOp::INIT_PROP_FROM_LOCAL)) {
            if (!r.integerLocal(r.at(i + 1)) || !r.stringConstant(r.at(i + 2))) return false;
            out.sources.push_back(i);
            out.names.push_back(r.at(i + 2));
            out.reads.push_back(r.at(i + 1));
            i = r.after(i, 3);
            continue;
        }
        int32_t n = literalValue(r, i, out);
        if (n < 0) return false;
        int32_t set = r.after(i, n);
        if (!r.is(set, JsOp::INIT_PROP) || !r.stringConstant(r.at(set + 1))) return false;
        out.sources.push_back(i);
        out.names.push_back(r.at(set + 1));
        i = r.after(set, 2);
    }
}

// Stores into an owned local come only from a new array (op 52 right before the store) or from
// a literal; the op loop refuses every other store into such a local. A walk that cannot go on
// answers both.
uint8_t ownedLocalHolds(const FormRun& r, int32_t s) {
    uint8_t holds = HoldsNothing;
    int32_t before = -1;
    for (int32_t pc = 0; pc < r.size();) {
        const JsOpInfo& info = jsOpInfo(r.at(pc));
        if (!info.name) return HoldsArrays | HoldsObjects;
        const int32_t w = 1 + info.operandCount;
        if (r.is(pc, JsOp::STORE_LOCAL) && r.at(pc + 1) == s)
            holds |= before >= 0 && r.is(before, JsOp::NEW_ARRAY) ? HoldsArrays : HoldsObjects;
        before = pc;
        pc += w;
    }
    return holds;
}

bool emitObjectLiteral(JitEmitter& e, const FormRun& r, const ObjectLiteral& literal, int64_t emptyId,
                       const int64_t (&numberIds)[5], int64_t dateNowId) {
    const auto count = static_cast<int32_t>(literal.names.size());
    if (literal.readsClock && dateNowId == 0) return false;
    if (count == 0) {
        if (emptyId == 0) return false;
        JitVm::long64CallHelper(e, emptyId, 0);
        return true;
    }
    const int64_t helper = numberIds[std::min(count, 5) - 1];
    if (helper == 0) return false;
    for (int32_t k = count - 1; k >= 0; k--) {
        const int32_t q = literal.sources[static_cast<size_t>(k)];
        if (r.is(q, JsOp::INIT_PROP_FROM_LOCAL)) {
            const SlotInfo& v = *r.slot(r.at(q + 1));
            if (v.isWide) {
                JitVm::long64LoadSlotIntoDPair(e, v, 0, 1);
            } else {
                JitVm::long64LoadSlotIntoD(e, v, 1);
                JitVm::emitDtoD(e, 1, 0);
                e.asrLongMulti(31, 0);
            }
        } else {
            JitVm::long64EmitValueSourceIntoDPair(e, r.slots, r.f, q, dateNowId);
        }
        e.moveLongDtoSpDec(1);
        e.moveLongDtoSpDec(0);
        e.moveLongImmToSpDec(r.nameRef(literal.names[static_cast<size_t>(k)]));
    }
    JitVm::long64CallHelper(e, helper, 12 * count);
    return true;
}

void emitOwnedStore(JitEmitter& e, const SlotInfo& s, int64_t releaseId) {
    JitVm::emitDtoD(e, 0, 2);
    JitVm::long64PushSlotToSp(e, s);
    e.moveaLongImmToA(releaseId, 1);
    e.jsrIndirectA(1);
    e.leaSpDispToSp(4);
    if (s.isSpilled) e.moveLongDtoFpDisp(2, s.spillOffset);
    else e.moveLongDtoA(2, s.reg);
}

void emitPushIntoArray(JitEmitter& e, const SlotInfo& a, int64_t pushObjId, int64_t releaseId) {
    JitVm::emitDtoD(e, 0, 2);
    e.moveLongDtoSpDec(2);
    JitVm::long64PushSlotToSp(e, a);
    JitVm::long64CallHelper(e, pushObjId, 8);
    e.moveLongDtoSpDec(2);
    JitVm::long64CallHelper(e, releaseId, 4);
}

void emitNewArray(JitEmitter& e, const SlotInfo& s, int64_t newArrayId, int64_t releaseId) {
    JitVm::long64CallHelper(e, newArrayId, 0);
    emitOwnedStore(e, s, releaseId);
}

bool emitLocalPropertyRead(JitEmitter& e, const FormRun& r, int32_t pc, int64_t strLengthId, int64_t arrayLengthId) {
    const int32_t s = r.at(pc + 1);
    const int32_t k = r.at(pc + 2);
    const SlotInfo* info = r.slot(s);
    if (!info || !r.stringConstant(k) || !(info->isObjectSlot() || info->isStringSlot())) return false;
    if (info->isStringSlot()) {
        if (!r.named(k, "length") || strLengthId == 0) return false;
        JitVm::long64PushSlotToSp(e, *info);
        JitVm::long64CallHelper(e, strLengthId, 4);
        return true;
    }
    const uint8_t holds = info->isLocalObject ? ownedLocalHolds(r, s) : uint8_t{HoldsNothing};
    // A local that is an array on one road and an object on another: "length" would be one
    // routine's on one road and the other's on the other.
    if (holds == (HoldsArrays | HoldsObjects)) return false;
    if (holds == HoldsArrays && r.named(k, "length") && arrayLengthId != 0) {
        JitVm::long64PushSlotToSp(e, *info);
        JitVm::long64CallHelper(e, arrayLengthId, 4);
        return true;
    }
    const int64_t shapeRead = JitNative::jitGetPropShapeAddr();
    if (shapeRead == 0) return false;
    // The cache cell lies in the data area, so the code never has to be written while it runs;
    // the eight bytes the branch skips stay in the code as they were laid out.
    const int64_t cell = e.takeData(8, JitVm::long64DataAreaBytes(r.size()));
    if (cell == 0) return false;
    for (int32_t b = 0; b < 8; b++) JitNative::writeByte(e.dataBase, cell - e.dataBase + b, b < 4 ? 0 : 0xFF);
    e.braShort(8);
    for (int32_t word : {0x0000, 0x0000, 0xFFFF, 0xFFFF}) e.emitWordPublic(word);
    e.moveLongImmToSpDec(r.nameRef(k));
    JitVm::long64PushSlotToSp(e, *info);
    e.moveLongImmToSpDec(low32(cell));
    JitVm::long64CallHelper(e, shapeRead, 12);
    return true;
}

}  // namespace long64

namespace {

using long64::FormRun;

// An array local: a reference local the function gives arrays and nothing else.
bool arrayLocal(const FormRun& r, int32_t s) {
    const SlotInfo* info = r.slot(s);
    return info && info->isObjectSlot() && long64::ownedLocalHolds(r, s) == long64::HoldsArrays;
}

bool loadOf(const FormRun& r, int32_t at, bool (*kind)(const FormRun&, int32_t)) {
    return r.is(at, JsOp::LOAD_LOCAL) && kind(r, r.at(at + 1));
}

bool integerLoad(const FormRun& r, int32_t s) { return r.integerLocal(s); }

void pushNumberAt(JitEmitter& e, const FormRun& r, int32_t at) { long64::pushNumberLocal(e, *r.slot(r.at(at + 1))); }
void pushReferenceAt(JitEmitter& e, const FormRun& r, int32_t at) { JitVm::long64PushSlotToSp(e, *r.slot(r.at(at + 1))); }

// One array form: the load of the array local, the loads of `numbers` integer locals (the index,
// the value), then `op`: a call of the method `name` with `count` arguments, a read of the
// property `name`, or an element op, which a read of a property of any name may follow
// (`thenProperty`, a[i].name). The routine takes the array, the numbers and the name.
struct ArrayShape {
    int32_t numbers;
    JsOp op;
    const char* name = nullptr;
    int32_t count = 0;
    bool thenProperty = false;
};

int32_t arrayForm(JitEmitter& e, const FormRun& r, int32_t pc, int64_t helperId, const ArrayShape& shape) {
    if (helperId == 0 || !loadOf(r, pc, arrayLocal)) return -1;
    int32_t numbers[2] = {-1, -1};
    int32_t at = r.after(pc, 2);
    for (int32_t k = 0; k < shape.numbers; k++) {
        if (!loadOf(r, at, integerLoad)) return -1;
        numbers[k] = at;
        at = r.after(at, 2);
    }
    if (!r.is(at, shape.op)) return -1;
    int32_t name = -1;
    int32_t end = at + 1;
    if (shape.op == JsOp::CALL_METHOD) {
        if (!r.named(r.at(at + 1), shape.name) || r.at(at + 2) != shape.count) return -1;
        end = at + 3;
    } else if (shape.op == JsOp::GET_PROP) {
        if (!r.named(r.at(at + 1), shape.name)) return -1;
        end = at + 2;
    } else if (shape.thenProperty) {
        const int32_t prop = r.after(at, 1);
        if (!r.is(prop, JsOp::GET_PROP) || !r.stringConstant(r.at(prop + 1))) return -1;
        name = r.at(prop + 1);
        end = prop + 2;
    }
    if (name >= 0) e.moveLongImmToSpDec(r.nameRef(name));
    for (int32_t k = shape.numbers - 1; k >= 0; k--) pushNumberAt(e, r, numbers[k]);
    pushReferenceAt(e, r, pc);
    JitVm::long64CallHelper(e, helperId, 4 + 8 * shape.numbers + (name >= 0 ? 4 : 0));
    return end;
}

}  // namespace

int32_t JitVm::tryEmitLong64ArrayPush(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                      int64_t helperId) {
    return arrayForm(e, FormRun{compiled, slots}, pc, helperId, {1, JsOp::CALL_METHOD, "push", 1});
}

int32_t JitVm::tryEmitLong64ArrayGetObjProp(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled,
                                            int32_t pc, int64_t helperId) {
    return arrayForm(e, FormRun{compiled, slots}, pc, helperId, {1, JsOp::GET_ELEM, nullptr, 0, true});
}

int32_t JitVm::tryEmitLong64ArrayGet(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                     int64_t helperId) {
    return arrayForm(e, FormRun{compiled, slots}, pc, helperId, {1, JsOp::GET_ELEM});
}

int32_t JitVm::tryEmitLong64ArraySet(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                     int64_t helperId) {
    return arrayForm(e, FormRun{compiled, slots}, pc, helperId, {2, JsOp::SET_ELEM});
}

int32_t JitVm::tryEmitLong64ArrayLength(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                        int64_t helperId) {
    return arrayForm(e, FormRun{compiled, slots}, pc, helperId, {0, JsOp::GET_PROP, "length"});
}

int32_t JitVm::tryEmitLong64ArrayPop(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                     int64_t helperId) {
    return arrayForm(e, FormRun{compiled, slots}, pc, helperId, {0, JsOp::CALL_METHOD, "pop", 0});
}

int32_t JitVm::tryEmitLong64SetProp(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                    int64_t numId, int64_t strId, int64_t objId) {
    FormRun r{compiled, slots};
    if (numId == 0 || strId == 0 || objId == 0) return -1;
    const int32_t value = r.after(pc, 2), set = r.after(value, 2), pop = r.after(set, 2);
    if (!r.is(pc, JsOp::LOAD_LOCAL) || !r.is(set, JsOp::SET_PROP) || !r.is(pop, JsOp::POP)) return -1;
    // The target: a reference local never given an array (the store routine changes only plain
    // objects, the machine would give the array the property).
    const SlotInfo* target = r.slot(r.at(pc + 1));
    if (!target || !target->isObjectSlot() || (long64::ownedLocalHolds(r, r.at(pc + 1)) & long64::HoldsArrays)) return -1;
    const int32_t name = r.at(set + 1);
    if (!r.stringConstant(name)) return -1;
    const int32_t x = r.at(value + 1);
    int64_t routine = numId;
    int32_t bytes = 16;
    if (r.is(value, JsOp::LOAD_LOCAL)) {
        const SlotInfo* v = r.slot(x);
        // A double's bits are no integer.
        if (!v || (v->isDouble && !v->isStringSlot() && !v->isObjectSlot())) return -1;
        if (v->isStringSlot() || v->isObjectSlot()) {
            routine = v->isStringSlot() ? strId : objId;
            bytes = 12;
            pushReferenceAt(e, r, value);
        } else {
            pushNumberAt(e, r, value);
        }
    } else if (r.is(value, JsOp::PUSH_CONST) && r.stringConstant(x)) {
        routine = strId;
        bytes = 12;
        e.moveLongImmToSpDec(r.nameRef(x));
        e.markVariable(e.mark() - 4, 4);
    } else if (r.is(value, JsOp::PUSH_CONST) && r.constant(x) && r.constant(x)->isNumber() &&
               long64::integral(r.constant(x)->toNumber())) {
        // A fraction would be stored cut to an integer.
        const int64_t number = long64::toLong(r.constant(x)->toNumber());
        e.moveLongImmToSpDec(long64::low32(number));
        e.moveLongImmToSpDec(static_cast<int32_t>(number >> 32));
    } else {
        return -1;
    }
    e.moveLongImmToSpDec(r.nameRef(name));
    e.markVariable(e.mark() - 4, 4);
    pushReferenceAt(e, r, pc);
    long64CallHelper(e, routine, bytes);
    return pop + 1;
}

}  // namespace Vx::Js::Jit
