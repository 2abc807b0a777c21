// The fused forms that begin with a local load. Registers: r3 the receiver (or array), r4 a
// member name, r5 a reference argument, r5:r6, r7:r8 and r9:r10 number arguments (high word
// first), the result of a number helper in r3:r4; r29 and r30 hold the operands of the 32-bit
// forms that are not in registers. A 32-bit result enters TOS sign-extended, as every one-word
// number does.
//
// The two- and three-argument calls pass their arguments through a 32-byte area below the frame:
// the stwu that opens it writes the back chain at 0(r1), which stays intact (the link word at 4
// is the callee's), so the arguments go at 8 onward.
#include "javascript/jit/ppc/JitVmPpc32Fused.h"

#include <string_view>

#include "javascript/jit/JitNative.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

namespace {

using C = JitPpc32Code;

// Three number arguments of 8 bytes each, behind the 8 bytes of back chain and link word, fill the
// area exactly: 8 + 3 * 8 = 32. A fourth argument would need a larger one.
constexpr int32_t argumentArea = 32;
constexpr int32_t firstArgumentAt = 8;

// The range of the signed immediate in li, addi and mulli: 32767 fits, 32768 does not. The
// parameter is 64 bits wide so that a negated 32-bit constant can be tested without overflow.
bool fitsSigned16(int64_t v) { return v >= -32768 && v <= 32767; }

// The methods of an array that answer an integer whatever they are given.
bool answersInteger(const C& c, int32_t k) {
    // The first two answer the new length and the others an index or -1. A method that answers an
    // element, such as pop, does not belong here, because an element need not be an integer.
    for (std::string_view name : {"push", "unshift", "indexOf", "lastIndexOf"}) {
        if (c.isStringConstText(k, name)) return true;
    }
    return false;
}

}  // namespace

// One walk over the function gathers what is stored into and read from the locals, before any form
// is tried. The facts belong to a slot and not to a place in the code: a single store of another
// kind, even one after the use, counts against the slot everywhere.
JitPpc32Fused::JitPpc32Fused(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn)
    : em_(em), slots_(slots), fn_(fn), c_(fn, slots), madeArray_(slots.size()), madeOther_(slots.size()),
      referenceInto_(slots.size()), readByName_(slots.size()) {
    int32_t previous = -1;
    for (int32_t pc = 0; pc < c_.size();) {
        int32_t width = JitVmPpc32::opWidth(fn_, pc);
        if (width < 1) break;
        const int32_t o = c_.at(pc);
        const int32_t s = c_.at(pc + 1);
        if (o == C::op(JsOp::STORE_LOCAL) && validSlot(s)) {
            // The array must come directly from the instruction before the store, which is two
            // ints long; a value that reaches the slot in any other way counts as made otherwise.
            bool fromArray = previous >= 0 && c_.is(previous, JsOp::NEW_ARRAY) && previous + 2 == pc;
            (fromArray ? madeArray_ : madeOther_)[static_cast<size_t>(s)] = true;
        } else if (o == C::op(JsOp::GET_LOCAL_PROP) && validSlot(s)) {
            readByName_[static_cast<size_t>(s)] = true;
        } else if (o == C::op(JsOp::LOAD_LOCAL) && validSlot(s)) {
            // A reference passed as the only argument of a method on this local may end up as an
            // element, as in a.push(s). The method's name is not looked at, so an indexOf with a
            // string counts too.
            int32_t v = after(pc, 2);
            int32_t call = after(v, 2);
            if (isSource(v) && referenceSource(source(v)) && c_.is(call, JsOp::CALL_METHOD) && c_.at(call + 2) == 1)
                referenceInto_[static_cast<size_t>(s)] = true;
        }
        previous = pc;
        pc += width;
    }
}

// Each form checks its whole run before it emits, so -1 means that nothing was written and the
// next form can start clean. A match answers the index after the run, which is above 0. The order
// matters where shapes overlap: arrayPush takes a dropped push of a number before the general
// memberCall1Dropped, which is left with the pushes of references.
int32_t JitPpc32Fused::tryEmit(int32_t pc) {
    using Form = int32_t (JitPpc32Fused::*)(int32_t);
    static constexpr Form forms[] = {
        &JitPpc32Fused::memberCall0Dropped, &JitPpc32Fused::arrayPush,     &JitPpc32Fused::arrayRead,
        &JitPpc32Fused::arithmetic,         &JitPpc32Fused::bitwise,       &JitPpc32Fused::arrayPop,
        &JitPpc32Fused::lengthRead,         &JitPpc32Fused::propertyStore, &JitPpc32Fused::arrayWrite,
        &JitPpc32Fused::memberCall0Stored,  &JitPpc32Fused::memberCall1Stored, &JitPpc32Fused::memberCall1Dropped,
    };
    if (!c_.is(pc, JsOp::LOAD_LOCAL) || !validSlot(c_.at(pc + 1))) return -1;
    for (Form form : forms) {
        int32_t next = (this->*form)(pc);
        if (next > 0) return next;
    }
    for (int32_t count : {2, 3}) {
        int32_t next = memberCallNumbersDropped(pc, count);
        if (next > 0) return next;
    }
    return -1;
}

// A local must be a number slot and a constant integral, so a fraction is refused here instead of
// losing its digits in the integer pair.
bool JitPpc32Fused::exactNumber(Source v) const {
    if (v.op == C::op(JsOp::LOAD_LOCAL)) return c_.numberSlot(v.operand);
    return v.op == C::op(JsOp::PUSH_CONST) && c_.isIntegral(v.operand);
}

bool JitPpc32Fused::referenceSource(Source v) const {
    if (v.op == C::op(JsOp::PUSH_CONST)) return c_.isStringConst(v.operand);
    return v.op == C::op(JsOp::LOAD_LOCAL) && validSlot(v.operand) &&
           (slot(v.operand).isObjectSlot() || slot(v.operand).isStringSlot());
}

// The slot holds an array at run time only if each store seen came straight from a new array; one
// store of anything else rules it out.
bool JitPpc32Fused::arraySlot(int32_t s) const {
    return ownedObjectSlot(s) && madeArray_[static_cast<size_t>(s)] && !madeOther_[static_cast<size_t>(s)];
}

// Element reads and pops leave a 64-bit integer in TOS, which cannot stand for a reference, so an
// array that may have been given one is excluded.
bool JitPpc32Fused::numberArraySlot(int32_t s) const { return arraySlot(s) && !referenceInto_[static_cast<size_t>(s)]; }

// The mirror image of arraySlot: something was stored, and none of it was a fresh array.
bool JitPpc32Fused::plainObjectSlot(int32_t s) const {
    return ownedObjectSlot(s) && madeOther_[static_cast<size_t>(s)] && !madeArray_[static_cast<size_t>(s)];
}

// The answer depends on what becomes of the call: a wide or spilled number is accepted only where
// the result is stored, an object only where it is not. An op other than PUSH_CONST is taken for a
// local load, so callers check isSource first.
JitPpc32Fused::Arg JitPpc32Fused::argKind(Source v, Use use) const {
    if (v.op == C::op(JsOp::PUSH_CONST)) {
        if (c_.isStringConst(v.operand)) return Arg::stringConstant;
        return c_.isIntegral(v.operand) ? Arg::number : Arg::none;
    }
    if (!validSlot(v.operand)) return Arg::none;
    const SlotInfo& s = slot(v.operand);
    if (s.isObjectSlot()) return use == Use::stored ? Arg::none : Arg::reference;
    if (s.isStringSlot()) return Arg::reference;
    if (s.isWide || s.isSpilled) return use == Use::stored ? Arg::number : Arg::none;
    return Arg::number;
}

// Goes last wherever a number argument passes through TOS, because that load overwrites r3.
void JitPpc32Fused::receiver(int32_t s) { JitVmPpc32::loadSlotWord(em_, slot(s), 3); }

void JitPpc32Fused::name(int32_t k) { JitVmPpc32::loadStringAddress(em_, 4, c_.constant(k).stringValue.get()); }

// The value is made in r3:r4 and then copied, so both registers are lost: the receiver and the
// name have to be loaded after this.
void JitPpc32Fused::numberArgument(Source v) {
    JitVmPpc32::loadValueSourceIntoTos(em_, slots_, fn_, v.op, v.operand);
    em_.mr(6, 4);
    em_.mr(5, 3);
}

// The kind must be the one argKind gave for the same source; what is neither a number nor a string
// constant is taken as a one-word local.
void JitPpc32Fused::oneArgument(Source v, Arg kind) {
    if (kind == Arg::number) numberArgument(v);
    else if (kind == Arg::stringConstant) JitVmPpc32::loadStringAddress(em_, 5, c_.constant(v.operand).stringValue.get());
    else JitVmPpc32::loadSlotWord(em_, slot(v.operand), 5);
}

// The instruction is three ints long: the op, the name's constant and the argument count. This is
// why the callers look for what follows three ints further on.
bool JitPpc32Fused::methodCall(int32_t at, int32_t count) const {
    return c_.is(at, JsOp::CALL_METHOD) && c_.isStringConst(c_.at(at + 1)) && c_.at(at + 2) == count;
}

int64_t JitPpc32Fused::byKind(Source v, Arg kind, int64_t number, int64_t string, int64_t object) const {
    if (kind == Arg::number) return number;
    // The kind is tested first because a constant's operand is an index into the constants and
    // must not be used to look up a slot. String constants and string locals share one helper.
    if (kind == Arg::stringConstant || slot(v.operand).isStringSlot()) return string;
    return object;
}

void JitPpc32Fused::callOn(int32_t s, int64_t helper) {
    receiver(s);
    em_.callIndirect(helper);
}

// The order of loading is fixed: the argument may use r3 and r4 as scratch, then the name takes r4
// and the receiver r3.
void JitPpc32Fused::callWithOne(int32_t o, int32_t k, Source v, Arg kind, int64_t helper) {
    oneArgument(v, kind);
    name(k);
    callOn(o, helper);
}

// [2 o][71 k 0][10]
int32_t JitPpc32Fused::memberCall0Dropped(int32_t pc) {
    const int32_t o = c_.at(pc + 1);
    const int32_t call = after(pc, 2);
    const int32_t drop = after(call, 3);
    const int64_t helper = JitNative::jitInvokeMember0VoidAddr();
    // A helper address of 0 refuses the form, here and in the other forms, before anything is
    // emitted.
    if (!methodCall(call, 0) || !c_.is(drop, JsOp::POP) || !ownedObjectSlot(o) || helper == 0) return -1;
    receiver(o);
    name(c_.at(call + 1));
    em_.callIndirect(helper);
    return drop + 1;
}

// [2 a][v][71 "push" 1][10]: the call answers the new length, which only a dropped result may
// leave unset.
int32_t JitPpc32Fused::arrayPush(int32_t pc) {
    const int32_t a = c_.at(pc + 1);
    const int32_t v = after(pc, 2);
    const int32_t call = after(v, 2);
    const int32_t drop = after(call, 3);
    const int64_t helper = JitNative::jitArrayPushNumAddr();
    if (!isSource(v) || !methodCall(call, 1) || !c_.isStringConstText(c_.at(call + 1), "push") || !c_.is(drop, JsOp::POP))
        return -1;
    // Being an owned object is not enough: the helper works on arrays, so the slot must have held
    // nothing else. Earlier references in the array do no harm, since nothing is read back.
    if (!arraySlot(a) || helper == 0 || !exactNumber(source(v))) return -1;
    numberArgument(source(v));
    callOn(a, helper);
    return drop + 1;
}

// [2 a][2 i][62]: the array is loaded first, as the machine's stack has it.
int32_t JitPpc32Fused::arrayRead(int32_t pc) {
    const int32_t a = c_.at(pc + 1);
    const int32_t load = after(pc, 2);
    const int32_t get = after(load, 2);
    const int32_t i = c_.at(load + 1);
    const int64_t helper = JitNative::jitArrayGetLongAddr();
    if (!c_.is(load, JsOp::LOAD_LOCAL) || !c_.is(get, JsOp::GET_ELEM)) return -1;
    // The element becomes a number in TOS, hence the stricter test that no reference was passed
    // into the array.
    if (!numberArraySlot(a) || helper == 0 || !c_.numberSlot(i)) return -1;
    // The index goes into its own pair, and the receiver is loaded into r3 after it. The helper's
    // answer is already where TOS lives, so no move follows.
    JitVmPpc32::loadNumSourceIntoPair(em_, slots_, fn_, C::op(JsOp::LOAD_LOCAL), i, 5, 6);
    callOn(a, helper);
    return get + 1;
}

// [2 x][y][20 | 21 | 22]
int32_t JitPpc32Fused::arithmetic(int32_t pc) {
    const int32_t x = c_.at(pc + 1);
    const int32_t y = after(pc, 2);
    const int32_t opAt = after(y, 2);
    const int32_t o = c_.at(opAt);
    if (!isSource(y) || (o != C::op(JsOp::ADD) && o != C::op(JsOp::SUB) && o != C::op(JsOp::MUL)) || !plainNumberSlot(x))
        return -1;
    const Source v = source(y);
    // A fraction would be truncated where the machine keeps it.
    if (v.op == C::op(JsOp::PUSH_CONST) ? !c_.isIntegral(v.operand) : !plainNumberSlot(v.operand)) return -1;
    const SlotInfo& sx = slot(x);
    // A spilled operand is brought into r29 or r30; otherwise the local's own register is read in
    // place and must not be written.
    int32_t rx = sx.reg;
    if (sx.isSpilled) {
        em_.lwz(29, sx.spillOffset, 28);
        rx = 29;
    }
    // Looks ahead to the instruction that consumes the result. If it adds to or takes from a wide
    // local, 2000000000 + 2000000000 has to arrive as 4000000000 and not as the wrapped
    // -294967296.
    const bool wide = JitVmPpc32::updatesWideLocal(fn_, slots_, opAt + 1);
    int32_t ry = 30;
    if (v.op == C::op(JsOp::PUSH_CONST)) {
        const int32_t k = c_.value(v.operand);
        // Subtraction becomes addi of the negated constant: x - 5 adds -5. For x - (-32768) the
        // negated value 32768 does not fit, so the constant goes into r30 and subf does the work.
        // Negating in 64 bits keeps the smallest 32-bit constant from overflowing.
        const int64_t immediate = o == C::op(JsOp::SUB) ? -static_cast<int64_t>(k) : k;
        if (fitsSigned16(immediate) && !wide) {
            if (o == C::op(JsOp::MUL)) em_.mulli(4, rx, static_cast<int32_t>(immediate));
            else em_.addi(4, rx, static_cast<int32_t>(immediate));
            em_.srawi(3, 4, 31);
            return opAt + 1;
        }
        if (fitsSigned16(k)) em_.li(30, k);
        else em_.li32(30, k);
    } else {
        const SlotInfo& sy = slot(v.operand);
        if (sy.isSpilled) em_.lwz(30, sy.spillOffset, 28);
        else ry = sy.reg;
    }
    // The exact form fills both words itself, so the sign extension below must not follow it: it
    // would replace the true high word.
    if (wide) {
        JitVmPpc32::emitExactIntoTos(em_, o, rx, ry);
        return opAt + 1;
    }
    if (o == C::op(JsOp::ADD)) em_.add(4, rx, ry);
    else if (o == C::op(JsOp::SUB)) em_.subf(4, ry, rx);
    else em_.mullw(4, rx, ry);
    em_.srawi(3, 4, 31);
    return opAt + 1;
}

// [2 x][y][220 to 224]
int32_t JitPpc32Fused::bitwise(int32_t pc) {
    const int32_t x = c_.at(pc + 1);
    const int32_t y = after(pc, 2);
    const int32_t opAt = after(y, 2);
    const int32_t o = c_.at(opAt);
    // The range test and the switch below rely on the five opcodes being consecutive, from BIT_AND
    // to SHR.
    if (!isSource(y) || o < C::op(JsOp::BIT_AND) || o > C::op(JsOp::SHR) || !plainNumberSlot(x)) return -1;
    const Source v = source(y);
    // Numbers within 32 bits convert to the operands' 32 bits by truncation, as the machine does.
    if (v.op == C::op(JsOp::PUSH_CONST) ? !(c_.isNumberConst(v.operand) && c_.within32(v.operand)) : !plainNumberSlot(v.operand))
        return -1;
    const bool shift = o == C::op(JsOp::SHL) || o == C::op(JsOp::SHR);
    const SlotInfo& sx = slot(x);
    int32_t rx = sx.reg;
    if (sx.isSpilled) {
        em_.lwz(29, sx.spillOffset, 28);
        rx = 29;
    }
    // A shift counts modulo 32; the processor's own shifts read six bits of the count.
    int32_t ry = 30;
    if (v.op == C::op(JsOp::PUSH_CONST)) {
        // Only a shift count is masked: 33 becomes 1 and -1 becomes 31, while the other operators
        // need the whole constant.
        const int32_t k = shift ? (c_.value(v.operand) & 31) : c_.value(v.operand);
        if (fitsSigned16(k)) em_.li(30, k);
        else em_.li32(30, k);
    } else {
        const SlotInfo& sy = slot(v.operand);
        if (sy.isSpilled) em_.lwz(30, sy.spillOffset, 28);
        else ry = sy.reg;
        if (shift) {
            // Keeps bits 27 to 31, the low five. The result goes into r30 because ry may be the
            // local's own register, whose value must survive. Without the mask, a shift by 32
            // would give 0 in slw instead of x unchanged.
            em_.rlwinm(30, ry, 0, 27, 31);
            ry = 30;
        }
    }
    switch (o - C::op(JsOp::BIT_AND)) {
    case 0: em_.andOp(4, rx, ry); break;
    case 1: em_.orOp(4, rx, ry); break;
    case 2: em_.xorOp(4, rx, ry); break;
    case 3: em_.slw(4, rx, ry); break;
    default: em_.sraw(4, rx, ry); break;
    }
    // The result is a signed 32-bit number: 1 << 31 leaves 0x80000000 in r4, and r3 becomes -1,
    // which together make -2147483648.
    em_.srawi(3, 4, 31);
    return opAt + 1;
}

// [2 a][71 "pop" 0]
int32_t JitPpc32Fused::arrayPop(int32_t pc) {
    const int32_t a = c_.at(pc + 1);
    const int32_t call = after(pc, 2);
    const int64_t helper = JitNative::jitArrayPopLongAddr();
    // The popped element stays in TOS as a number, so the array must be free of references. A pop
    // whose result is dropped is offered to memberCall0Dropped first, which has no such need.
    if (!methodCall(call, 0) || !c_.isStringConstText(c_.at(call + 1), "pop") || !numberArraySlot(a) || helper == 0) return -1;
    callOn(a, helper);
    return call + 3;
}

// [2 a][60 "length"]
int32_t JitPpc32Fused::lengthRead(int32_t pc) {
    const int32_t a = c_.at(pc + 1);
    const int32_t get = after(pc, 2);
    const int64_t helper = JitNative::jitArrayLengthLongAddr();
    // The length is a number whatever the elements are, so arraySlot is enough and an array that
    // holds references passes too.
    if (!c_.is(get, JsOp::GET_PROP) || !arraySlot(a) || helper == 0 || !c_.isStringConstText(c_.at(get + 1), "length"))
        return -1;
    callOn(a, helper);
    return get + 2;
}

// [2 o][v][61 k][10]
int32_t JitPpc32Fused::propertyStore(int32_t pc) {
    const int32_t o = c_.at(pc + 1);
    const int32_t v = after(pc, 2);
    const int32_t set = after(v, 2);
    const int32_t drop = after(set, 2);
    if (!isSource(v) || !c_.is(set, JsOp::SET_PROP) || !c_.is(drop, JsOp::POP)) return -1;
    // The reverse of the array forms: the receiver must not be a slot that was ever given a fresh
    // array.
    if (!plainObjectSlot(o) || !c_.isStringConst(c_.at(set + 1))) return -1;
    const Arg kind = argKind(source(v), Use::store);
    // The property read by name gives an Int: only numbers may be stored where it reads.
    if (kind == Arg::none || (kind != Arg::number && readByName_[static_cast<size_t>(o)])) return -1;
    // Three helpers, one for each kind of value, since a number arrives as the pair r5:r6 and a
    // reference as the single word r5.
    const int64_t helper =
        byKind(source(v), kind, JitNative::jitSetPropNumAddr(), JitNative::jitSetPropStrAddr(), JitNative::jitSetPropObjAddr());
    if (helper == 0) return -1;
    callWithOne(o, c_.at(set + 1), source(v), kind, helper);
    return drop + 1;
}

// [2 a][i][v][63][10]
int32_t JitPpc32Fused::arrayWrite(int32_t pc) {
    const int32_t a = c_.at(pc + 1);
    const int32_t i = after(pc, 2);
    const int32_t v = after(i, 2);
    const int32_t set = after(v, 2);
    const int32_t drop = after(set, 1);
    const int64_t helper = JitNative::jitArraySetLongAddr();
    if (!isSource(i) || !isSource(v) || !c_.is(set, JsOp::SET_ELEM) || !c_.is(drop, JsOp::POP)) return -1;
    // Index and value must both be exact integers. A reference as the value is refused, which
    // keeps this form from putting one into an array that arrayRead takes for numbers.
    if (!arraySlot(a) || helper == 0 || !exactNumber(source(i)) || !exactNumber(source(v))) return -1;
    // Each number is loaded straight into its own pair, so the second leaves the first alone, and
    // r3 is filled last.
    JitVmPpc32::loadNumSourceIntoPair(em_, slots_, fn_, source(i).op, source(i).operand, 5, 6);
    JitVmPpc32::loadNumSourceIntoPair(em_, slots_, fn_, source(v).op, source(v).operand, 7, 8);
    callOn(a, helper);
    return drop + 1;
}

// [2 o][71 k 0][3 s]
int32_t JitPpc32Fused::memberCall0Stored(int32_t pc) {
    const int32_t o = c_.at(pc + 1);
    const int32_t call = after(pc, 2);
    const int32_t store = after(call, 3);
    const int32_t s = c_.at(store + 1);
    const int64_t helper = JitNative::jitInvokeMember0NumReturnAddr();
    if (!methodCall(call, 0) || !c_.is(store, JsOp::STORE_LOCAL) || !c_.numberSlot(s)) return -1;
    // The answer goes into a number slot, so both the receiver and the method must be known: an
    // array, and a method that gives an integer.
    if (!arraySlot(o) || !answersInteger(c_, c_.at(call + 1)) || helper == 0) return -1;
    receiver(o);
    name(c_.at(call + 1));
    em_.callIndirect(helper);
    // The helper leaves its answer in r3:r4, which is TOS, so the ordinary slot store finishes the
    // form.
    JitVmPpc32::storeTosToSlot(em_, slot(s));
    return store + 2;
}

// [2 o][v][71 k 1][3 s]
int32_t JitPpc32Fused::memberCall1Stored(int32_t pc) {
    const int32_t o = c_.at(pc + 1);
    const int32_t v = after(pc, 2);
    const int32_t call = after(v, 2);
    const int32_t store = after(call, 3);
    const int32_t s = c_.at(store + 1);
    if (!isSource(v) || !methodCall(call, 1) || !c_.is(store, JsOp::STORE_LOCAL) || !c_.numberSlot(s))
        return -1;
    if (!arraySlot(o) || !answersInteger(c_, c_.at(call + 1))) return -1;
    // Stored is the most generous use for numbers, wide and spilled ones included, but it refuses
    // objects; the 0 given as the object helper below matches that.
    const Arg kind = argKind(source(v), Use::stored);
    if (kind == Arg::none) return -1;
    const int64_t helper = byKind(source(v), kind, JitNative::jitInvokeMember1NumNumReturnAddr(),
                                  JitNative::jitInvokeMember1StrNumReturnAddr(), 0);
    if (helper == 0) return -1;
    callWithOne(o, c_.at(call + 1), source(v), kind, helper);
    JitVmPpc32::storeTosToSlot(em_, slot(s));
    return store + 2;
}

// [2 o][v][71 k 1][10]
int32_t JitPpc32Fused::memberCall1Dropped(int32_t pc) {
    const int32_t o = c_.at(pc + 1);
    const int32_t v = after(pc, 2);
    const int32_t call = after(v, 2);
    const int32_t drop = after(call, 3);
    // With the result dropped, neither the method's name nor the kind of object matters, so an
    // owned object slot is enough.
    if (!isSource(v) || !methodCall(call, 1) || !c_.is(drop, JsOp::POP) || !ownedObjectSlot(o)) return -1;
    const Arg kind = argKind(source(v), Use::dropped);
    if (kind == Arg::none) return -1;
    const int64_t helper = byKind(source(v), kind, JitNative::jitInvokeMember1NumVoidAddr(),
                                  JitNative::jitInvokeMember1StrVoidAddr(), JitNative::jitInvokeMember1ObjVoidAddr());
    if (helper == 0) return -1;
    callWithOne(o, c_.at(call + 1), source(v), kind, helper);
    return drop + 1;
}

// [2 o][a][b]([c])[71 k count][10]
int32_t JitPpc32Fused::memberCallNumbersDropped(int32_t pc, int32_t count) {
    const int32_t o = c_.at(pc + 1);
    std::vector<Source> arguments;
    int32_t at = after(pc, 2);
    for (int32_t n = 0; n < count; n++) {
        // All arguments are checked in this loop and the call after it, before the stack pointer
        // moves; a refusal after the stwu would leave the frame open.
        if (!isSource(at) || !exactNumber(source(at))) return -1;
        arguments.push_back(source(at));
        at = after(at, 2);
    }
    const int32_t call = at;
    const int32_t drop = after(call, 3);
    // Any count other than 2 takes the helper for three, so callers pass only 2 or 3, as tryEmit
    // does.
    const int64_t helper = count == 2 ? JitNative::jitInvokeMember2NumVoidAddr() : JitNative::jitInvokeMember3NumVoidAddr();
    if (!methodCall(call, count) || !c_.is(drop, JsOp::POP) || !ownedObjectSlot(o) || helper == 0) return -1;
    em_.stwu(1, -argumentArea, 1);
    // Each value passes through r3:r4 on its way to memory, high word first: the third argument
    // lands at 24 and 28. Spilled locals are addressed from r28, so the moved r1 does not disturb
    // their loads.
    for (int32_t n = 0; n < count; n++) {
        JitVmPpc32::loadValueSourceIntoTos(em_, slots_, fn_, arguments[static_cast<size_t>(n)].op,
                                          arguments[static_cast<size_t>(n)].operand);
        em_.stw(3, firstArgumentAt + 8 * n, 1);
        em_.stw(4, firstArgumentAt + 8 * n + 4, 1);
    }
    // For three arguments the six words at 8 to 28 go into r5 to r10. The name and the receiver
    // follow, when r3 and r4 are no longer needed for loading.
    for (int32_t word = 0; word < 2 * count; word++) em_.lwz(5 + word, firstArgumentAt + 4 * word, 1);
    name(c_.at(call + 1));
    callOn(o, helper);
    // Closes the area again, so that r1 points at the function's own frame for the code that
    // follows. The result in r3:r4 is not used.
    em_.addi(1, 1, argumentArea);
    return drop + 1;
}

}  // namespace Vx::Js::Jit
