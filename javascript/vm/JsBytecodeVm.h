// Vx::Js::JsBytecodeVm: runs one compiled function for one call on an operand stack.
//
// Everything that needs the evaluator's semantics (binary "+", equality, property access,
// calls, error texts) goes through the interpreter's entries for compiled code; the machine
// does the stack work, local arithmetic, jumps and try handling itself. Before interpreting,
// run gives native code and the one JIT attempt their turn (at the tenth counted call).
//
// The operand stack and the try handlers' pending values live outside the heap: while a run
// is in progress the machine is a root source of the interpreter's heap.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/Object.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/runtime/JsTracer.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsInterpreter;
class JsScope;

class JsBytecodeVm final : public JsRootSource {
public:
    static constexpr int32_t jitCallThreshold = 10;

    explicit JsBytecodeVm(JsInterpreter& interp) noexcept : interp_(interp) {}
    JsBytecodeVm(const JsBytecodeVm&) = delete;
    JsBytecodeVm& operator=(const JsBytecodeVm&) = delete;

    // Runs the record over the locals (localCount entries, parameters in their slots); the
    // function's result. Raises what the code raises.
    JsValue run(JsCompiledFunction& compiled, std::vector<JsValue>& locals, JsScope* scope);

    // The native argument of parameter i.
    static int32_t marshalParam(const JsCompiledFunction& compiled, int32_t i, const std::vector<JsValue>& locals);

    void traceRoots(JsTracer& tracer) override;

private:
    struct Handler {
        int32_t catchTarget;
        int32_t finallyTarget;
        int32_t catchSlot;
        size_t depth;
        JsValue pending;
        bool hasPending;
    };

    JsValue runNative(JsCompiledFunction& compiled, std::vector<JsValue>& locals);
    JsValue interpret(JsCompiledFunction& compiled, std::vector<JsValue>& locals, JsScope* scope);
    // Runs from pc until a return; raises what an instruction raises.
    JsValue execute(JsCompiledFunction& compiled, std::vector<JsValue>& locals, JsScope* scope, int32_t& pc);
    // The pc of the handler that takes the thrown value, -1 when none does.
    int32_t routeThrow(const JsValue& thrown);
    // Moves the top count values into args_, the deepest first.
    void popArgs(int32_t count, int32_t pc);
    [[noreturn]] void malformed(int32_t pc, const char* what);

    JsInterpreter& interp_;
    std::vector<JsValue> stack_;
    std::vector<Handler> handlers_;
    // The arguments of the call in progress, reused by every call this run makes.
    std::vector<JsValue> args_;
};

}  // namespace Vx::Js
