// Vx::Script::ScriptCodeDump: a compiled program as text: each script class, its fields, and
// each method's signature, locals, constants and instructions one a line with their positions.
#pragma once

#include <string>

#include "script/program/ScriptProgram.h"

namespace Vx::Script {

class ScriptCodeDump : public Lang::Object {
    VX_OBJECT(ScriptCodeDump, "Vx.Script.ScriptCodeDump", Lang::Object)
public:
    static std::string print(const ScriptProgram& program);
    static std::string printMethod(const ScriptMethodInfo& method);
};

}  // namespace Vx::Script
