// Vx::Js::Jit::JitPpc32Fold: what the PowerPC folds read of a run of code while they match it:
// the code and constants (JitPpc32Code) and the slots, each read answering "no" outside its
// list, so a pattern test never reads past the code.
//
// The kinds a fold asks of its operands: a string source is a string local or a string
// constant; a number source a local that holds neither a string nor an object (a reference is
// no number) or a number constant within 32 bits; an exact constant one that the integer code
// takes without rounding.
#pragma once

#include <cstdint>

#include "javascript/jit/SlotInfo.h"
#include "javascript/jit/ppc/JitPpc32Code.h"

namespace Vx::Js::Jit {

struct JitPpc32Fold : JitPpc32Code {
    const SlotList& slots;

    JitPpc32Fold(const JsCompiledFunction& function, const SlotList& slotList) noexcept
        : JitPpc32Code{function}, slots(slotList) {}

    bool is(int32_t i, JsOp o) const noexcept { return at(i) == op(o); }
    // The value source ops: 1 (constant) and 2 (local).
    bool isSource(int32_t i) const noexcept { return is(i, JsOp::PUSH_CONST) || is(i, JsOp::LOAD_LOCAL); }
    const SlotInfo* slot(int32_t s) const noexcept {
        return s >= 0 && static_cast<size_t>(s) < slots.size() ? &slots[static_cast<size_t>(s)] : nullptr;
    }
    bool numberSlot(int32_t s) const noexcept {
        const SlotInfo* x = slot(s);
        return x && !x->isStringSlot() && !x->isObjectSlot();
    }
    // A number local in one register: neither wide nor spilled.
    bool narrowRegister(int32_t s) const noexcept {
        const SlotInfo* x = slot(s);
        return numberSlot(s) && !x->isWide && !x->isSpilled;
    }
    // The value source at i.
    bool stringSource(int32_t i) const noexcept {
        if (is(i, JsOp::LOAD_LOCAL)) {
            const SlotInfo* x = slot(at(i + 1));
            return x && x->isStringSlot();
        }
        return is(i, JsOp::PUSH_CONST) && isStringConst(at(i + 1));
    }
    bool numberSource(int32_t i) const noexcept {
        if (is(i, JsOp::LOAD_LOCAL)) return numberSlot(at(i + 1));
        return is(i, JsOp::PUSH_CONST) && isNumberConst(at(i + 1)) && within32(at(i + 1));
    }
    // The compiler puts a line mark right before a call or a return whose statement has not
    // marked its line yet: the call (or return) of a run is at i or after such a mark. Its
    // index, or -1.
    int32_t callAt(int32_t i, JsOp call) const noexcept {
        int32_t at = skipLine(i);
        return is(at, call) ? at : -1;
    }
};

}  // namespace Vx::Js::Jit
