// Vx::Js::JsBytecodeVm: runs one compiled function for one call on an operand stack.
//
// Everything that needs the evaluator's semantics (binary "+", equality, property access,
// calls, error texts) goes through the interpreter's entries for compiled code; the machine
// does the stack work, local arithmetic, jumps and try handling itself. Before interpreting,
// run gives native code and the one JIT attempt their turn (at the tenth counted call).
//
// A call's locals and its operand stack are one frame of the interpreter's frame stack: the
// locals first, then room for the deepest stack the code can reach. Before a record's first
// run the machine checks its code once (checkCode); code found sound runs without checks at
// each instruction, any other code runs with them, so malformed code fails with the same
// errors wherever it is reached.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/Object.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/runtime/JsFrameStack.h"
#include "javascript/runtime/JsTracer.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsFunction;
class JsInterpreter;
class JsScope;

class JsBytecodeVm final : public JsRootSource {
public:
    static constexpr int32_t jitCallThreshold = 10;

    explicit JsBytecodeVm(JsInterpreter& interp) noexcept : interp_(interp) {}
    ~JsBytecodeVm() override {
        if (rooted_) unroot();
    }
    JsBytecodeVm(const JsBytecodeVm&) = delete;
    JsBytecodeVm& operator=(const JsBytecodeVm&) = delete;

    // Runs the record over the locals (grown to localCount entries, parameters in their
    // slots), which it reads and replaces in place; the function's result. Raises what the
    // code raises.
    JsValue run(JsCompiledFunction& compiled, std::vector<JsValue>& locals, JsScope* scope);
    // The same over a frame of frameSize(compiled) values that holds the locals at its start.
    JsValue run(JsCompiledFunction& compiled, JsValue* frame, JsScope* scope) {
        if (compiled.checked == 0) checkCode(compiled);
        return runFrame(compiled, frame, static_cast<uint32_t>(compiled.localCount), scope);
    }

    // A call of a script function that has a record, its call already counted (a CallGuard):
    // the arguments (where the caller keeps them) go to the parameter slots of a new frame, the
    // rest undefined, extra ones dropped, and a new machine runs the record.
    static JsValue callCompiled(JsInterpreter& interp, JsFunction& function, const JsValue& thisValue, const JsValue* arguments,
                                size_t count);

    // Whether a call of the function (which has a record) runs in its closure: its code makes
    // no functions and stores no undeclared names, so it needs no call scope of its own.
    static bool runsInClosure(JsFunction& function);
    // Calls of one such function made one after another by native code (the comparator calls
    // of the array sort), each counted by the caller (a CallGuard) as callCompiled's calls are.
    // One frame and one machine serve them all: the frame is cleared after every call, as a
    // frame is when it is given back, so each call starts from what callCompiled would give it.
    class RepeatedCall;

    // The values a call's frame needs: localCount locals and the operand stack's room.
    static size_t frameSize(JsCompiledFunction& compiled) {
        if (compiled.checked == 0) checkCode(compiled);
        return static_cast<size_t>(compiled.localCount) + static_cast<size_t>(compiled.maxStack);
    }
    // Checks the code once and fills the record's checked, maxStack and storesNames.
    static void checkCode(JsCompiledFunction& compiled);

    // The native argument of parameter i.
    static int32_t marshalParam(const JsCompiledFunction& compiled, int32_t i, const JsValue* locals);
    // Whether every argument is of the kind the translation assumed of its parameter: a string
    // or an object (or array) where it takes one, otherwise a number with an integer value in 32
    // bits (not -0). A call with any other argument runs on this machine, not on the code.
    static bool argumentsFitNative(const JsCompiledFunction& compiled, const JsValue* locals);

    void traceRoots(JsTracer& tracer) override;

private:
    struct Handler {
        int32_t catchTarget;
        int32_t finallyTarget;
        int32_t catchSlot;
        int32_t depth;
        JsValue pending;
        bool hasPending;
    };

    JsValue runFrame(JsCompiledFunction& compiled, JsValue* locals, uint32_t localCount, JsScope* scope);
    JsValue runNative(JsCompiledFunction& compiled, const JsValue* locals);
    JsValue enterNative(JsCompiledFunction& compiled, const JsValue* locals);
    JsValue interpret(JsCompiledFunction& compiled, JsValue* locals, uint32_t localCount, JsScope* scope);
    // Runs from pc with the operand stack at sp_ until a return; raises what an instruction
    // raises. Checked: every operand, slot and stack access is tested first.
    template <bool Checked>
    JsValue execute(JsCompiledFunction& compiled, JsValue* locals, uint32_t localCount, JsScope* scope, int32_t pc);
    // The pc of the handler that takes the thrown value, -1 when none does; sp_ is left at the
    // handler's depth (with the value pushed for a catch).
    int32_t routeThrow(const JsValue& thrown);
    void pushHandler(const Handler& handler);
    // One step of the run where it can go back or deeper (a backward jump, a call, a throw, a
    // handler's entry, a finally's end): stops a run past its deadline or its step budget.
    void step();
    [[gnu::noinline]] void spendStep();
    void unroot() noexcept;
    [[noreturn]] static void malformed(int32_t pc, const char* what);

    // The stack pointers are set when the run starts: a machine is made for every call, so it
    // initialises only what it must.
    JsInterpreter& interp_;
    JsValue* stackBase_;
    JsValue* stackLimit_;
    JsValue* sp_;
    std::vector<Handler> handlers_;
    // The record's code was found sound: it runs unchecked.
    bool sound_ = false;
    // Registered with the heap once a handler may hold a pending value.
    bool rooted_ = false;
};

class JsBytecodeVm::RepeatedCall {
public:
    // The function must run in its closure; its value is held by the caller for the calls.
    RepeatedCall(JsInterpreter& interp, JsFunction& function);
    RepeatedCall(const RepeatedCall&) = delete;
    RepeatedCall& operator=(const RepeatedCall&) = delete;

    // The arguments go to the parameter slots (the rest undefined, extra ones dropped).
    JsValue call(const JsValue* const* arguments, size_t count);

private:
    JsFunction& function_;
    JsCompiledFunction& compiled_;
    size_t size_;
    JsFrameStack::Frame frame_;
    JsBytecodeVm vm_;
};

}  // namespace Vx::Js
