// Calls of global functions straight into their translated code. The callee is the function
// the name denotes in the scope the JIT was given, looked up while translating (a name bound
// again later does not change the call); its code must be this back end's, with as many
// parameters as the call passes (at most six, each one word in r3 to r8). The call passes what
// the callee's code takes and gives back what TOS can hold: each argument is of the kind the
// callee's parameter is (a number local or an exact number constant for a number, a local of
// that kind for an object or a string), and the callee answers a 64-bit integer in r3:r4 (a
// double in f1 or a new object in r3 is nothing the caller could go on with). Wide locals are
// two words and pass as none.
//
// A function calling itself is no call of translated code: its own code is recorded (with the
// JIT's record of which translation made each code) only once its translation is complete.
#include <vector>

#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitPpc32Fold.h"
#include "javascript/jit/ppc/JitPpc32LoopBudget.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

namespace {

bool flag(const std::vector<bool>& flags, int32_t i) { return static_cast<size_t>(i) < flags.size() && flags[static_cast<size_t>(i)]; }

}  // namespace

int32_t JitVmPpc32::tryEmitCall(JitEmitterPpc32& em, const JsCompiledFunction& fn, JsScope* scope, const SlotList& slots,
                                int32_t pc) {
    JitPpc32Fold r{fn, slots};
    const int32_t name = r.at(pc + 1);
    if (!r.isStringConst(name) || !scope) return -1;
    struct Argument {
        bool local;
        int32_t operand;
    };
    std::vector<Argument> arguments;
    int32_t i = pc + 2;
    for (;;) {
        if (!r.has(i + 1)) return -1;
        const int32_t x = r.at(i + 1);
        if (r.is(i, JsOp::LOAD_LOCAL) && r.slot(x)) {
            arguments.push_back({true, x});
        } else if (r.is(i, JsOp::PUSH_CONST) && r.isIntegral(x)) {
            arguments.push_back({false, x});
        } else if (r.is(i, JsOp::CALL) && x == static_cast<int32_t>(arguments.size())) {
            i += 2;
            break;
        } else {
            return -1;
        }
        i += 2;
    }
    const auto count = static_cast<int32_t>(arguments.size());
    if (count > MAX_PARAMS) return -1;

    const JsValue* found = scope->lookup(r.constant(name).stringValue);
    if (!found || !found->isFunction() || found->kind != JsValueType::FUNCTION || !found->functionValue) return -1;
    const JsCompiledFunction* callee = found->functionValue->compiled.get();
    if (!callee || callee->nativeCode == 0 || callee->paramCount != count) return -1;
    if (JitVm::nativeCodeMode(*callee) != JitMode::PPC32) return -1;
    if (callee->returnsDouble || callee->returnsObject || !callee->long64) return -1;
    for (int32_t j = 0; j < count; j++) {
        const Argument& a = arguments[static_cast<size_t>(j)];
        const SlotInfo* s = a.local ? r.slot(a.operand) : nullptr;
        const bool object = s && s->isObjectSlot();
        const bool string = s && s->isStringSlot();
        if ((s && s->isWide) || object != flag(callee->paramIsObject, j) || string != flag(callee->paramIsString, j)) return -1;
    }

    // A callee that stops by the time limit returns by its stop exit: the caller stops there too.
    const int64_t calleeStop = JitVm::stopWord(*callee);
    if (calleeStop != 0) JitPpc32LoopBudget::clearStop(em, calleeStop);
    for (int32_t j = 0; j < count; j++) {
        const Argument& a = arguments[static_cast<size_t>(j)];
        const int32_t reg = TOS_HI_REG + j;
        if (a.local) {
            const SlotInfo& s = *r.slot(a.operand);
            if (s.isSpilled || s.reg != reg) loadSlotWord(em, s, reg);
        } else {
            const int32_t v = r.value(a.operand);
            if (v >= -32768 && v <= 32767) em.li(reg, v);
            else em.li32(reg, v);
        }
    }
    em.callIndirect(callee->nativeCode);
    if (calleeStop != 0) JitPpc32LoopBudget::leaveIfStopped(em, calleeStop);
    return i;
}

}  // namespace Vx::Js::Jit
