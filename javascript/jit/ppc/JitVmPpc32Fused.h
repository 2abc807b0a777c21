// Vx::Js::Jit::JitPpc32Fused: the fused forms of the PowerPC translation that begin with the load
// of a local: 32-bit arithmetic and bitwise operations of two plain number locals or a local and a
// constant, the array forms (push, element read and write, pop, length) through the helper
// routines, named property stores, and member calls with up to three arguments whose result is
// dropped or, for the methods that always answer an integer, stored into a local.
//
// Each form checks its whole run of instructions (line markers inside it are part of the run)
// before it emits a word, and answers the index after the run; a form that does not apply emits
// nothing. The translation tries them in a fixed order, so the first one that fits takes an
// overlapping shape ("pop" with its result dropped is a member call, not the array pop).
//
// The forms only take what they can answer as the bytecode machine does. Numbers are the mode's
// 64-bit integers, so constants must be whole numbers where they would be truncated; the array
// forms take only locals that never hold anything but arrays the function made, whose elements
// the function only ever fills with numbers when it reads them back; property stores take only
// plain objects the function made; a stored member-call result is taken only from arrays and the
// methods that answer an integer there (push, unshift, indexOf, lastIndexOf).
#pragma once

#include <cstdint>
#include <vector>

#include "javascript/jit/SlotInfo.h"
#include "javascript/jit/ppc/JitPpc32Fold.h"

namespace Vx::Js::Jit {

class JitEmitterPpc32;

class JitPpc32Fused {
public:
    // Reads what the function does with its owned objects once, for all the forms.
    JitPpc32Fused(JitEmitterPpc32& em, const SlotList& slots, const JsCompiledFunction& fn);

    // The form that begins with the local load at pc: its code emitted and the index after it,
    // or -1 with nothing emitted.
    int32_t tryEmit(int32_t pc);

private:
    // A value source: a pushed constant (op 1) or local (op 2).
    struct Source {
        int32_t op;
        int32_t operand;
    };
    // What kind of argument a one-argument form passes.
    enum class Arg { none, number, reference, stringConstant };

    int32_t memberCall0Dropped(int32_t pc);
    int32_t arrayPush(int32_t pc);
    int32_t arrayRead(int32_t pc);
    int32_t arithmetic(int32_t pc);
    int32_t bitwise(int32_t pc);
    int32_t arrayPop(int32_t pc);
    int32_t lengthRead(int32_t pc);
    int32_t propertyStore(int32_t pc);
    int32_t arrayWrite(int32_t pc);
    int32_t memberCall0Stored(int32_t pc);
    int32_t memberCall1Stored(int32_t pc);
    int32_t memberCall1Dropped(int32_t pc);
    int32_t memberCallNumbersDropped(int32_t pc, int32_t count);

    // The index of the instruction that follows the one at i of the given width.
    int32_t after(int32_t i, int32_t width) const { return c_.skipLine(i + width); }
    bool isSource(int32_t i) const { return c_.isSource(i); }
    Source source(int32_t i) const { return {c_.at(i), c_.at(i + 1)}; }
    bool validSlot(int32_t s) const { return c_.slot(s) != nullptr; }
    const SlotInfo& slot(int32_t s) const { return *c_.slot(s); }
    // A number local of one word.
    bool plainNumberSlot(int32_t s) const { return c_.numberSlot(s) && !slot(s).isWide; }
    // A number the form passes exactly: a local that holds no reference, or a whole constant
    // within 32 bits.
    bool exactNumber(Source v) const;
    bool referenceSource(Source v) const;
    bool arraySlot(int32_t s) const;
    bool numberArraySlot(int32_t s) const;
    bool plainObjectSlot(int32_t s) const;
    bool ownedObjectSlot(int32_t s) const { return validSlot(s) && slot(s).isLocalObject; }
    // How the property store, the dropped call and the stored call pass source v, or none.
    enum class Use { store, dropped, stored };
    Arg argKind(Source v, Use use) const;

    // A method call of `count` arguments by a name constant at `at`.
    bool methodCall(int32_t at, int32_t count) const;
    // The helper of a one-argument form for a number, a string or an object argument.
    int64_t byKind(Source v, Arg kind, int64_t number, int64_t string, int64_t object) const;

    void receiver(int32_t s);
    void name(int32_t k);
    void numberArgument(Source v);
    void oneArgument(Source v, Arg kind);
    // The receiver into r3 and the call.
    void callOn(int32_t s, int64_t helper);
    // The argument, the member name, the receiver and the call.
    void callWithOne(int32_t o, int32_t k, Source v, Arg kind, int64_t helper);

    JitEmitterPpc32& em_;
    const SlotList& slots_;
    const JsCompiledFunction& fn_;
    JitPpc32Fold c_;
    // Per slot: stored from a new array, stored from anything else, and given a reference by a
    // one-argument member call; read by name (op 160).
    std::vector<bool> madeArray_;
    std::vector<bool> madeOther_;
    std::vector<bool> referenceInto_;
    std::vector<bool> readByName_;
};

}  // namespace Vx::Js::Jit
