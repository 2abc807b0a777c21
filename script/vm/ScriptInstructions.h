// Vx::Script::ScriptInstructions: what every instruction but the jumps and returns does.
//
// The interpreter and the op executor both run `perform`, so an instruction means the same
// wherever it runs; they differ only in how a nested script call is made (the `Calls` policy:
// the interpreter calls itself, the op executor goes through the runtime's execMethod). Every
// index an instruction takes from its operands or its operands' values is checked, so code
// from anywhere fails with an exception instead of reading outside memory.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "foundation/lang/String.h"
#include "script/program/ScriptInstance.h"
#include "script/program/ScriptList.h"
#include "script/program/ScriptMap.h"
#include "script/program/ScriptOp.h"
#include "script/program/WrappedObject.h"
#include "script/vm/ScriptFrame.h"
#include "script/vm/ScriptRuntime.h"

namespace Vx::Script {

// Static functions only; the state is in the frame passed in. Binary operations find their right
// operand on top of the stack and leave one result in place of both. fail, failIndex and
// unknownOpcode never return, so code after a check may rely on its having passed.
class ScriptInstructions : public Lang::Object {
    VX_OBJECT(ScriptInstructions, "Vx.Script.ScriptInstructions", Lang::Object)
public:
    [[noreturn]] static void fail(const char* message);
    [[noreturn]] static void failIndex(const char* prefix, int64_t index);
    [[noreturn]] static void unknownOpcode(int32_t op);

    // Moves the value out before shrinking the stack, so the caller owns it and later pushes
    // cannot overwrite it.
    static ScriptValue pop(ScriptValueStack& stack) {
        if (stack.empty()) [[unlikely]]
            fail("script: VM stack underflow");
        ScriptValue value = std::move(stack.back());
        stack.pop_back();
        return value;
    }
    // Checks the depth without removing anything, for instructions that read operands in place. A
    // negative count fails too, as counts can come straight from a code word.
    static void need(const ScriptValueStack& stack, int32_t n) {
        if (n < 0 || stack.size() < static_cast<size_t>(n)) [[unlikely]]
            fail("script: VM stack underflow");
    }
    static bool refEquals(const ScriptValue& a, const ScriptValue& b) noexcept;
    // Returns a reference into the list, valid only until the list is resized. With 4 entries, 0
    // to 3 pass.
    template <class T>
    static const T& at(const std::vector<T>& list, int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= list.size()) [[unlikely]]
            failIndex("Index out of bounds: ", index);
        return list[static_cast<size_t>(index)];
    }
    // Same check and message as at, but over the frame's raw pointer and count, and with a
    // writable result.
    static ScriptValue& local(ScriptFrame& f, int32_t slot) {
        if (slot < 0 || static_cast<size_t>(slot) >= f.localCount) [[unlikely]]
            failIndex("Index out of bounds: ", slot);
        return f.locals[static_cast<size_t>(slot)];
    }
    // The two texts one after the other, exactly as String::concat joins them; ASCII texts
    // are joined into a block whose length in units is known, so it is not decoded again.
    static Ref<Lang::String> join(const Lang::String& x, const Lang::String& y);
    // The decimal text of an Int, as Int::toString gives it.
    static Ref<Lang::String> intText(int32_t value);
    // Carries out op (not a jump or return) on the frame.
    template <class Calls>
    static void perform(ScriptFrame& f, int32_t op, int32_t a, int32_t b, int32_t c, Calls& calls);

private:
    // The helpers from here to convert take over groups of opcodes from perform. They end in a
    // branch for whatever op is left, as listOp does with LIST_CLEAR and convert with
    // DOUBLE_TO_LONG, so an opcode added to a group in perform needs its own branch in the helper,
    // or it would run as that last one.
    static void intArith(ScriptValueStack& stack, int32_t op);
    static void longArith(ScriptValueStack& stack, int32_t op);
    static void compare(ScriptValueStack& stack, int32_t op);
    static void stringOp(ScriptValueStack& stack, int32_t op);
    static void listOp(ScriptValueStack& stack, ScriptHeap& heap, int32_t op);
    static void mapOp(ScriptValueStack& stack, ScriptHeap& heap, int32_t op);
    static void convert(ScriptValueStack& stack, int32_t op);
    // Takes the whole frame, unlike the other helpers, because it looks up the wrapper through the
    // runtime.
    static void hostCall(ScriptFrame& f, int32_t op, int32_t wrapperIndex, int32_t methodIndex, int32_t n);
};

// The opcode decides what the operands mean: a may be a number, a slot or an index, b is a method
// index, and c an argument count. An opcode with fewer operands ignores the rest, for which
// runViaOps passes 0. Calls must offer script, taking the method, a receiver that may be null, a
// pointer to the arguments and their count.
template <class Calls>
inline void ScriptInstructions::perform(ScriptFrame& f, int32_t op, int32_t a, int32_t b, int32_t c, Calls& calls) {
    auto& stack = f.stack;
    switch (op) {
    case ScriptOp::PUSH_INT: stack.push_back(ScriptValue::ofInt(a)); return;
    case ScriptOp::PUSH_CONST: stack.push_back(at(f.constants, a)); return;
    case ScriptOp::PUSH_TRUE: stack.push_back(ScriptValue::ofBool(true)); return;
    case ScriptOp::PUSH_FALSE: stack.push_back(ScriptValue::ofBool(false)); return;
    case ScriptOp::PUSH_NULL: stack.push_back(ScriptValue::nullValue()); return;
    case ScriptOp::LOAD_LOCAL: stack.push_back(local(f, a)); return;
    case ScriptOp::STORE_LOCAL: {
        // Popped before the slot is checked, so a bad slot fails with the value already off the
        // stack.
        ScriptValue v = pop(stack);
        local(f, a) = std::move(v);
        return;
    }
    case ScriptOp::POP: pop(stack); return;
    case ScriptOp::ADD_INT:
    case ScriptOp::SUB_INT:
    case ScriptOp::MUL_INT: {
        // One depth check covers both operands, so the code below can use back directly and write
        // the result over x.
        need(stack, 2);
        uint32_t y = static_cast<uint32_t>(stack.back().intValue());
        stack.pop_back();
        uint32_t x = static_cast<uint32_t>(stack.back().intValue());
        // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 + 1 gives
        // -2147483648.
        uint32_t r = op == ScriptOp::ADD_INT ? x + y : op == ScriptOp::SUB_INT ? x - y : x * y;
        stack.back() = ScriptValue::ofInt(static_cast<int32_t>(r));
        return;
    }
    case ScriptOp::DIV_INT:
    case ScriptOp::MOD_INT:
    case ScriptOp::NEG_INT: intArith(stack, op); return;
    case ScriptOp::ADD_LONG:
    case ScriptOp::SUB_LONG:
    case ScriptOp::MUL_LONG:
    case ScriptOp::DIV_LONG:
    case ScriptOp::MOD_LONG:
    case ScriptOp::NEG_LONG: longArith(stack, op); return;
    case ScriptOp::ADD_DOUBLE:
    case ScriptOp::SUB_DOUBLE:
    case ScriptOp::MUL_DOUBLE:
    case ScriptOp::DIV_DOUBLE: {
        double y = pop(stack).doubleValue();
        double x = pop(stack).doubleValue();
        // A zero divisor is not tested, unlike for Int and Long: 1.0 / 0.0 gives infinity and 0.0
        // / 0.0 gives NaN.
        double r = op == ScriptOp::ADD_DOUBLE   ? x + y
                   : op == ScriptOp::SUB_DOUBLE ? x - y
                   : op == ScriptOp::MUL_DOUBLE ? x * y
                                                : x / y;
        stack.push_back(ScriptValue::ofDouble(r));
        return;
    }
    case ScriptOp::NEG_DOUBLE: stack.push_back(ScriptValue::ofDouble(0.0 - pop(stack).doubleValue())); return;
    case ScriptOp::CONCAT: {
        // The right text was pushed last: pushing ab, then c, gives abc.
        ScriptValue y = pop(stack);
        ScriptValue x = pop(stack);
        stack.push_back(ScriptValue::ofString(join(*x.asString(), *y.asString())));
        return;
    }
    case ScriptOp::LT_INT:
    case ScriptOp::LE_INT:
    case ScriptOp::GT_INT:
    case ScriptOp::GE_INT:
    case ScriptOp::EQ_INT:
    case ScriptOp::NE_INT: {
        // Pushing 3, then 5, makes x 3 and y 5, so LT_INT gives true, written over x.
        need(stack, 2);
        int32_t y = stack.back().intValue();
        stack.pop_back();
        int32_t x = stack.back().intValue();
        bool r = op == ScriptOp::LT_INT   ? x < y
                 : op == ScriptOp::LE_INT ? x <= y
                 : op == ScriptOp::GT_INT ? x > y
                 : op == ScriptOp::GE_INT ? x >= y
                 : op == ScriptOp::EQ_INT ? x == y
                                          : x != y;
        stack.back() = ScriptValue::ofBool(r);
        return;
    }
    case ScriptOp::LT_LONG:
    case ScriptOp::LE_LONG:
    case ScriptOp::GT_LONG:
    case ScriptOp::GE_LONG:
    case ScriptOp::EQ_LONG:
    case ScriptOp::NE_LONG:
    case ScriptOp::LT_DOUBLE:
    case ScriptOp::LE_DOUBLE:
    case ScriptOp::GT_DOUBLE:
    case ScriptOp::GE_DOUBLE:
    case ScriptOp::EQ_DOUBLE:
    case ScriptOp::NE_DOUBLE:
    case ScriptOp::EQ_STRING:
    case ScriptOp::NE_STRING:
    case ScriptOp::EQ_BOOL:
    case ScriptOp::NE_BOOL:
    case ScriptOp::EQ_REF:
    case ScriptOp::NE_REF: compare(stack, op); return;
    case ScriptOp::NOT: stack.push_back(ScriptValue::ofBool(!pop(stack).boolValue())); return;
    case ScriptOp::NEW: {
        const ScriptClassInfo& cls = *at(f.program.classes, a);
        need(stack, c);
        // With three values and c = 2, base is 1, and entries 1 and 2 are the initializer's
        // arguments.
        size_t base = stack.size() - static_cast<size_t>(c);
        auto instance = ScriptInstance::create(&f.runtime.heap(), cls.name, a, static_cast<int32_t>(cls.fieldNames.size()));
        // The arguments stay on the stack while the initializer reads them through the pointer,
        // and are removed afterwards. Its result is ignored, and where no initializer runs the
        // arguments are simply dropped.
        if (cls.initMethod && !cls.isHost) calls.script(*cls.initMethod, instance.get(), stack.data() + base, c);
        stack.resize(base);
        stack.push_back(ScriptValue::ofInstance(std::move(instance)));
        return;
    }
    case ScriptOp::LOAD_FIELD: {
        ScriptValue r = pop(stack);
        ScriptInstance* instance = r.instanceValue();
        if (!instance) fail("script: null receiver reading field");
        stack.push_back(instance->getSlot(a));
        return;
    }
    case ScriptOp::STORE_FIELD: {
        ScriptValue v = pop(stack);
        ScriptValue r = pop(stack);
        ScriptInstance* instance = r.instanceValue();
        if (!instance) fail("script: null receiver writing field");
        instance->setSlot(a, std::move(v));
        return;
    }
    // The frame holds a plain pointer, null when there is no receiver; the pushed value gets a Ref
    // of its own, so it can outlive the frame.
    case ScriptOp::LOAD_THIS:
        if (!f.receiver) fail("script: 'this' in static context");
        stack.push_back(ScriptValue::ofInstance(Ref<ScriptInstance>(f.receiver)));
        return;
    case ScriptOp::CALL_METHOD:
    case ScriptOp::CALL_STATIC: {
        const ScriptClassInfo& cls = *at(f.program.classes, a);
        // The method is chosen by the two operands alone; the receiver's own class is not looked
        // at.
        ScriptMethodInfo& method = *at(cls.methods, b);
        bool withReceiver = op == ScriptOp::CALL_METHOD;
        need(stack, c + (withReceiver ? 1 : 0));
        // The receiver lies just below the arguments: with four values and c = 2, base is 2 and
        // the receiver is entry 1.
        size_t base = stack.size() - static_cast<size_t>(c);
        Ref<ScriptInstance> receiver;
        if (withReceiver) {
            receiver = Ref<ScriptInstance>(stack[base - 1].instanceValue());
            if (!receiver) {
                stack.resize(base - 1);
                fail("script: null receiver calling method");
            }
        }
        // Host classes are reached through CALL_HOST_STATIC and CALL_HOST_METHOD instead.
        if (cls.isHost) fail("script: host class called as a script class");
        ScriptValue result = calls.script(method, receiver.get(), stack.data() + base, c);
        // Cut only now, since the callee was given a pointer to the arguments on this stack. The
        // receiver goes with them, so the call leaves just its result, or nothing for a void
        // method.
        stack.resize(withReceiver ? base - 1 : base);
        if (!method.returnType->isVoid()) stack.push_back(std::move(result));
        return;
    }
    case ScriptOp::CALL_HOST_STATIC:
    // Here a is the wrapper index, b the method index and c the argument count.
    case ScriptOp::CALL_HOST_METHOD: hostCall(f, op, a, b, c); return;
    case ScriptOp::NEW_LIST:
    case ScriptOp::LIST_ADD:
    case ScriptOp::LIST_GET:
    case ScriptOp::LIST_SET:
    case ScriptOp::LIST_SIZE:
    case ScriptOp::LIST_REMOVE_AT:
    case ScriptOp::LIST_CLEAR: listOp(stack, f.runtime.heap(), op); return;
    case ScriptOp::NEW_MAP:
    case ScriptOp::MAP_SET:
    case ScriptOp::MAP_GET:
    case ScriptOp::MAP_CONTAINS:
    case ScriptOp::MAP_REMOVE:
    case ScriptOp::MAP_SIZE: mapOp(stack, f.runtime.heap(), op); return;
    case ScriptOp::INT_TO_STRING:
    case ScriptOp::LONG_TO_STRING:
    case ScriptOp::DOUBLE_TO_STRING:
    case ScriptOp::BOOL_TO_STRING:
    case ScriptOp::INT_TO_LONG:
    case ScriptOp::LONG_TO_INT:
    case ScriptOp::INT_TO_DOUBLE:
    case ScriptOp::LONG_TO_DOUBLE:
    case ScriptOp::DOUBLE_TO_INT:
    case ScriptOp::DOUBLE_TO_LONG: convert(stack, op); return;
    case ScriptOp::STRING_LENGTH:
    case ScriptOp::SUBSTRING:
    case ScriptOp::STRING_INDEX_OF:
    case ScriptOp::STRING_TRIM:
    case ScriptOp::STRING_CHAR_AT:
    case ScriptOp::STRING_INDEX_OF_FROM: stringOp(stack, op); return;
    // Jumps and returns would end up here as well, so the loop that owns the program counter must
    // deal with them first.
    default: unknownOpcode(op);
    }
}

}  // namespace Vx::Script
