// Vx::Script::ScriptVm: the stack-machine interpreter.
//
// Runs one method's code on an operand stack of values; the script methods it calls run in the
// same instruction loop, each on its depth's scratch set, and only a constructor that an
// instance creation runs nests a native `exec`. The calls, jumps and returns are its own; every
// other instruction means what ScriptInstructions::perform does, shared with the op executor.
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
