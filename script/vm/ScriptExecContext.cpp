/*
 * Runs one script method on its own operand stack and locals, either one instruction at a time for
 * an outside caller or in a loop over the method's code. create fills the locals from the
 * arguments; then execOp or runViaOps hands each instruction to execOpBody, which lends the
 * context's state to ScriptInstructions::perform as a frame. Scripts called on the way go back
 * through the runtime. A caller of execOp does the jumps and returns itself and must look at the
 * answer, since a raised exception is only parked in pendingException.
 */
#include "script/vm/ScriptExecContext.h"

#include "script/jit/ScriptJitNative.h"
#include "script/program/ScriptOp.h"
#include "script/vm/ScriptInstructions.h"
#include "script/vm/ScriptRuntime.h"

namespace Vx::Script {

namespace {

struct RuntimeCalls {
    ScriptProgram& program;
    ScriptRuntime& runtime;
    ScriptValue script(ScriptMethodInfo& method, ScriptInstance* receiver, const ScriptValue* args, int32_t argc) {
        return runtime.execMethod(program, method, receiver, args, argc);
    }
};

}  // namespace

// program, runtime and constants are kept as references, so the method that owns the constants
// must outlive the context; the receiver is held by a Ref.
ScriptExecContext::ScriptExecContext(ScriptProgram& program, ScriptRuntime& runtime,
                                     const std::vector<ScriptValue>& constants, ScriptInstance* receiver)
    : program(program), runtime(runtime), constants(constants), receiver(receiver) {}

Ref<ScriptExecContext> ScriptExecContext::create(ScriptProgram& program, ScriptRuntime& runtime,
                                                 ScriptMethodInfo& method, ScriptInstance* receiver,
                                                 const ScriptValue* args, int32_t argc) {
    auto context = make<ScriptExecContext>(program, runtime, method.constants, receiver);
    // With localCount 3 and two arguments the slots become argument 0, argument 1 and null;
    // arguments past localCount are dropped.
    for (int32_t i = 0; i < method.localCount; i++)
        context->locals.push_back(i < argc ? args[i] : ScriptValue::nullValue());
    return context;
}

int32_t ScriptExecContext::operandCount(int32_t op) noexcept { return ScriptOp::operandCount(op); }

ScriptValue ScriptExecContext::pop() { return ScriptInstructions::pop(stack); }

int32_t ScriptExecContext::execOp(int32_t op, int32_t a, int32_t b, int32_t c) noexcept {
    // The operation may call scripts, which count their steps in the runtime's countdown.
    Jit::ScriptJitNative::RuntimeStretch stretch(runtime);
    // The function is noexcept, so an exception not derived from RaisedBase would end the process.
    try {
        execOpBody(op, a, b, c);
        return 0;
    } catch (RaisedBase& raised) {
        pendingException = raised.exception();
        return 1;
    }
}

void ScriptExecContext::execOpBody(int32_t op, int32_t a, int32_t b, int32_t c) {
    VX_FRAME();
    // Jumps and returns need the program counter, which only the caller has.
    switch (op) {
    case ScriptOp::JUMP:
    case ScriptOp::JUMP_IF_FALSE:
    case ScriptOp::JUMP_IF_TRUE:
    case ScriptOp::RETURN:
    case ScriptOp::RETURN_VOID: ScriptInstructions::unknownOpcode(op);
    default: break;
    }
    ScriptFrame frame{program, runtime, constants, receiver.get(), stack, locals.data(), locals.size()};
    RuntimeCalls calls{program, runtime};
    ScriptInstructions::perform(frame, op, a, b, c, calls);
}

ScriptValue ScriptExecContext::runViaOps(ScriptMethodInfo& method) {
    VX_FRAME();
    ScriptRuntime::CallDepth depth(runtime);
    const std::vector<int32_t>& code = method.code;
    const int32_t size = static_cast<int32_t>(code.size());
    auto word = [&](int32_t at) -> int32_t { return ScriptInstructions::at(code, at); };
    int32_t pc = 0;
    while (pc < size) {
        int32_t op = word(pc);
        switch (op) {
        case ScriptOp::JUMP:
        case ScriptOp::JUMP_IF_FALSE:
        case ScriptOp::JUMP_IF_TRUE: {
            // A plain jump pops nothing. For JUMP_IF_FALSE a popped false gives false == false, so
            // the jump is taken.
            bool taken = op == ScriptOp::JUMP || (popBoolInt() == 1) == (op == ScriptOp::JUMP_IF_TRUE);
            if (!taken) {
                pc += 2;
                break;
            }
            int32_t target = word(pc + 1);
            // Only jumps to the same place or backward are counted, since a loop must contain one:
            // from 10 to 4 counts, from 4 to 10 does not.
            if (target <= pc) runtime.step();
            pc = target;
            // A negative target would pass the loop test, so word is called just to raise the
            // index failure; a target at or past size ends the method with a void value.
            if (pc < 0) word(pc);
            break;
        }
        case ScriptOp::RETURN: return pop();
        case ScriptOp::RETURN_VOID: return ScriptValue::voidValue();
        default: {
            int32_t n = operandCount(op);
            execOpBody(op, n > 0 ? word(pc + 1) : 0, n > 1 ? word(pc + 2) : 0, n > 2 ? word(pc + 3) : 0);
            pc += 1 + n;
        }
        }
    }
    return ScriptValue::voidValue();
}

int32_t ScriptExecContext::localIntValue(int32_t slot) const { return ScriptInstructions::at(locals, slot).intValue(); }

void ScriptExecContext::setLocalIntValue(int32_t slot, int32_t value) {
    // Called only for its bounds check, as the reference it returns is const.
    ScriptInstructions::at(locals, slot);
    locals[static_cast<size_t>(slot)] = ScriptValue::ofInt(value);
}

int32_t ScriptExecContext::fieldIntValue(int32_t field) {
    ScriptValue target = pop();
    ScriptInstance* instance = target.instanceValue();
    return instance ? instance->getSlot(field).intValue() : 0;
}

void ScriptExecContext::setFieldIntValue(int32_t field, int32_t value) {
    ScriptValue target = pop();
    if (ScriptInstance* instance = target.instanceValue()) instance->setSlot(field, ScriptValue::ofInt(value));
}

int32_t ScriptExecContext::thisFieldIntValue(int32_t field) const {
    return receiver ? receiver->getSlot(field).intValue() : 0;
}

void ScriptExecContext::setThisFieldIntValue(int32_t field, int32_t value) {
    if (receiver) receiver->setSlot(field, ScriptValue::ofInt(value));
}

bool ScriptExecContext::wrapReturnsVoid(int32_t wrapperIndex, int32_t methodIndex) const {
    return runtime.wrapReturnsVoid(wrapperIndex, methodIndex);
}

}  // namespace Vx::Script
