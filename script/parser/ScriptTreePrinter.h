// Vx::Script::ScriptTreePrinter: a syntax tree as text, one node a line, indented by depth:
// kind, then text, suffix and flag where set, then "@line".
#pragma once

#include <string>

#include "script/parser/ScriptNode.h"

namespace Vx::Script {

class ScriptTreePrinter : public Lang::Object {
    VX_OBJECT(ScriptTreePrinter, "Vx.Script.ScriptTreePrinter", Lang::Object)
public:
    static std::string print(const ScriptNode& root);
};

}  // namespace Vx::Script
