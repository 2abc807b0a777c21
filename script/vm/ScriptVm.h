// Vx::Script::ScriptVm: the stack-machine interpreter.
//
// Runs one method's code on an operand stack of values; script methods that interpreted code
// calls run in the interpreter again, as a nested `exec`. The jumps and returns are its own; every
// other instruction is ScriptInstructions::perform, shared with the op executor.
#pragma once

#include <cstdint>
#include <vector>

#include "script/program/ScriptProgram.h"
#include "script/program/ScriptValue.h"
#include "script/vm/ScriptRuntime.h"

namespace Vx::Script {

class ScriptInstance;

class ScriptVm : public Lang::Object {
    VX_OBJECT(ScriptVm, "Vx.Script.ScriptVm", Lang::Object)
public:
    static ScriptValue exec(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                            ScriptInstance* receiver, const std::vector<ScriptValue>& args);
    static ScriptValue exec(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                            ScriptInstance* receiver, const ScriptValue* args, int32_t argc);

private:
    [[gnu::noinline]] static ScriptValue run(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                                             ScriptInstance* receiver, ScriptRuntime::Scratch& scratch);
};

}  // namespace Vx::Script
