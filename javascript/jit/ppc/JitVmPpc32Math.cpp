// Calls of the global Math. The back end computes with integers only, so a function of a
// double is translated only where its value is the function's result at once: `return
// Math.random()` and `return Math.f(x)` for sqrt, sin, cos, tan, asin, acos and atan call the
// double routines (the 32-bit argument in r3 becomes a double in f1 through the int-to-double
// routine, and each routine takes and answers f1), and the function is marked as answering a
// double, which stays in f1 through the exit. That exit may make no calls (no local owns a
// reference), and the bytecode machine enters code that answers a double with at most three
// arguments, so a function with more is no such form.
//
// floor, ceil and round of an integer are the integer itself; abs negates the 64-bit pair when
// its high word is negative; max and min of two locals in registers keep the first and replace
// it by the second when the compare says so. TOS holds every one-word number sign-extended, so
// these answers are sign-extended too. The engine's Math has no trunc (the machine fails the
// call), and a constant argument must be an integer (Math.ceil(2.5) is 3, not 2): neither is a
// form.
#include <string_view>

#include "javascript/jit/JitNative.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitPpc32Fold.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

namespace {

struct DoubleFunction {
    std::string_view name;
    int64_t (*address)() noexcept;
};

constexpr DoubleFunction doubleFunctions[] = {
    {"sqrt", &JitNative::jitDoubleSqrtAddr}, {"sin", &JitNative::jitDoubleSinAddr},   {"cos", &JitNative::jitDoubleCosAddr},
    {"tan", &JitNative::jitDoubleTanAddr},   {"asin", &JitNative::jitDoubleAsinAddr}, {"acos", &JitNative::jitDoubleAcosAddr},
    {"atan", &JitNative::jitDoubleAtanAddr},
};

const DoubleFunction* doubleFunction(const JitPpc32Fold& r, int32_t k) {
    for (const DoubleFunction& f : doubleFunctions) {
        if (r.isStringConstText(k, f.name)) return &f;
    }
    return nullptr;
}

// The bytecode machine's entries into code that answers a double take at most this many
// arguments (it answers 0 for more).
constexpr int32_t maxDoubleParams = 3;

}  // namespace

int32_t JitVmPpc32::tryEmitMathFpuDirectReturn(JitEmitterPpc32& em, const JsCompiledFunction& fn, int32_t pc,
                                               const SlotList& slots, int64_t intToDoubleAddr, int64_t releaseAddr,
                                               int32_t frameSize, bool& doubleResult, const JitPpc32LoopBudget* budget) {
    JitPpc32Fold r{fn, slots};
    if (intToDoubleAddr == 0 || fn.paramCount > maxDoubleParams || !r.has(pc + 5)) return -1;
    for (const SlotInfo& s : slots) {
        if (s.ownsReference()) return -1;
    }
    auto exit = [&]() {
        emitExitArc(em, slots, releaseAddr);
        emitEpilogue(em, frameSize, budget);
        doubleResult = true;
    };
    if (r.is(pc + 2, JsOp::CALL_METHOD) && r.at(pc + 4) == 0 && r.is(pc + 5, JsOp::RETURN)) {
        const int64_t random = JitNative::jitMathRandomAddr();
        if (!r.isStringConstText(r.at(pc + 3), "random") || random == 0) return -1;
        em.callIndirect(random);
        exit();
        return pc + 6;
    }
    if (!r.isSource(pc + 2) || !r.is(pc + 4, JsOp::CALL_METHOD) || r.at(pc + 6) != 1 || !r.is(pc + 7, JsOp::RETURN)) return -1;
    const DoubleFunction* f = doubleFunction(r, r.at(pc + 5));
    const int64_t helper = f ? f->address() : 0;
    if (helper == 0) return -1;
    const int32_t x = r.at(pc + 3);
    if (r.is(pc + 2, JsOp::LOAD_LOCAL)) {
        if (!r.numberSlot(x) || r.slot(x)->isWide) return -1;
        const SlotInfo& s = *r.slot(x);
        if (s.isSpilled || s.reg != TOS_HI_REG) loadSlotWord(em, s, TOS_HI_REG);
    } else {
        if (!r.isIntegral(x)) return -1;
        const int32_t v = r.value(x);
        if (v >= -32768 && v <= 32767) em.li(TOS_HI_REG, v);
        else em.li32(TOS_HI_REG, v);
    }
    em.callIndirect(intToDoubleAddr);
    em.callIndirect(helper);
    exit();
    return pc + 8;
}

int32_t JitVmPpc32::tryEmitMathCall(JitEmitterPpc32& em, const JsCompiledFunction& fn, int32_t pc, const SlotList& slots) {
    JitPpc32Fold r{fn, slots};
    if (!r.has(pc + 4)) return -1;
    if (r.is(pc + 4, JsOp::CALL_METHOD) && r.at(pc + 6) == 1) {
        const int32_t k = r.at(pc + 5);
        const bool abs = r.isStringConstText(k, "abs");
        if (!abs && !r.isStringConstText(k, "floor") && !r.isStringConstText(k, "ceil") && !r.isStringConstText(k, "round"))
            return -1;
        const int32_t x = r.at(pc + 3);
        if (r.is(pc + 2, JsOp::LOAD_LOCAL) && r.numberSlot(x)) loadSlotIntoTos(em, *r.slot(x));
        else if (r.is(pc + 2, JsOp::PUSH_CONST) && r.isIntegral(x)) loadLongImm(em, TOS_HI_REG, TOS_LO_REG, r.value(x));
        else return -1;
        if (abs) {
            // Past the negation when the high word is not negative.
            em.cmpwi(TOS_HI_REG, 0);
            em.bge(em.mark() + 12);
            em.subfic(TOS_LO_REG, TOS_LO_REG, 0);
            em.subfze(TOS_HI_REG, TOS_HI_REG);
        }
        return pc + 7;
    }
    if (r.is(pc + 6, JsOp::CALL_METHOD) && r.at(pc + 8) == 2) {
        const int32_t k = r.at(pc + 7);
        const bool max = r.isStringConstText(k, "max");
        if (!max && !r.isStringConstText(k, "min")) return -1;
        if (!r.is(pc + 2, JsOp::LOAD_LOCAL) || !r.is(pc + 4, JsOp::LOAD_LOCAL) || !r.narrowRegister(r.at(pc + 3)) ||
            !r.narrowRegister(r.at(pc + 5)))
            return -1;
        const int32_t a = r.slot(r.at(pc + 3))->reg;
        const int32_t b = r.slot(r.at(pc + 5))->reg;
        em.mr(TOS_LO_REG, a);
        em.srawi(TOS_HI_REG, TOS_LO_REG, 31);
        em.cmpw(TOS_LO_REG, b);
        // Past the second load when the first is the answer.
        if (max) em.bge(em.mark() + 12);
        else em.ble(em.mark() + 12);
        em.mr(TOS_LO_REG, b);
        em.srawi(TOS_HI_REG, TOS_LO_REG, 31);
        return pc + 9;
    }
    return -1;
}

}  // namespace Vx::Js::Jit
