// Vx::Script::ScriptExecContext: one method activation run an instruction at a time.
//
// The op executor is how native code would run a method: the code does the jumps and returns
// and calls `execOp` for every other instruction, which never raises but answers 1 and keeps
// the exception. `runViaOps` is the same loop without native code. Nested script calls go
// through the runtime's execMethod. Each instruction is ScriptInstructions::perform, as in the
// interpreter.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/Exception.h"
#include "script/program/ScriptInstance.h"
#include "script/program/ScriptProgram.h"
#include "script/program/ScriptValue.h"
#include "script/vm/ScriptValueStack.h"

namespace Vx::Script {

class ScriptRuntime;

class ScriptExecContext : public Lang::Object {
    VX_OBJECT(ScriptExecContext, "Vx.Script.ScriptExecContext", Lang::Object)
public:
    ScriptExecContext(ScriptProgram& program, ScriptRuntime& runtime, const std::vector<ScriptValue>& constants,
                      ScriptInstance* receiver);

    static Ref<ScriptExecContext> create(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                                         ScriptInstance* receiver, const ScriptValue* args, int32_t argc);
    static int32_t operandCount(int32_t op) noexcept;

    // 0: go on; 1: stop, the failure is in pendingException.
    int32_t execOp(int32_t op, int32_t a, int32_t b, int32_t c) noexcept;
    void execOpBody(int32_t op, int32_t a, int32_t b, int32_t c);
    ScriptValue runViaOps(ScriptMethodInfo& method);

    void push(ScriptValue value) { stack.push_back(std::move(value)); }
    ScriptValue pop();
    int32_t popBoolInt() { return pop().boolValue() ? 1 : 0; }
    void storeReturn() { returnValue = pop(); }
    void pushIntValue(int32_t value) { push(ScriptValue::ofInt(value)); }
    int32_t popIntValue() { return pop().intValue(); }
    int32_t localIntValue(int32_t slot) const;
    void setLocalIntValue(int32_t slot, int32_t value);
    int32_t fieldIntValue(int32_t field);
    void setFieldIntValue(int32_t field, int32_t value);
    int32_t thisFieldIntValue(int32_t field) const;
    void setThisFieldIntValue(int32_t field, int32_t value);
    bool wrapReturnsVoid(int32_t wrapperIndex, int32_t methodIndex) const;

    ScriptProgram& program;
    ScriptRuntime& runtime;
    const std::vector<ScriptValue>& constants;
    Ref<ScriptInstance> receiver;
    ScriptValueStack stack;
    std::vector<ScriptValue> locals;
    ScriptValue returnValue;
    Ref<Lang::Exception> pendingException;
};

}  // namespace Vx::Script
