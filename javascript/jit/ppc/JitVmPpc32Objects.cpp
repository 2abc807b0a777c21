// Object literals of one or two number properties, each made by one call of an object routine
// that creates the object and sets its properties in source order: the names' addresses in
// r3 (and r7), the values as 64-bit pairs in r5:r6 (and r9:r10), so r4 and r8 stay unused. The
// new object comes back in r3, owned by the code: it goes into an owned object local (whose
// old object is released) or is the function's result (the compiler marks the return's line
// right before it).
//
// Two values pass through a scratch area on the stack: a frame of its own below the function's,
// whose back chain stays in its first word and whose second word is the save word of the
// routine the code calls, so the values lie at 8 to 23 and the area is 32 bytes, keeping r1's
// alignment. A value is an exact number constant (a fraction would be cut to an integer) or a
// number local: a reference is no number.
#include <vector>

#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitPpc32Fold.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

namespace {

constexpr int32_t scratchBytes = 32;
constexpr int32_t scratchValues = 8;

}  // namespace

int32_t JitVmPpc32::tryEmitNewObjectMultiProp(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn,
                                              int32_t pc, int64_t newObject1Addr, int64_t newObject2Addr, int64_t releaseAddr,
                                              int32_t frameSize, const JitPpc32LoopBudget* budget) {
    JitPpc32Fold r{fn, slots};
    struct Entry {
        const Lang::String* name;
        int32_t op;
        int32_t operand;
    };
    std::vector<Entry> entries;
    int32_t e = pc + 1;
    while (r.has(e) && !r.is(e, JsOp::STORE_LOCAL) && r.callAt(e, JsOp::RETURN) < 0) {
        const int32_t v = r.at(e);
        const int32_t x = r.at(e + 1);
        const bool value = (r.is(e, JsOp::PUSH_CONST) && r.isIntegral(x)) || (r.is(e, JsOp::LOAD_LOCAL) && r.numberSlot(x));
        if (!r.has(e + 1) || !value) return -1;
        e += 2;
        if (!r.is(e, JsOp::INIT_PROP) || !r.isStringConst(r.at(e + 1))) return -1;
        entries.push_back({r.constant(r.at(e + 1)).stringValue.get(), v, x});
        e += 2;
        if (entries.size() > 2) return -1;
    }
    const bool stored = r.is(e, JsOp::STORE_LOCAL);
    if (!r.has(e) || (stored && !(r.slot(r.at(e + 1)) && r.slot(r.at(e + 1))->isLocalObject))) return -1;
    if (!stored) e = r.callAt(e, JsOp::RETURN);
    if (entries.empty() || (entries.size() == 1 ? newObject1Addr : newObject2Addr) == 0) return -1;

    if (entries.size() == 1) {
        loadValueSourceIntoTos(em, slots, fn, entries[0].op, entries[0].operand);
        em.mr(6, TOS_LO_REG);
        em.mr(5, TOS_HI_REG);
        loadStringAddress(em, 3, entries[0].name);
        em.callIndirect(newObject1Addr);
    } else {
        em.stwu(1, -scratchBytes, 1);
        for (int32_t i = 0; i < 2; i++) {
            loadValueSourceIntoTos(em, slots, fn, entries[static_cast<size_t>(i)].op, entries[static_cast<size_t>(i)].operand);
            em.stw(TOS_HI_REG, scratchValues + 8 * i, 1);
            em.stw(TOS_LO_REG, scratchValues + 8 * i + 4, 1);
        }
        loadStringAddress(em, 3, entries[0].name);
        em.lwz(5, scratchValues, 1);
        em.lwz(6, scratchValues + 4, 1);
        loadStringAddress(em, 7, entries[1].name);
        em.lwz(9, scratchValues + 8, 1);
        em.lwz(10, scratchValues + 12, 1);
        em.callIndirect(newObject2Addr);
        em.addi(1, 1, scratchBytes);
    }
    if (stored) {
        storeLocalObjectOwning(em, *r.slot(r.at(e + 1)), releaseAddr);
        return e + 2;
    }
    emitExitArc(em, slots, releaseAddr);
    emitEpilogue(em, frameSize, budget);
    return -e - 3;
}

}  // namespace Vx::Js::Jit
