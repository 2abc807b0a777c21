// Vx::Script::ScriptFrame: the state one method activation works on, shared by the interpreter
// and the op executor so that both carry out each instruction by the same code.
#pragma once

#include <vector>

#include "script/program/ScriptProgram.h"
#include "script/program/ScriptValue.h"
#include "script/vm/ScriptValueStack.h"

namespace Vx::Script {

class ScriptInstance;
class ScriptRuntime;

struct ScriptFrame {
    ScriptProgram& program;
    ScriptRuntime& runtime;
    const std::vector<ScriptValue>& constants;
    ScriptInstance* receiver;
    ScriptValueStack& stack;
    // The activation's locals, which keep their number while it runs.
    ScriptValue* locals;
    size_t localCount;
};

}  // namespace Vx::Script
