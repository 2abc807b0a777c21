// Vx::Js::Jit::long64::FormRun: the reads the 64-bit value translation's forms make of one
// function while they match a run of its code: ops, constants and slots (with the kinds of
// locals), each answering "no" (INT32_MIN, null, false) past the end of its list, so a pattern
// test never reads beyond the code.
//
// The bytecode compiler puts source-line markers before ops that can fail or call, so they
// often stand between the ops of a run (between a call's last argument and the call, say).
// They emit nothing in translated code; `after` steps over them.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/SlotInfo.h"
#include "javascript/jit/m68k/JitLong64Numbers.h"

namespace Vx::Js::Jit::long64 {

struct FormRun {
    const JsCompiledFunction& f;
    const SlotList& slots;

    FormRun(const JsCompiledFunction& function, const SlotList& slotList) noexcept : f(function), slots(slotList) {}

    int32_t size() const noexcept { return static_cast<int32_t>(f.code.size()); }
    int32_t at(int32_t i) const noexcept { return i >= 0 && i < size() ? f.code[static_cast<size_t>(i)] : INT32_MIN; }
    bool is(int32_t i, JsOp o) const noexcept { return at(i) == opNumber(o); }
    // The index of the op that follows the op at i of `width` integers, past line markers.
    int32_t after(int32_t i, int32_t width) const noexcept {
        int32_t next = i + width;
        while (is(next, JsOp::LINE)) next += 2;
        return next;
    }
    const JsValue* constant(int32_t k) const noexcept {
        return k >= 0 && static_cast<size_t>(k) < f.constants.size() ? &f.constants[static_cast<size_t>(k)] : nullptr;
    }
    bool stringConstant(int32_t k) const noexcept {
        const JsValue* c = constant(k);
        return c && c->isString() && c->stringValue;
    }
    // The reference of string constant k as the code's immediate holds it.
    int32_t nameRef(int32_t k) const noexcept { return low32(JitNative::rawRef(constant(k)->stringValue.get())); }
    // A string constant whose text is `text`.
    bool named(int32_t k, const char* text) const {
        return stringConstant(k) && constant(k)->stringValue->equals(Lang::String::fromUtf8(text).get());
    }
    const SlotInfo* slot(int32_t s) const noexcept {
        return s >= 0 && static_cast<size_t>(s) < slots.size() ? &slots[static_cast<size_t>(s)] : nullptr;
    }
    // What a local holds as the forms take it: an object, a string (and no object), or an integer
    // (a wide one too, but not a double's bits).
    bool objectLocal(int32_t s) const noexcept {
        const SlotInfo* info = slot(s);
        return info && info->isObjectSlot();
    }
    bool stringLocal(int32_t s) const noexcept {
        const SlotInfo* info = slot(s);
        return info && info->isStringSlot() && !info->isObjectSlot();
    }
    bool integerLocal(int32_t s) const noexcept {
        const SlotInfo* info = slot(s);
        return info && !info->isObjectSlot() && !info->isStringSlot() && !info->isDouble;
    }
};

}  // namespace Vx::Js::Jit::long64
