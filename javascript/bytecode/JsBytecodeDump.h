// Vx::Js::JsBytecodeDump: compiled code as text, one instruction a line: its index, its name
// and its operands, constants with their value and jump targets after "->".
#pragma once

#include "foundation/lang/String.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/bytecode/JsCompiledFunction.h"

namespace Vx::Js {

class JsBytecodeDump {
public:
    static Ref<Lang::String> dump(const JsCompiledFunction& compiled);
    // Every function of the program in source order, compiled as its first call would compile
    // it: a header line and its code, or a line saying it stays interpreted.
    static Ref<Lang::String> dumpProgram(const Ref<JsAstNode>& program);
    JsBytecodeDump() = delete;
};

}  // namespace Vx::Js
