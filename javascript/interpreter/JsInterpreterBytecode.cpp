// The hand-off from the tree interpreter to the bytecode compiler and machine.
#include "javascript/ast/JsAstKind.h"
#include "javascript/bytecode/JsBytecodeCompiler.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/jit/JitVm.h"
#include "javascript/vm/JsBytecodeVm.h"

namespace Vx::Js {

// Makes one attempt per function. The flag is set before any check, so a refusal is as final as a
// success, and callers tell the two apart by whether compiled is set.
void JsInterpreter::ensureBytecodeCompiled(JsFunction& function) {
    if (function.bytecodeTried) return;
    function.bytecodeTried = true;
    // Members made by evalClassDecl carry a homeClass, so they stop here and keep running from the
    // tree.
    if (!compileFunctions || !function.node || !function.node->body || function.homeClass) return;
    if (!JsBytecodeCompiler::isOffered(*function.node)) return;
    auto compiler = make<JsBytecodeCompiler>();
    function.compiled = compiler->compile(function.node->names, function.node->body);
    if (!function.compiled) return;
    function.compiled->name = function.getName();
    // Known before the first compiled call, which chooses its scope by it.
    if (function.bodyMakesClosures < 0) function.bodyMakesClosures = makesClosures(*function.node) ? 1 : 0;
}

// Machine code is built from bytecode, so that step comes first. jitTried sits on the compiled
// code and, like bytecodeTried, limits this to one attempt.
void JsInterpreter::precompileFunction(JsFunction& function, JsScope* scope) {
    ensureBytecodeCompiled(function);
    if (!function.compiled || jitMode == Jit::JitMode::NONE || function.compiled->jitTried) return;
    function.compiled->jitTried = true;
    Jit::JitVm::tryCompile(*function.compiled, jitMode, scope);
}

// Finds each declared function through its name, so the declarations must already be bound in
// scope.
void JsInterpreter::precompileTopLevel(const Ref<JsAstNode::NodeList>& statements, JsScope* scope) {
    if (!statements) return;
    for (const auto& statement : *statements) {
        if (!statement || statement->kind != JsAstKind::FUNCTION_DECL || !statement->name) continue;
        JsValue* value = scope->lookup(statement->name);
        // The name may hold something else by now. Two declarations of one name both find the same
        // function, and the second visit does nothing.
        if (value && value->kind == JsValueType::FUNCTION && value->functionValue) precompileFunction(*value->functionValue, scope);
    }
}

}  // namespace Vx::Js
