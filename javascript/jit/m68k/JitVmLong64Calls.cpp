// The calls of the 64-bit value translation: a call of another translated function at its native
// code, Date.now() through the clock routine, and method calls on an object local through the
// member-call routines, either a fixed shape of arguments (none, one to four numbers, one object
// local, one string) with a routine of its own or any mix of up to eight through an argument list
// built at run time; a method's result is dropped or stored into a number local.
//
// Arguments cross as the callees take them: to a translated function one 32-bit long each, the
// first lowest, as its entry reads them; to a routine the receiver, the name and then each
// argument, a number as 64 bits with its high word at the lower address, a reference as 32 bits.
// What the code would pass otherwise than the bytecode machine is refused before anything is
// emitted: a wide local as a 32-bit argument, a reference where the callee takes a number, a
// double local's bits where a routine reads a 64-bit integer, a number stored into a double or
// reference local, a callee that answers an object or takes a reference, code of another
// instruction set, a code address wider than the 32-bit immediate.
//
// Like every form, each tests the whole run before it emits anything and answers the index after
// it, or -1 with the buffer untouched.
#include <cstring>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitLong64Numbers.h"
#include "javascript/jit/m68k/JitLong64Run.h"
#include "javascript/jit/m68k/JitM68kLoopBudget.h"

namespace Vx::Js::Jit {

namespace {

struct CallRun : long64::FormRun {
    using FormRun::FormRun;

    // A number argument: an integer local or a number constant.
    bool numberArgument(int32_t opIndex, int32_t operandIndex) const noexcept {
        if (is(opIndex, JsOp::LOAD_LOCAL)) return integerLocal(at(operandIndex));
        const JsValue* c = is(opIndex, JsOp::PUSH_CONST) ? constant(at(operandIndex)) : nullptr;
        return c && c->isNumber();
    }
    // A string argument: a string local or a string constant.
    bool stringArgument(int32_t opIndex) const noexcept {
        if (is(opIndex, JsOp::LOAD_LOCAL)) return stringLocal(at(opIndex + 1));
        return is(opIndex, JsOp::PUSH_CONST) && stringConstant(at(opIndex + 1));
    }
    // How an argument goes into an argument list: 'o' an object local, 's' a string, 'n' a
    // number, 0 none.
    char boxKind(int32_t opIndex) const noexcept {
        if (is(opIndex, JsOp::LOAD_LOCAL) && objectLocal(at(opIndex + 1))) return 'o';
        if (stringArgument(opIndex)) return 's';
        if (numberArgument(opIndex, opIndex + 1)) return 'n';
        return 0;
    }
};

const SlotList noSlots;

// String constant k's reference as an immediate, marked once more as a run-time value.
void pushStringRef(JitEmitter& e, const CallRun& r, int32_t k) {
    e.moveLongImmToSpDec(r.nameRef(k));
    e.markVariable(e.mark() - 4, 4);
}

// A reference argument: an object or string local from its home, a string constant as its
// immediate.
void pushReference(JitEmitter& e, const CallRun& r, int32_t opIndex) {
    if (r.is(opIndex, JsOp::LOAD_LOCAL)) JitVm::long64PushSlotToSp(e, *r.slot(r.at(opIndex + 1)));
    else pushStringRef(e, r, r.at(opIndex + 1));
}

// A method call on an object local: the receiver's load at pc, one load or constant push per
// argument (at most `most`), the call after the source-line marker the compiler puts before it,
// then a pop or a store into an integer local (a double local would read the number as bits).
struct MethodCall {
    std::vector<int32_t> args;  // the index of each argument's op
    int32_t call = -1;
    bool stores = false;
    int32_t next = -1;  // the index after the run, -1 when the run is none of these
};

MethodCall methodCall(const CallRun& r, int32_t pc, size_t most) {
    MethodCall m;
    if (!r.is(pc, JsOp::LOAD_LOCAL) || !r.objectLocal(r.at(pc + 1))) return m;
    int32_t i = pc + 2;
    for (; r.is(i, JsOp::LOAD_LOCAL) || r.is(i, JsOp::PUSH_CONST); i += 2) {
        if (m.args.size() == most) return m;
        m.args.push_back(i);
    }
    i = r.after(i, 0);
    if (!r.is(i, JsOp::CALL_METHOD) || r.at(i + 2) != static_cast<int32_t>(m.args.size()) || !r.stringConstant(r.at(i + 1)))
        return m;
    m.call = i;
    if (r.is(i + 3, JsOp::POP)) {
        m.next = i + 4;
    } else if (r.is(i + 3, JsOp::STORE_LOCAL) && r.integerLocal(r.at(i + 4))) {
        m.stores = true;
        m.next = i + 5;
    }
    return m;
}

// The argument shapes of the fixed member calls, in the order of MemberShape: one letter per
// argument (n a number, o an object local, s a string) and whether the result is stored.
struct FixedShape {
    const char* arguments;
    bool stores;
};
constexpr FixedShape fixedShapes[] = {{"", false}, {"n", false},  {"o", false},   {"", true},   {"n", true}, {"nn", false},
                                      {"nnn", false}, {"nnnn", false}, {"nn", true}, {"s", false}, {"s", true}};

}  // namespace

const JsCompiledFunction* JitVm::directCallee(JsScope* scope, const Ref<Lang::String>& name, int32_t argc) {
    if (!scope || !name) return nullptr;
    const JsValue* found = scope->lookup(name);
    if (!found || found->kind != JsValueType::FUNCTION || !found->functionValue) return nullptr;
    const JsCompiledFunction* callee = found->functionValue->compiled.get();
    if (!callee || callee->nativeCode == 0 || callee->paramCount != argc) return nullptr;
    const int32_t mode = nativeCodeMode(*callee);
    if (mode != JitMode::INT32 && mode != JitMode::LONG64) return nullptr;
    // Every argument goes as a number: a parameter taken as a reference would read it as one.
    for (int32_t p = 0; p < argc; p++) {
        auto i = static_cast<size_t>(p);
        if ((i < callee->paramIsObject.size() && callee->paramIsObject[i]) ||
            (i < callee->paramIsString.size() && callee->paramIsString[i]))
            return nullptr;
    }
    return callee;
}

int32_t JitVm::tryEmitLong64Call(JitEmitter& e, const JsCompiledFunction& compiled, JsScope* scope, const SlotList& slots,
                                 int32_t pc) {
    CallRun r{compiled, slots};
    const int32_t name = r.at(pc + 1);
    if (!r.stringConstant(name)) return -1;
    std::vector<int32_t> args;
    int32_t i = pc + 2;
    for (;; i += 2) {
        if (r.is(i, JsOp::CALL)) {
            if (r.at(i + 1) != static_cast<int32_t>(args.size())) return -1;
            break;
        }
        if (args.size() == 3) return -1;
        if (r.is(i, JsOp::LOAD_LOCAL)) {
            // The callee takes 32 bits of a number: a wide local's 64 bits would be cut.
            if (!r.integerLocal(r.at(i + 1)) || r.slot(r.at(i + 1))->isWide) return -1;
        } else if (r.is(i, JsOp::PUSH_CONST)) {
            const JsValue* c = r.constant(r.at(i + 1));
            if (!c || !long64::in32(c->toNumber())) return -1;
        } else {
            return -1;
        }
        args.push_back(i);
    }
    const auto count = static_cast<int32_t>(args.size());
    const JsCompiledFunction* callee = directCallee(scope, r.constant(name)->stringValue, count);
    // A reference in d0 is no number; the code address must fit the immediate.
    if (!callee || callee->returnsObject || static_cast<uint64_t>(callee->nativeCode) > 0xFFFFFFFFu) return -1;
    // A callee that stops by the time limit returns by its stop exit: the caller stops there too.
    const int64_t calleeStop = stopWord(*callee);
    if (calleeStop != 0) JitM68kLoopBudget::clearStop(e, calleeStop);
    for (int32_t k = count - 1; k >= 0; k--) {
        const int32_t at = args[static_cast<size_t>(k)];
        if (r.is(at, JsOp::PUSH_CONST)) e.moveLongImmToSpDec(long64::toInt(r.constant(r.at(at + 1))->toNumber()));
        else long64PushSlotToSp(e, *r.slot(r.at(at + 1)));
    }
    long64CallHelper(e, callee->nativeCode, 4 * count);
    if (calleeStop != 0) JitM68kLoopBudget::leaveIfStopped(e, calleeStop);
    if (callee->returnsDouble) {
        long64UsesDouble = true;
    } else if (!callee->long64) {
        // A 32-bit result, widened with its sign.
        emitDtoD(e, 0, 1);
        e.asrLongMulti(31, 0);
    }
    return i + 2;
}

int32_t JitVm::tryEmitLong64KnownCallMethod(JitEmitter& e, const JsCompiledFunction& compiled, int32_t pc, int64_t dateNowId) {
    CallRun r{compiled, noSlots};
    if (dateNowId == 0 || !r.named(r.at(pc + 1), "Date") || !r.is(pc + 2, JsOp::CALL_METHOD) || !r.named(r.at(pc + 3), "now") ||
        r.at(pc + 4) != 0)
        return -1;
    long64CallHelper(e, dateNowId, 0);
    return pc + 5;
}

bool JitVm::pushLongArgFromOp(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t opIndex,
                              int32_t operandIndex) {
    CallRun r{compiled, slots};
    if (!r.numberArgument(opIndex, operandIndex)) return false;
    if (r.is(opIndex, JsOp::LOAD_LOCAL)) {
        long64LoadSlotIntoDPair(e, *r.slot(r.at(operandIndex)), 0, 1);
        e.moveLongDtoSpDec(1);
        e.moveLongDtoSpDec(0);
        return true;
    }
    const int64_t v = long64::toLong(r.constant(r.at(operandIndex))->toNumber());
    e.moveLongImmToSpDec(long64::low32(v));
    e.moveLongImmToSpDec(long64::low32(v >> 32));
    return true;
}

bool JitVm::emitGenericArgBox(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t opIndex,
                              int64_t addNumId, int64_t addStrId, int64_t addObjId) {
    CallRun r{compiled, slots};
    const char kind = r.boxKind(opIndex);
    const int64_t id = kind == 'n' ? addNumId : kind == 's' ? addStrId : kind == 'o' ? addObjId : 0;
    if (id == 0) return false;
    if (kind == 'n') pushLongArgFromOp(e, slots, compiled, opIndex, opIndex + 1);
    else pushReference(e, r, opIndex);
    e.moveLongDtoSpDec(2);
    long64CallHelper(e, id, kind == 'n' ? 12 : 8);
    return true;
}

int32_t JitVm::tryEmitLong64GenericMember(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                          MemberShape shape, int64_t helperId) {
    const FixedShape& s = fixedShapes[static_cast<size_t>(shape)];
    CallRun r{compiled, slots};
    const MethodCall m = methodCall(r, pc, 4);
    if (helperId == 0 || m.next < 0 || m.stores != s.stores || m.args.size() != std::strlen(s.arguments)) return -1;
    int32_t bytes = 8;
    for (size_t k = 0; k < m.args.size(); k++) {
        const int32_t at = m.args[k];
        const char kind = s.arguments[k];
        const bool fits = kind == 'n'   ? r.numberArgument(at, at + 1)
                          : kind == 'o' ? r.is(at, JsOp::LOAD_LOCAL) && r.objectLocal(r.at(at + 1))
                                        : r.stringArgument(at);
        if (!fits) return -1;
        bytes += kind == 'n' ? 8 : 4;
    }
    for (size_t k = m.args.size(); k-- > 0;) {
        if (s.arguments[k] == 'n') pushLongArgFromOp(e, slots, compiled, m.args[k], m.args[k] + 1);
        else pushReference(e, r, m.args[k]);
    }
    pushStringRef(e, r, r.at(m.call + 1));
    long64PushSlotToSp(e, *r.slot(r.at(pc + 1)));
    long64CallHelper(e, helperId, bytes);
    if (m.stores) long64StoreDPairIntoSlot(e, *r.slot(r.at(m.call + 4)), 0, 1);
    return m.next;
}

int32_t JitVm::tryEmitLong64GenericMemberVarargs(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled,
                                                 int32_t pc, int64_t listId, int64_t addNumId, int64_t addStrId, int64_t addObjId,
                                                 int64_t genericId, int64_t genericNumId, int64_t releaseId) {
    if (listId == 0 || addNumId == 0 || addStrId == 0 || addObjId == 0 || genericId == 0 || genericNumId == 0 || releaseId == 0)
        return -1;
    CallRun r{compiled, slots};
    const MethodCall m = methodCall(r, pc, 8);
    if (m.next < 0) return -1;
    for (int32_t at : m.args) {
        if (!r.boxKind(at)) return -1;
    }
    long64CallHelper(e, listId, 0);
    emitDtoD(e, 0, 2);
    for (int32_t at : m.args) emitGenericArgBox(e, slots, compiled, at, addNumId, addStrId, addObjId);
    e.moveLongDtoSpDec(2);
    pushStringRef(e, r, r.at(m.call + 1));
    long64PushSlotToSp(e, *r.slot(r.at(pc + 1)));
    long64CallHelper(e, m.stores ? genericNumId : genericId, 12);
    if (m.stores) {
        e.moveLongDtoSpDec(1);
        e.moveLongDtoSpDec(0);
    }
    // The list's reference is dropped once the call is over.
    e.moveLongDtoSpDec(2);
    long64CallHelper(e, releaseId, 4);
    if (m.stores) {
        e.moveLongSpIncToD(0);
        e.moveLongSpIncToD(1);
        long64StoreDPairIntoSlot(e, *r.slot(r.at(m.call + 4)), 0, 1);
    }
    return m.next;
}

}  // namespace Vx::Js::Jit
