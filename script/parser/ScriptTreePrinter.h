// Vx::Script::ScriptTreePrinter: a syntax tree as text, one node a line, indented by depth:
// kind, then text, suffix and flag where set, then "@line". Nodes deeper than maxIndentDepth
// keep that indent and say their depth as a number ("(depth 40) "), so a line's length never
// grows with the depth and a tree prints in time and memory linear in its size.
#pragma once

#include <string>
#include <string_view>

#include "foundation/lang/Function.h"
#include "script/parser/ScriptNode.h"

namespace Vx::Script {

class ScriptTreePrinter : public Lang::Object {
    VX_OBJECT(ScriptTreePrinter, "Vx.Script.ScriptTreePrinter", Lang::Object)
public:
    static constexpr size_t maxIndentDepth = 32;
    using Writer = Lang::Function<void(std::string_view)>;

    // The tree line by line to `write`, each line as soon as it is made.
    static void print(const ScriptNode& root, const Writer& write);
    static std::string print(const ScriptNode& root);
};

}  // namespace Vx::Script
