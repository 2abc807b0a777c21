// The 64-bit value translation: the driver, the op loop, the branches and the exits.
//
// Registers: the top of the bytecode stack is d0:d1 (d0 the high word; an integer from a 32-bit
// source is sign-extended into d0, a double is its bit pattern, true is 0:1, a string reference
// sits in d1); d2:d3 are scratch; locals live where the allocation put them (d4:d5, d6:d7, a2 to
// a5, the spill area from 0(a6)); a0 carries helper calls. Frame once the entry has run: the spill
// area of S bytes at 0(a6) = 0(sp), d2-d7/a2-a6 saved at S(sp), the return address at S + 44(sp),
// parameter i at S + 48 + 4i(sp).
//
// The code keeps one stack value, so the op loop follows what the bytecode machine's stack would
// hold: its depth, what kind of value is on top (an integer, a double's bits, a truth value, a
// string reference) and which locals have been given a value. A function is refused where the
// registers would give another answer than the machine: a second value pushed over the first, a
// double or a reference where the code would take its bits for an integer (stores, tests,
// returns), a truth value returned or stored as the number 0 or 1, a local read before anything
// was stored into it, divisors that trap or overflow, and returns of doubles beside integers.
// The forms (JitVmLong64Arith.cpp and the rest) translate whole runs of ops; the op loop offers
// them each run that starts with a constant, a local or a name, and an op that only a form
// translates fails the translation when no form takes its run. Calls (JitVmLong64Calls.cpp) need
// an empty stack, since their arguments and routines take d0:d1, and arguments with values.
#include <map>

#include "foundation/lang/Exception.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitM68kLoopBudget.h"
#include "javascript/jit/m68k/JitLong64Numbers.h"
#include "javascript/jit/m68k/JitLong64Objects.h"

namespace Vx::Js::Jit {

namespace {

// The helper ids of one translation, fetched once in this order.
struct HelperIds {
    int64_t arcDec = JitNative::jitArcDecAddr();
    int64_t newObjectEmpty = JitNative::jitNewObjectEmptyAddr();
    int64_t newObjectNum[5] = {JitNative::jitNewObject1NumAddr(), JitNative::jitNewObject2NumAddr(),
                               JitNative::jitNewObject3NumAddr(), JitNative::jitNewObject4NumAddr(),
                               JitNative::jitNewObject5NumAddr()};
    int64_t dateNow = JitNative::jitDateNowAddr();
    int64_t newArrayEmpty = JitNative::jitNewArrayEmptyAddr();
    int64_t arrayPushNum = JitNative::jitArrayPushNumAddr();
    int64_t arrayGetLong = JitNative::jitArrayGetLongAddr();
    int64_t arraySetLong = JitNative::jitArraySetLongAddr();
    int64_t arrayLengthLong = JitNative::jitArrayLengthLongAddr();
    int64_t arrayPopLong = JitNative::jitArrayPopLongAddr();
    int64_t invokeMember[11] = {JitNative::jitInvokeMember0VoidAddr(), JitNative::jitInvokeMember1NumVoidAddr(),
                                JitNative::jitInvokeMember1ObjVoidAddr(), JitNative::jitInvokeMember0NumReturnAddr(),
                                JitNative::jitInvokeMember1NumNumReturnAddr(), JitNative::jitInvokeMember2NumVoidAddr(),
                                JitNative::jitInvokeMember3NumVoidAddr(), JitNative::jitInvokeMember4NumVoidAddr(),
                                JitNative::jitInvokeMember2NumNumReturnAddr(), JitNative::jitInvokeMember1StrVoidAddr(),
                                JitNative::jitInvokeMember1StrNumReturnAddr()};
    int64_t args[7] = {JitNative::jitArgsAllocAddr(), JitNative::jitArgsAddNumAddr(), JitNative::jitArgsAddStrAddr(),
                       JitNative::jitArgsAddObjAddr(), JitNative::jitInvokeGenericVoidAddr(),
                       JitNative::jitInvokeGenericNumReturnAddr(), 0};
    int64_t setProp[3] = {JitNative::jitSetPropNumAddr(), JitNative::jitSetPropStrAddr(), JitNative::jitSetPropObjAddr()};
    int64_t arrayPushObj = JitNative::jitArrayPushObjAddr();
    int64_t arrayGetObjPropLong = JitNative::jitArrayGetObjPropLongAddr();
    int64_t arcInc = JitNative::jitArcIncAddr();
    int64_t strLength = JitNative::jitStrLengthAddr();
    int64_t strEq = JitNative::jitStrEqAddr();
    int64_t strConcat = JitNative::jitStrConcatAddr();
    int64_t strCharCodeAt = JitNative::jitStrCharCodeAtAddr();
    int64_t strIndexOf = JitNative::jitStrIndexOfAddr();
    int64_t strLastIndexOf = JitNative::jitStrLastIndexOfAddr();
    int64_t strSubstring = JitNative::jitStrSubstringAddr();
    int64_t doubleAdd = JitNative::jitDoubleAddAddr();
    int64_t doubleSub = JitNative::jitDoubleSubAddr();
    int64_t doubleMul = JitNative::jitDoubleMulAddr();
    int64_t doubleDiv = JitNative::jitDoubleDivAddr();
    int64_t doubleSqrt = JitNative::jitDoubleSqrtAddr();
    int64_t doublePow = JitNative::jitDoublePowAddr();
    int64_t intToDouble = JitNative::jitIntToDoubleAddr();

    bool objects() const noexcept { return arcDec != 0 && newObjectEmpty != 0; }
    bool arrays() const noexcept { return arcDec != 0 && newArrayEmpty != 0; }
    bool stringStores() const noexcept { return arcDec != 0 && arcInc != 0; }
};

// What the machine's stack holds on top, as far as the registers can tell. Void is a value the
// registers do not hold at all (what a routine without a result left in its place, the new
// length of a.push(v) say): nothing may read it, only a pop takes it away.
enum class Top : uint8_t { None, Int, Double, Truth, Reference, Void };

struct Flow {
    bool live = false;
    int32_t depth = 0;
    Top top = Top::None;
    uint32_t assigned = 0;
};

struct Refused {};

class Long64Translation {
public:
    Long64Translation(JsCompiledFunction& compiled, SlotList& slots, JitEmitter& e, int32_t spill, JsScope* scope,
                      JitM68kLoopBudget& budget)
        : f(compiled), slots(slots), e(e), spillBytes(spill), scope(scope), budget(budget) {}

    // Runs the op loop; false refuses the function.
    bool run(uint32_t entryAssigned);
    bool resolve();
    // Releases what the code owns, takes the frame down and returns (every return ends so).
    void exitSequence();
    // What the returns give back: doubles or integers.
    bool returnsDouble = false;

private:
    JsCompiledFunction& f;
    SlotList& slots;
    JitEmitter& e;
    int32_t spillBytes;
    JsScope* scope;
    JitM68kLoopBudget& budget;
    HelperIds ids;
    std::vector<int32_t> labelPcs, pendingTargets;
    std::vector<int64_t> labelOffsets, pendingPositions;
    std::map<int32_t, Flow> incoming;  // flows of the forward branches not yet reached
    std::map<int32_t, Flow> atLabel;   // the flow each label started with
    Flow cur;
    bool returnsSeen = false;
    bool returnsInt = false;
    bool returnsObject = false;
    bool returnsNothing = false;

    [[noreturn]] static void refuse() { throw Refused{}; }
    int32_t operand(int32_t pc, int32_t i) const { return f.code.at(static_cast<size_t>(pc + i)); }
    SlotInfo& slot(int32_t s) { return slots.at(static_cast<size_t>(s)); }
    double number(int32_t k) const { return f.constants.at(static_cast<size_t>(k)).toNumber(); }
    int32_t imm(int32_t k) const { return long64::toInt(number(k)); }

    void push(Top top) {
        if (!cur.live) return;
        // A second value would overwrite the first in d0:d1.
        if (cur.depth != 0) refuse();
        cur.depth = 1;
        cur.top = top;
    }
    void pop() {
        if (!cur.live) return;
        if (cur.depth < 1) refuse();
        cur.depth--;
        if (cur.depth == 0) cur.top = Top::None;
    }
    Top top() const { return cur.live ? cur.top : Top::None; }
    // A local that holds a plain integer (32 or 64 bits) and has been given a value.
    SlotInfo& intLocal(int32_t s) {
        SlotInfo& info = slot(s);
        if (info.isStringSlot() || info.isObjectSlot() || info.isDouble) refuse();
        read(s);
        return info;
    }
    void read(int32_t s) {
        if (cur.live && !(cur.assigned & (1u << s))) refuse();
    }
    void merge(Flow& into, const Flow& from) {
        if (into.depth != from.depth) refuse();
        if (into.depth > 0 && into.top != from.top) refuse();
        into.assigned &= from.assigned;
    }
    void branch(void (JitEmitter::*form)(int32_t), int32_t target) {
        int64_t at = e.mark();
        (e.*form)(0);
        const bool widened = budget.widenBackJump(e, at, target, JitVm::findNativeAddr(labelPcs, labelOffsets, target));
        recordBranch(target, at, !widened);
    }
    void recordBranch(int32_t target, int64_t at, bool patchLater = true) {
        if (patchLater) JitVm::recordPendingBranch(pendingTargets, pendingPositions, target, at);
        if (!cur.live) return;
        auto label = atLabel.find(target);
        if (label != atLabel.end()) {
            // Backward: the loop's head was emitted for the flow it had then.
            const Flow& head = label->second;
            if (!head.live || head.depth != cur.depth || (head.depth > 0 && head.top != cur.top) ||
                (head.assigned & ~cur.assigned) != 0)
                refuse();
            return;
        }
        auto pending = incoming.find(target);
        if (pending == incoming.end()) incoming[target] = cur;
        else merge(pending->second, cur);
    }
    void startStep(int32_t pc) {
        labelPcs.push_back(pc);
        labelOffsets.push_back(e.mark());
        if (budget.isHead(pc)) budget.countdown(e);
        auto in = incoming.find(pc);
        if (in != incoming.end()) {
            if (cur.live) merge(cur, in->second);
            else cur = in->second;
            incoming.erase(in);
        }
        if (!atLabel.count(pc)) atLabel[pc] = cur;
    }
    void returned(Top kind) {
        if (!cur.live) return;
        if (kind == Top::Double) returnsDouble = true;
        else if (kind == Top::Int) returnsInt = true;
        else if (kind == Top::Reference) returnsObject = true;
        else returnsNothing = true;
        if (returnsDouble && returnsInt) refuse();
        // The machine takes every result of a function that returns an object as a reference.
        if (returnsObject && (returnsInt || returnsDouble || returnsNothing)) refuse();
        returnsSeen = true;
        cur.live = false;
    }

    void step(int32_t& pc);
    bool offerForms(int32_t& pc);
    bool offerNameForms(int32_t& pc);
    bool offerMemberCalls(int32_t& pc);
    bool assignedOperand(int32_t at) const;
    void pushConstant(int32_t pc);
    void store(int32_t s);
    void localAssign(int32_t o, int32_t s);
    void localConst(int32_t o, int32_t s, int32_t k);
    void localLocal(int32_t o, int32_t a, int32_t b);
    void compareConst(int32_t o, int32_t s, int32_t k, int32_t t);
    void compareLocals(int32_t o, int32_t a, int32_t b, int32_t t);
    void remainderTest(int32_t o, int32_t pc);
    // Objects, arrays and property reads (JitLong64Objects.h).
    bool loadsAssigned(int32_t pc) const;
    bool headsLiteralPush(int32_t pc) const;
    void objectLiteral(int32_t& pc);
    void newArray(int32_t& pc);
    void localProperty(int32_t pc);
};

bool Long64Translation::run(uint32_t entryAssigned) {
    cur.live = true;
    cur.assigned = entryAssigned;
    try {
        int32_t pc = 0;
        const auto size = static_cast<int32_t>(f.code.size());
        while (pc < size) {
            startStep(pc);
            step(pc);
            if (e.spoilt()) return false;
        }
        // Running off the end (a branch to the code's length) gives no exit sequence.
        if (!incoming.empty() || cur.live) return false;
    } catch (const Refused&) {
        return false;
    }
    return true;
}

bool Long64Translation::resolve() {
    for (size_t k = 0; k < pendingTargets.size(); k++) {
        int64_t target = JitVm::findNativeAddr(labelPcs, labelOffsets, pendingTargets[k]);
        if (target < 0) return false;
        if (!e.patchBranchByte(pendingPositions[k], target)) return false;
    }
    return true;
}

void Long64Translation::step(int32_t& pc) {
    const int32_t o = f.code.at(static_cast<size_t>(pc));
    switch (static_cast<JsOp>(o)) {
        case JsOp::LINE:
            pc += 2;
            return;
        case JsOp::POP:
            pop();
            pc += 1;
            return;
        case JsOp::DUP:
            if (cur.live) {
                if (cur.depth < 1) refuse();
                cur.depth++;
            }
            pc += 1;
            return;
        case JsOp::PUSH_TRUE:
            push(Top::Truth);
            e.moveqZero(0);
            JitVm::emitMoveImmToD(e, 1, 1);
            pc += 1;
            return;
        case JsOp::PUSH_FALSE:
            push(Top::Truth);
            e.moveqZero(0);
            e.moveqZero(1);
            pc += 1;
            return;
        case JsOp::PUSH_CONST:
            if (offerForms(pc)) return;
            pushConstant(pc);
            pc += 2;
            return;
        case JsOp::STORE_LOCAL:
            store(operand(pc, 1));
            pc += 2;
            return;
        case JsOp::LOAD_LOCAL: {
            if (offerForms(pc)) return;
            int32_t s = operand(pc, 1);
            SlotInfo& info = slot(s);
            // Object locals are read only through the forms, or as the array an object literal is
            // pushed into.
            if (info.isObjectSlot() && !headsLiteralPush(pc)) refuse();
            read(s);
            push(info.isStringSlot() || info.isObjectSlot() ? Top::Reference : info.isDouble ? Top::Double : Top::Int);
            JitVm::long64LoadSlotIntoDPair(e, info, 0, 1);
            pc += 2;
            return;
        }
        case JsOp::INC_LOCAL:
        case JsOp::DEC_LOCAL: {
            SlotInfo& info = intLocal(operand(pc, 1));
            if (o == long64::opNumber(JsOp::INC_LOCAL)) JitVm::long64IncSlot(e, info);
            else JitVm::long64DecSlot(e, info);
            pc += 2;
            return;
        }
        case JsOp::LOCAL_ADD_ASSIGN:
        case JsOp::LOCAL_SUB_ASSIGN:
        case JsOp::LOCAL_MUL_ASSIGN:
            localAssign(o, operand(pc, 1));
            pc += 2;
            return;
        case JsOp::ADD_LOCAL_CONST:
        case JsOp::SUB_LOCAL_CONST:
        case JsOp::MUL_LOCAL_CONST:
        case JsOp::DIV_LOCAL_CONST:
        case JsOp::MOD_LOCAL_CONST:
            localConst(o, operand(pc, 1), operand(pc, 2));
            pc += 3;
            return;
        case JsOp::ADD_LOCAL_LOCAL:
        case JsOp::SUB_LOCAL_LOCAL:
        case JsOp::MUL_LOCAL_LOCAL:
        case JsOp::DIV_LOCAL_LOCAL:
        case JsOp::MOD_LOCAL_LOCAL:
            localLocal(o, operand(pc, 1), operand(pc, 2));
            pc += 3;
            return;
        case JsOp::JUMP:
            branch(&JitEmitter::braShort, operand(pc, 1));
            cur.live = false;
            pc += 2;
            return;
        case JsOp::JUMP_IF_NOT_LT_LOCAL:
        case JsOp::JUMP_IF_NOT_LE_LOCAL:
        case JsOp::JUMP_IF_NOT_GT_LOCAL:
        case JsOp::JUMP_IF_NOT_GE_LOCAL:
            compareLocals(o, operand(pc, 1), operand(pc, 2), operand(pc, 3));
            pc += 4;
            return;
        case JsOp::JUMP_IF_NOT_LT_CONST:
        case JsOp::JUMP_IF_NOT_LE_CONST:
        case JsOp::JUMP_IF_NOT_GT_CONST:
        case JsOp::JUMP_IF_NOT_GE_CONST:
            compareConst(o, operand(pc, 1), operand(pc, 2), operand(pc, 3));
            pc += 4;
            return;
        case JsOp::JUMP_IF_FALSE:
        case JsOp::JUMP_IF_TRUE:
        case JsOp::JUMP_IF_ZERO:
        case JsOp::JUMP_IF_NONZERO: {
            // The test is "the 64 bits are not all zero": right for integers and truth values;
            // -0.0, NaN and references would test otherwise than in the machine.
            Top t = top();
            if (cur.live && t != Top::Int && t != Top::Truth) refuse();
            pop();
            JitVm::emitDtoD(e, 0, 2);
            e.orLongDD(1, 2);
            bool onZero = o == long64::opNumber(JsOp::JUMP_IF_FALSE) || o == long64::opNumber(JsOp::JUMP_IF_ZERO);
            branch(onZero ? &JitEmitter::beqShort : &JitEmitter::bneShort, operand(pc, 1));
            pc += 2;
            return;
        }
        case JsOp::JUMP_IF_MOD_ZERO_CONST:
        case JsOp::JUMP_IF_MOD_NONZERO_CONST:
        case JsOp::JUMP_IF_MOD_ZERO_LOCAL:
        case JsOp::JUMP_IF_MOD_NONZERO_LOCAL:
            remainderTest(o, pc);
            pc += 4;
            return;
        case JsOp::RETURN: {
            Top t = top();
            if (cur.live && cur.depth < 1) refuse();
            // A reference would be released by the exit and handed back as a number; a truth
            // value would come back as 0 or 1.
            if (cur.live && t != Top::Int && t != Top::Double) refuse();
            returned(t);
            exitSequence();
            pc += 1;
            return;
        }
        case JsOp::LOAD_NAME:
            if (!offerNameForms(pc)) refuse();
            return;
        case JsOp::RETURN_UNDEFINED:
            returned(Top::None);
            e.moveqZero(0);
            e.moveqZero(1);
            exitSequence();
            pc += 1;
            return;
        case JsOp::NEW_OBJECT:
            objectLiteral(pc);
            return;
        case JsOp::NEW_ARRAY:
            newArray(pc);
            return;
        case JsOp::GET_LOCAL_PROP:
            localProperty(pc);
            pc += 3;
            return;
        default:
            // Names other than the forms' (calls) and every op that only a form translates.
            refuse();
    }
}

// A load of a local at `at` reads a local that has been given a value (anything else reads none).
bool Long64Translation::assignedOperand(int32_t at) const {
    if (!cur.live || at >= static_cast<int32_t>(f.code.size()) || operand(at, 0) != long64::opNumber(JsOp::LOAD_LOCAL))
        return true;
    int32_t s = operand(at, 1);
    return s >= 0 && s < 32 && (cur.assigned & (1u << s)) != 0;
}


// The runs that start with a constant or a local. A form that adds to the stack top needs an
// integer there; the others build their value from nothing and need an empty stack, since the
// registers hold one value only. A run whose locals have no value yet is left to the plain ops,
// which refuse it.
bool Long64Translation::offerForms(int32_t& pc) {
    if (!assignedOperand(pc) || !assignedOperand(pc + 2)) return false;
    const int32_t second = pc + 2 < static_cast<int32_t>(f.code.size()) ? operand(pc, 2) : -1;
    const bool twoWide = second == long64::opNumber(JsOp::LOAD_LOCAL) || second == long64::opNumber(JsOp::PUSH_CONST);
    if (twoWide && !assignedOperand(pc + 4)) return false;
    const bool onTop = !cur.live || (cur.depth == 1 && cur.top == Top::Int);
    const bool empty = !cur.live || cur.depth == 0;
    auto took = [&](int32_t next, Top result, int32_t depth) {
        if (next < 0) return false;
        pc = next;
        if (cur.live) {
            cur.depth = depth;
            cur.top = result;
        }
        return true;
    };
    const bool atLocal = operand(pc, 0) == long64::opNumber(JsOp::LOAD_LOCAL);
    // A string stored into a local by a form leaves the stack as it was and gives the local a value.
    auto stored = [&](int32_t next, int32_t at) {
        if (next < 0) return false;
        if (cur.live) cur.assigned |= 1u << operand(pc, at);
        pc = next;
        return true;
    };
    if (empty && atLocal) {
        if (stored(JitVm::tryEmitLong64StringConcat(e, slots, f, pc, ids.strConcat, ids.arcDec), 6)) return true;
        if (took(JitVm::tryEmitLong64StringEq(e, slots, f, pc, ids.strEq), Top::Truth, 1)) return true;
        if (stored(JitVm::tryEmitLong64StringSubstring(e, slots, f, pc, ids.strSubstring, ids.arcDec), 10)) return true;
        if (took(JitVm::tryEmitLong64StringCharCodeAt(e, slots, f, pc, ids.strCharCodeAt), Top::Int, 1)) return true;
        if (took(JitVm::tryEmitLong64StringIndexOf(e, slots, f, pc, ids.strIndexOf, ids.strLastIndexOf), Top::Int, 1)) return true;
        if (took(JitVm::tryEmitLong64NumEq(e, slots, f, pc), Top::Truth, 1)) return true;
    }
    if (onTop && took(JitVm::tryEmitLong64NumAddSubTos(e, slots, f, pc), Top::Int, 1)) return true;
    if (empty && took(JitVm::tryEmitLong64DoubleArith(e, slots, f, pc, ids.doubleAdd, ids.doubleSub, ids.doubleMul,
                                                      ids.doubleDiv, ids.intToDouble),
                      Top::Double, 1))
        return true;
    if (empty && took(JitVm::tryEmitLong64BitwiseBin(e, slots, f, pc), Top::Int, 1)) return true;
    if (empty && took(JitVm::tryEmitLong64BitwiseNot(e, slots, f, pc), Top::Int, 1)) return true;
    // Arrays held in locals: each form builds its value from nothing.
    if (empty && atLocal && loadsAssigned(pc)) {
        if (took(JitVm::tryEmitLong64ArrayPush(e, slots, f, pc, ids.arrayPushNum), Top::Void, 1)) return true;
        if (took(JitVm::tryEmitLong64ArrayGetObjProp(e, slots, f, pc, ids.arrayGetObjPropLong), Top::Int, 1)) return true;
        if (took(JitVm::tryEmitLong64ArrayGet(e, slots, f, pc, ids.arrayGetLong), Top::Int, 1)) return true;
        if (took(JitVm::tryEmitLong64ArraySet(e, slots, f, pc, ids.arraySetLong), Top::Void, 1)) return true;
        if (took(JitVm::tryEmitLong64ArrayLength(e, slots, f, pc, ids.arrayLengthLong), Top::Int, 1)) return true;
        if (took(JitVm::tryEmitLong64ArrayPop(e, slots, f, pc, ids.arrayPopLong), Top::Int, 1)) return true;
    }
    // Method calls of object locals; o.name = v;, which takes its pop along.
    if (empty && atLocal && offerMemberCalls(pc)) return true;
    if (empty && atLocal && loadsAssigned(pc) &&
        took(JitVm::tryEmitLong64SetProp(e, slots, f, pc, ids.setProp[0], ids.setProp[1], ids.setProp[2]), Top::None, 0))
        return true;
    return false;
}

// A method call on an object local, in the order the fixed shapes, the argument list, no argument.
// Its arguments have values; its result is dropped or stored, so the stack stays empty.
bool Long64Translation::offerMemberCalls(int32_t& pc) {
    using Shape = JitVm::MemberShape;
    if (!loadsAssigned(pc)) return false;
    int32_t next = -1;
    for (Shape shape : {Shape::Num1Void, Shape::Obj1Void, Shape::Num0Return, Shape::Num1Return, Shape::Num2Void, Shape::Num3Void,
                        Shape::Num4Void, Shape::Num2Return, Shape::Str1Void, Shape::Str1Return}) {
        next = JitVm::tryEmitLong64GenericMember(e, slots, f, pc, shape, ids.invokeMember[static_cast<int32_t>(shape)]);
        if (next >= 0) break;
    }
    if (next < 0)
        next = JitVm::tryEmitLong64GenericMemberVarargs(e, slots, f, pc, ids.args[0], ids.args[1], ids.args[2], ids.args[3],
                                                        ids.args[4], ids.args[5], ids.arcDec);
    if (next < 0) next = JitVm::tryEmitLong64GenericMember0Void(e, slots, f, pc, ids.invokeMember[0]);
    if (next < 0) return false;
    int32_t call = pc + 2;
    while (operand(call, 0) != long64::opNumber(JsOp::CALL_METHOD)) call += 2;
    if (cur.live && operand(call, 3) == long64::opNumber(JsOp::STORE_LOCAL)) cur.assigned |= 1u << operand(call, 4);
    pc = next;
    return true;
}

// A name is read only as the head of a run a form takes whole (Date.now(), a Math call or
// constant, a call of a translated function); the value it builds needs an empty stack.
bool Long64Translation::offerNameForms(int32_t& pc) {
    if (cur.live && cur.depth != 0) return false;
    if (!loadsAssigned(pc + 2)) return false;
    // The forms say whether their value is a double by setting the flag.
    const bool before = JitVm::long64UsesDouble;
    JitVm::long64UsesDouble = false;
    int32_t next = JitVm::tryEmitLong64KnownCallMethod(e, f, pc, ids.dateNow);
    if (next < 0) next = JitVm::tryEmitLong64MathCall(e, f, pc, slots, ids.doubleSqrt, ids.doublePow, ids.intToDouble);
    if (next < 0) next = JitVm::tryEmitLong64MathConst(e, f, pc);
    if (next < 0) next = JitVm::tryEmitLong64Call(e, f, scope, slots, pc);
    const bool isDouble = JitVm::long64UsesDouble;
    JitVm::long64UsesDouble = before || isDouble;
    if (next < 0) return false;
    if (cur.live) {
        cur.depth = 1;
        cur.top = isDouble ? Top::Double : Top::Int;
    }
    pc = next;
    return true;
}

// The locals of the loads that open a run (constant pushes and line markers among them stepped
// over: a call's arguments, an array's index and value) hold values.
bool Long64Translation::loadsAssigned(int32_t pc) const {
    long64::FormRun r{f, slots};
    for (int32_t at = r.after(pc, 0); r.is(at, JsOp::LOAD_LOCAL) || r.is(at, JsOp::PUSH_CONST); at = r.after(at, 2)) {
        if (!assignedOperand(at)) return false;
    }
    return true;
}

// The load of an array local right before an object literal that is pushed into it.
bool Long64Translation::headsLiteralPush(int32_t pc) const {
    long64::FormRun r{f, slots};
    long64::ObjectLiteral literal;
    return long64::scanObjectLiteral(r, pc + 2, literal) && literal.end == long64::LiteralEnd::PushInto &&
           literal.target == operand(pc, 1);
}

// An object literal builds its object from nothing (its values go through d0:d1), except that a
// push into an array finds that array's load on the stack.
void Long64Translation::objectLiteral(int32_t& pc) {
    long64::FormRun r{f, slots};
    long64::ObjectLiteral literal;
    if (!ids.objects() || !long64::scanObjectLiteral(r, pc, literal)) refuse();
    for (int32_t s : literal.reads) read(s);
    const bool pushed = literal.end == long64::LiteralEnd::PushInto;
    if (cur.live && (pushed ? cur.depth != 1 || cur.top != Top::Reference : cur.depth != 0)) refuse();
    // A host that runs the code turns a returned reference into no value.
    if (literal.end == long64::LiteralEnd::Return && JitNative::isExecutable()) refuse();
    if (pushed && ids.arrayPushObj == 0) refuse();
    if (!long64::emitObjectLiteral(e, r, literal, ids.newObjectEmpty, ids.newObjectNum, ids.dateNow)) refuse();
    switch (literal.end) {
        case long64::LiteralEnd::Store:
            long64::emitOwnedStore(e, slot(literal.target), ids.arcDec);
            if (cur.live) cur.assigned |= 1u << literal.target;
            break;
        case long64::LiteralEnd::Return:
            f.returnsObject = true;
            if (cur.live) cur.depth = 1;
            returned(Top::Reference);
            exitSequence();
            break;
        case long64::LiteralEnd::PushInto:
            long64::emitPushIntoArray(e, slot(literal.target), ids.arrayPushObj, ids.arcDec);
            if (cur.live) cur.top = Top::Void;
            break;
    }
    pc = literal.next;
}

void Long64Translation::newArray(int32_t& pc) {
    const int32_t s = operand(pc, 3);
    if (!ids.arrays() || operand(pc, 1) != 0 || operand(pc, 2) != long64::opNumber(JsOp::STORE_LOCAL) || !slot(s).isLocalObject)
        refuse();
    push(Top::Reference);
    long64::emitNewArray(e, slot(s), ids.newArrayEmpty, ids.arcDec);
    if (cur.live) cur.assigned |= 1u << s;
    pop();
    pc += 4;
}

void Long64Translation::localProperty(int32_t pc) {
    const int32_t s = operand(pc, 1);
    if (s < 0 || s >= static_cast<int32_t>(slots.size())) refuse();
    read(s);
    push(Top::Int);
    if (!long64::emitLocalPropertyRead(e, long64::FormRun{f, slots}, pc, ids.strLength, ids.arrayLengthLong)) refuse();
}

void Long64Translation::pushConstant(int32_t pc) {
    int32_t k = operand(pc, 1);
    const JsValue& c = f.constants.at(static_cast<size_t>(k));
    if (!c.isString() || !c.stringValue) {
        double x = c.toNumber();
        if (long64::integral(x)) {
            push(Top::Int);
            int32_t v = long64::toInt(x);
            JitVm::emitMoveImmToD(e, 1, v);
            if (v < 0) e.moveqMinusOne(0);
            else e.moveqZero(0);
        } else {
            push(Top::Double);
            JitVm::emitMoveImmToD(e, 0, JitNative::doubleBitsHi(x));
            JitVm::emitMoveImmToD(e, 1, JitNative::doubleBitsLo(x));
            JitVm::long64UsesDouble = true;
        }
        return;
    }
    push(Top::Reference);
    const int32_t r = long64::low32(JitNative::rawRef(c.stringValue.get()));
    int64_t before = e.mark();
    JitVm::emitMoveImmToD(e, 1, r);
    // The reference is a run-time value: the long form holds it in its last four bytes, moveq in
    // its last byte.
    if (e.mark() - before == 6) e.markVariable(e.mark() - 4, 4);
    else e.markVariable(e.mark() - 1, 1);
    e.moveqZero(0);
}

void Long64Translation::store(int32_t s) {
    SlotInfo& info = slot(s);
    Top t = top();
    if (cur.live && cur.depth < 1) refuse();
    if (info.isObjectSlot()) refuse();
    if (info.isLocalString) {
        if (cur.live && t != Top::Reference) refuse();
        if (!ids.stringStores()) refuse();
        JitVm::long64StoreLocalStringSlot(e, info, ids.arcDec, ids.arcInc);
    } else {
        // A double kept in an integer local would lose its low word or be read as an integer;
        // an integer in a double local would be read as a double's bits.
        if (cur.live && info.isString) refuse();
        if (cur.live && t != (info.isDouble ? Top::Double : Top::Int)) refuse();
        JitVm::long64StoreDPairIntoSlot(e, info, 0, 1);
    }
    if (cur.live) cur.assigned |= 1u << s;
    pop();
}

void Long64Translation::localAssign(int32_t o, int32_t s) {
    SlotInfo& info = intLocal(s);
    if (cur.live && (cur.depth < 1 || top() != Top::Int)) refuse();
    const int32_t d = info.spillOffset;
    if (o == long64::opNumber(JsOp::LOCAL_MUL_ASSIGN)) {
        if (info.isWide) refuse();
        JitVm::long64LoadSlotIntoD(e, info, 2);
        e.mulsLongDD(1, 2);
        JitVm::long64StoreDIntoSlot(e, info, 2);
    } else {
        bool add = o == long64::opNumber(JsOp::LOCAL_ADD_ASSIGN);
        if (info.isWide && info.isSpilled) {
            e.moveLongFpDispToD(3, d + 4);
            e.moveLongFpDispToD(2, d);
            if (add) {
                e.addLongDD(1, 3);
                e.addxLongDD(0, 2);
            } else {
                e.subLongDD(1, 3);
                e.subxLongDD(0, 2);
            }
            e.moveLongDtoFpDisp(3, d + 4);
            e.moveLongDtoFpDisp(2, d);
        } else if (info.isSpilled) {
            if (add) e.addLongDtoFpDisp(1, d);
            else e.subLongDtoFpDisp(1, d);
        } else if (info.isWide) {
            if (add) {
                e.addLongDD(1, info.reg);
                e.addxLongDD(0, info.regHigh);
            } else {
                e.subLongDD(1, info.reg);
                e.subxLongDD(0, info.regHigh);
            }
        } else {
            e.emitWordPublic((add ? 0xD1C1 : 0x91C1) + ((info.reg & 7) << 9));
        }
    }
    pop();
}

void Long64Translation::localConst(int32_t o, int32_t s, int32_t k) {
    SlotInfo& info = intLocal(s);
    if (info.isWide) refuse();
    double x = number(k);
    int32_t v = imm(k);
    if (o == long64::opNumber(JsOp::ADD_LOCAL_CONST) || o == long64::opNumber(JsOp::SUB_LOCAL_CONST)) {
        bool add = o == long64::opNumber(JsOp::ADD_LOCAL_CONST);
        if (long64::integral(x)) {
            push(Top::Int);
            JitVm::long64LoadSlotIntoDPair(e, info, 0, 1);
            JitVm::emitMoveImmToD(e, 3, v);
            if (v < 0) e.moveqMinusOne(2);
            else e.moveqZero(2);
            if (add) {
                e.addLongDD(3, 1);
                e.addxLongDD(2, 0);
            } else {
                e.subLongDD(3, 1);
                e.subxLongDD(2, 0);
            }
            return;
        }
        int64_t helper = add ? ids.doubleAdd : ids.doubleSub;
        if (helper == 0 || ids.intToDouble == 0) refuse();
        push(Top::Double);
        JitVm::long64LoadSlotIntoD(e, info, 0);
        e.moveLongDtoSpDec(0);
        e.moveaLongImmToA(ids.intToDouble, 0);
        e.jsrIndirectA(0);
        e.leaSpDispToSp(4);
        JitVm::emitDtoD(e, 0, 2);
        JitVm::emitDtoD(e, 1, 3);
        JitVm::emitMoveImmToD(e, 0, JitNative::doubleBitsHi(x));
        JitVm::emitMoveImmToD(e, 1, JitNative::doubleBitsLo(x));
        e.moveLongDtoSpDec(1);
        e.moveLongDtoSpDec(0);
        e.moveLongDtoSpDec(3);
        e.moveLongDtoSpDec(2);
        e.moveaLongImmToA(helper, 0);
        e.jsrIndirectA(0);
        e.leaSpDispToSp(16);
        JitVm::long64UsesDouble = true;
        return;
    }
    // A fraction would be cut to an integer immediate (a * 1.5 taken as a * 1).
    if (!long64::integral(x)) refuse();
    push(Top::Int);
    if (o == long64::opNumber(JsOp::MUL_LOCAL_CONST)) {
        JitVm::long64LoadSlotIntoD(e, info, 1);
        e.mulsLong64ImmToDPair(v, 1, 0);
        return;
    }
    // A divisor of 0 traps; -1 overflows for -2147483648 and leaves both registers as they were.
    if (v == 0 || v == -1) refuse();
    JitVm::long64LoadSlotIntoD(e, info, 1);
    e.divslLongImm(v, 1, 0);
    if (o == long64::opNumber(JsOp::DIV_LOCAL_CONST)) JitVm::emitDtoD(e, 1, 0);
    else JitVm::emitDtoD(e, 0, 1);
    e.asrLongMulti(31, 0);
}

void Long64Translation::localLocal(int32_t o, int32_t a, int32_t b) {
    SlotInfo& x = intLocal(a);
    SlotInfo& y = intLocal(b);
    if (x.isWide || y.isWide) refuse();
    // The divisor may be 0 (a trap) or -1 (an overflow that leaves the registers stale).
    if (o == long64::opNumber(JsOp::DIV_LOCAL_LOCAL) || o == long64::opNumber(JsOp::MOD_LOCAL_LOCAL)) refuse();
    push(Top::Int);
    if (o == long64::opNumber(JsOp::MUL_LOCAL_LOCAL)) {
        JitVm::long64LoadSlotIntoD(e, x, 1);
        JitVm::long64LoadSlotIntoD(e, y, 2);
        e.mulsLong64DDToDPair(2, 1, 0);
        return;
    }
    JitVm::long64LoadSlotIntoDPair(e, x, 0, 1);
    JitVm::long64LoadSlotIntoDPair(e, y, 2, 3);
    if (o == long64::opNumber(JsOp::ADD_LOCAL_LOCAL)) {
        e.addLongDD(3, 1);
        e.addxLongDD(2, 0);
    } else {
        e.subLongDD(3, 1);
        e.subxLongDD(2, 0);
    }
}

void Long64Translation::compareConst(int32_t o, int32_t s, int32_t k, int32_t t) {
    SlotInfo& info = intLocal(s);
    if (info.isWide) refuse();
    int32_t v = imm(k);
    if (info.isSpilled) {
        e.moveLongFpDispToD(2, info.spillOffset);
        e.cmpiLongImm(v, 2);
    } else {
        e.cmpaLongImmToA(v, info.reg);
    }
    static void (JitEmitter::*const forms[4])(int32_t) = {&JitEmitter::bgeShort, &JitEmitter::bgtShort,
                                                           &JitEmitter::bleShort, &JitEmitter::bltShort};
    branch(forms[(o - long64::opNumber(JsOp::JUMP_IF_NOT_LT_CONST)) / 2], t);
}

void Long64Translation::compareLocals(int32_t o, int32_t a, int32_t b, int32_t t) {
    SlotInfo& x = intLocal(a);
    SlotInfo& y = intLocal(b);
    static void (JitEmitter::*const narrow[4])(int32_t) = {&JitEmitter::bgeShort, &JitEmitter::bgtShort,
                                                            &JitEmitter::bleShort, &JitEmitter::bltShort};
    static void (JitEmitter::*const unsignedLow[4])(int32_t) = {&JitEmitter::bhsShort, &JitEmitter::bhiShort,
                                                                 &JitEmitter::blsShort, &JitEmitter::bloShort};
    auto which = [](int32_t op_) { return (op_ - long64::opNumber(JsOp::JUMP_IF_NOT_LT_LOCAL)) / 2; };
    if (!x.isWide && !y.isWide) {
        if (x.isSpilled || y.isSpilled) {
            JitVm::long64LoadSlotIntoD(e, x, 2);
            if (y.isSpilled) {
                e.cmpLongFpDispToD(2, y.spillOffset);
            } else {
                e.moveLongAtoD(y.reg, 3);
                e.cmpLongDD(3, 2);
            }
        } else {
            e.cmpaLongAtoA(y.reg, x.reg);
        }
        branch(narrow[which(o)], t);
        return;
    }
    if (x.isWide && y.isWide) {
        bool lessSide = o == long64::opNumber(JsOp::JUMP_IF_NOT_LT_LOCAL) || o == long64::opNumber(JsOp::JUMP_IF_NOT_LE_LOCAL);
        JitVm::long64LoadSlotIntoDPair(e, x, 0, 1);
        if (y.isSpilled) e.cmpLongFpDispToD(0, y.spillOffset);
        else e.cmpLongDD(y.regHigh, 0);
        int64_t b1 = e.mark();
        if (lessSide) e.bgtShort(0);
        else e.bltShort(0);
        int64_t b2 = e.mark();
        if (lessSide) e.bltShort(0);
        else e.bgtShort(0);
        if (y.isSpilled) e.cmpLongFpDispToD(1, y.spillOffset + 4);
        else e.cmpLongDD(y.reg, 1);
        int64_t b3 = e.mark();
        (e.*unsignedLow[which(o)])(0);
        if (!e.patchBranchByte(b2, e.mark())) refuse();
        recordBranch(t, b1);
        recordBranch(t, b3);
        return;
    }
    // One wide: compare with the wide one on the left.
    SlotInfo& w = x.isWide ? x : y;
    SlotInfo& n = x.isWide ? y : x;
    int32_t eff = o;
    if (!x.isWide) {
        if (o == long64::opNumber(JsOp::JUMP_IF_NOT_LT_LOCAL)) eff = long64::opNumber(JsOp::JUMP_IF_NOT_GT_LOCAL);
        else if (o == long64::opNumber(JsOp::JUMP_IF_NOT_GT_LOCAL)) eff = long64::opNumber(JsOp::JUMP_IF_NOT_LT_LOCAL);
        else if (o == long64::opNumber(JsOp::JUMP_IF_NOT_LE_LOCAL)) eff = long64::opNumber(JsOp::JUMP_IF_NOT_GE_LOCAL);
        else eff = long64::opNumber(JsOp::JUMP_IF_NOT_LE_LOCAL);
    }
    bool lessSide = eff == long64::opNumber(JsOp::JUMP_IF_NOT_LT_LOCAL) || eff == long64::opNumber(JsOp::JUMP_IF_NOT_LE_LOCAL);
    e.movemSaveD2D3();
    if (n.isSpilled) e.moveLongFpDispToD(2, n.spillOffset);
    else e.moveLongAtoD(n.reg, 2);
    JitVm::emitDtoD(e, 2, 3);
    e.asrLongMulti(31, 3);
    if (w.isSpilled) {
        e.moveLongFpDispToD(0, w.spillOffset);
        e.cmpLongDD(3, 0);
    } else {
        e.cmpLongDD(3, w.regHigh);
    }
    int64_t b1 = e.mark();
    if (lessSide) e.bgtShort(0);
    else e.bltShort(0);
    int64_t b2 = e.mark();
    if (lessSide) e.bltShort(0);
    else e.bgtShort(0);
    if (w.isSpilled) {
        e.moveLongFpDispToD(0, w.spillOffset + 4);
        e.cmpLongDD(2, 0);
    } else {
        e.cmpLongDD(2, w.reg);
    }
    int64_t b3 = e.mark();
    (e.*unsignedLow[which(eff)])(0);
    int64_t xAt = e.mark();
    e.moveqZero(0);
    int64_t b4 = e.mark();
    e.braShort(0);
    int64_t yAt = e.mark();
    e.noteAsm("moveq #1, d0");
    e.emitWordPublic(0x7001);
    int64_t zAt = e.mark();
    e.movemRestoreD2D3();
    e.tstLong(0);
    if (!e.patchBranchByte(b1, yAt) || !e.patchBranchByte(b2, xAt) || !e.patchBranchByte(b3, yAt) ||
        !e.patchBranchByte(b4, zAt))
        refuse();
    branch(&JitEmitter::bneShort, t);
}

void Long64Translation::remainderTest(int32_t o, int32_t pc) {
    int32_t t = operand(pc, 3);
    if (o == long64::opNumber(JsOp::JUMP_IF_MOD_ZERO_LOCAL) || o == long64::opNumber(JsOp::JUMP_IF_MOD_NONZERO_LOCAL)) {
        SlotInfo& a = intLocal(operand(pc, 1));
        SlotInfo& b = intLocal(operand(pc, 2));
        if (a.isWide || b.isWide) refuse();
        // The divisor may be 0 (a trap) or -1 (an overflow that leaves d0 stale).
        refuse();
    }
    SlotInfo& s = intLocal(operand(pc, 1));
    if (s.isWide) refuse();
    int32_t v = imm(operand(pc, 2));
    if (v == 0 || v == -1) refuse();
    JitVm::long64LoadSlotIntoD(e, s, 1);
    e.divslLongImm(v, 1, 0);
    e.tstLong(0);
    branch(o == long64::opNumber(JsOp::JUMP_IF_MOD_ZERO_CONST) ? &JitEmitter::beqShort : &JitEmitter::bneShort, t);
}

void Long64Translation::exitSequence() {
    JitVm::long64EmitExitArc(e, slots, ids.arcDec);
    JitVm::long64EmitFrameTeardown(e, spillBytes);
    e.movemRestoreD2D7A2A6();
    e.rts();
}

}  // namespace

void JitVm::long64EmitExitArc(JitEmitter& e, const SlotList& slots, int64_t releaseId) {
    bool any = false;
    for (const SlotInfo& s : slots) any = any || s.ownsReference();
    if (!any) return;
    e.moveLongDtoSpDec(0);
    e.moveLongDtoSpDec(1);
    for (const SlotInfo& s : slots) {
        if (!s.ownsReference()) continue;
        if (s.isSpilled) e.moveLongFpDispToSpDec(s.spillOffset);
        else e.moveLongAtoSpDec(s.reg);
        e.moveaLongImmToA(releaseId, 0);
        e.jsrIndirectA(0);
        e.leaSpDispToSp(4);
    }
    e.moveLongSpIncToD(1);
    e.moveLongSpIncToD(0);
}

void JitVm::long64EmitFrameTeardown(JitEmitter& e, int32_t spillBytes) {
    if (spillBytes < 1) return;
    e.moveLongAtoSp(6);
    e.leaSpDispToSp(spillBytes);
}

bool JitVm::tryCompileLong64(JsCompiledFunction& compiled, JsScope* scope) {
    if (compiled.paramCount < 0 || compiled.paramCount > 6) return false;
    if (compiled.localCount < 0 || compiled.localCount > maxLong64Locals) return false;
    if (compiled.code.size() > static_cast<size_t>(maxCodeInts)) return false;
    long64UsesDouble = false;
    SlotList slots(static_cast<size_t>(compiled.localCount));
    long64ClassifyStringSlots(compiled, slots);
    long64ClassifyDoubleSlots(compiled, slots);
    if (!long64ClassifySlots(compiled, slots)) return false;
    if (!long64AllocateRegs(slots)) return false;
    if (!long64Preflight(compiled)) return false;
    // Parameters arrive as 32-bit integers: a parameter local that holds a reference or a double
    // would take that integer for one (and an owned reference is cleared at entry).
    if (compiled.paramSlots.size() < static_cast<size_t>(compiled.paramCount)) return false;
    uint32_t assigned = 0;
    for (int32_t p = 0; p < compiled.paramCount; p++) {
        int32_t s = compiled.paramSlots[static_cast<size_t>(p)];
        if (s < 0 || s >= compiled.localCount) return false;
        const SlotInfo& info = slots[static_cast<size_t>(s)];
        if (info.isStringSlot() || info.isObjectSlot() || info.isDouble) return false;
        assigned |= 1u << s;
    }

    JitM68kLoopBudget budget(compiled);
    Ref<JitEmitter> emitter = JitEmitter::create(static_cast<int64_t>(compiled.code.size()) * 16 + 64 + budget.extraBytes());
    JitEmitter& e = *emitter;
    if (e.codeBase == 0) return false;
    if (!budget.takeWord(e, long64DataAreaBytes(static_cast<int64_t>(compiled.code.size())))) {
        e.free();
        return false;
    }
    const int32_t spill = long64SpillAreaBytes(slots);
    Long64Translation translation(compiled, slots, e, spill, scope, budget);

    e.movemSaveD2D7A2A6();
    int64_t logEntry = JitNative::jitLogEntryAddr();
    if (logEntry != 0 && !entryLogOff) {
        e.moveLongImmToSpDec(nextFunctionNumber);
        e.moveaLongImmToA(logEntry, 0);
        e.jsrIndirectA(0);
        e.leaSpDispToSp(4);
    }
    nextFunctionNumber++;
    if (spill >= 1) {
        e.leaSpDispToSp(-spill);
        e.moveLongSpToA(6);
    }
    for (int32_t p = 0; p < compiled.paramCount; p++) {
        const SlotInfo& s = slots[static_cast<size_t>(compiled.paramSlots[static_cast<size_t>(p)])];
        int32_t off = spill + 48 + 4 * p;
        if (s.isSpilled && s.isWide) {
            e.moveLongSpDispToD(1, off);
            e.emitWordPublic(0x2001);
            e.asrLongMulti(31, 0);
            e.moveLongDtoFpDisp(0, s.spillOffset);
            e.moveLongDtoFpDisp(1, s.spillOffset + 4);
        } else if (s.isSpilled) {
            e.moveLongSpDispToD(0, off);
            e.moveLongDtoFpDisp(0, s.spillOffset);
        } else if (s.isWide) {
            e.moveLongSpDispToD(s.reg, off);
            e.emitWordPublic(0x2000 | (s.regHigh & 7) << 9 | (s.reg & 7));
            e.asrLongMulti(31, s.regHigh);
        } else {
            e.moveLongSpDispToA(s.reg, off);
        }
    }
    for (const SlotInfo& s : slots) {
        if (!s.ownsReference()) continue;
        if (s.isSpilled) e.clrLongFpDisp(s.spillOffset);
        else e.clearLongA(s.reg);
    }

    if (!translation.run(assigned) || !translation.resolve()) {
        e.free();
        return false;
    }
    // A loop the time limit stops, or a callee that stopped, leaves by the exit of a return once
    // the stop word is marked; the exit releases the references the code owns (its value is not
    // used).
    const int64_t stopExit = e.mark();
    if (budget.canStop(e)) {
        if (!budget.markStopped(e)) {
            e.free();
            return false;
        }
        translation.exitSequence();
    }
    if (!budget.emitChecks(e, stopExit) || e.spoilt()) {
        e.free();
        return false;
    }
    // The native layer enters code that answers a double with at most three arguments.
    if (JitNative::isExecutable() && translation.returnsDouble && compiled.paramCount > 3) {
        e.free();
        return false;
    }
    e.finalize();
    // A record that cannot be written fails the translation: the function stays interpreted.
    try {
        dumpJitToFile(compiled, slots, e);
    } catch (RaisedBase&) {
        e.free();
        return false;
    } catch (std::exception&) {
        e.free();
        return false;
    }

    if (!JitNative::isExecutable()) {
        freePrevLastEmit();
        lastCodeBase = e.codeBase;
        lastCodeSize = e.position;
        lastVariableMarks = e.variableMarks;
        e.codeBase = 0;
        compiled.nativeCode = 0;
        compiled.nativeSize = lastCodeSize;
        compiled.long64 = true;
        compiledFunctions.push_back(Ref<JsCompiledFunction>(&compiled));
        return true;
    }
    compiled.nativeCode = e.codeBase;
    compiled.nativeSize = e.capacity;
    // The code's data area (its cache cells) lives as long as the code.
    compiled.nativeData = e.dataBase;
    compiled.nativeDataSize = e.dataCapacity;
    e.codeBase = 0;
    e.dataBase = 0;
    noteNativeCode(compiled, JitMode::LONG64, budget.stopWord());
    // The kind of the result is what the returns give back, whatever the code computed on the way.
    compiled.returnsDouble = translation.returnsDouble;
    compiled.long64 = true;
    compiled.paramIsObject.clear();
    for (int32_t p = 0; p < compiled.paramCount; p++)
        compiled.paramIsObject.push_back(slots[static_cast<size_t>(compiled.paramSlots[static_cast<size_t>(p)])].isObject);
    compiledFunctions.push_back(Ref<JsCompiledFunction>(&compiled));
    return true;
}

}  // namespace Vx::Js::Jit
