#include "script/vm/ScriptVm.h"

#include "script/program/ScriptOp.h"
#include "script/vm/ScriptInstructions.h"
#include "script/vm/ScriptRuntime.h"

namespace Vx::Script {

namespace {

struct InterpretedCalls {
    ScriptProgram& program;
    ScriptRuntime& runtime;
    ScriptValue script(ScriptMethodInfo& method, ScriptInstance* receiver, const ScriptValue* args, int32_t argc) {
        return ScriptVm::exec(program, runtime, method, receiver, args, argc);
    }
};

// Drops what an activation left in its scratch lists, whichever way it ends.
class ScratchRelease {
public:
    ScratchRelease(std::vector<ScriptValue>& stack, std::vector<ScriptValue>& locals) : stack_(stack), locals_(locals) {}
    ~ScratchRelease() {
        stack_.clear();
        locals_.clear();
    }
    ScratchRelease(const ScratchRelease&) = delete;
    ScratchRelease& operator=(const ScratchRelease&) = delete;

private:
    std::vector<ScriptValue>& stack_;
    std::vector<ScriptValue>& locals_;
};

}  // namespace

ScriptValue ScriptVm::exec(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                           ScriptInstance* receiver, const std::vector<ScriptValue>& args) {
    return exec(program, runtime, method, receiver, args.data(), static_cast<int32_t>(args.size()));
}

ScriptValue ScriptVm::exec(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                           ScriptInstance* receiver, const ScriptValue* args, int32_t argc) {
    VX_FRAME();
    ScriptRuntime::CallDepth depth(runtime);
    std::vector<ScriptValue>& stack = runtime.scratch(runtime.depth(), 0);
    std::vector<ScriptValue>& locals = runtime.scratch(runtime.depth(), 1);
    ScratchRelease release(stack, locals);
    Ref<ScriptInstance> keepReceiver(receiver);
    for (int32_t i = 0; i < method.localCount; i++)
        locals.push_back(i < argc ? args[i] : ScriptValue::nullValue());
    ScriptFrame frame{program, runtime, method.constants, receiver, stack, locals};
    InterpretedCalls calls{program, runtime};
    const std::vector<int32_t>& code = method.code;
    const int32_t size = static_cast<int32_t>(code.size());
    auto operand = [&](int32_t at) -> int32_t { return at < size ? code[static_cast<size_t>(at)] : 0; };
    int32_t pc = 0;
    while (pc >= 0 && pc < size) {
        int32_t op = code[static_cast<size_t>(pc)];
        switch (op) {
        case ScriptOp::JUMP:
        case ScriptOp::JUMP_IF_FALSE:
        case ScriptOp::JUMP_IF_TRUE: {
            int32_t target = operand(pc + 1);
            bool taken = true;
            if (op != ScriptOp::JUMP) {
                bool condition = ScriptInstructions::pop(stack).boolValue();
                taken = op == ScriptOp::JUMP_IF_TRUE ? condition : !condition;
            }
            if (!taken) {
                pc += 2;
                break;
            }
            if (target <= pc) runtime.step();
            if (target < 0) ScriptInstructions::failIndex("Index out of bounds: ", target);
            pc = target;
            break;
        }
        case ScriptOp::RETURN: return ScriptInstructions::pop(stack);
        case ScriptOp::RETURN_VOID: return ScriptValue::voidValue();
        case ScriptOp::LOAD_LOCAL:
            stack.push_back(ScriptInstructions::local(frame, operand(pc + 1)));
            pc += 2;
            break;
        case ScriptOp::PUSH_INT:
            stack.push_back(ScriptValue::ofInt(operand(pc + 1)));
            pc += 2;
            break;
        default: {
            int32_t n = ScriptOp::operandCount(op);
            int32_t a = n > 0 ? operand(pc + 1) : 0;
            int32_t b = n > 1 ? operand(pc + 2) : 0;
            int32_t c = n > 2 ? operand(pc + 3) : 0;
            ScriptInstructions::perform(frame, op, a, b, c, calls);
            pc += 1 + n;
        }
        }
    }
    return ScriptValue::voidValue();
}

}  // namespace Vx::Script
