// The hand-off from the tree interpreter to the bytecode compiler and machine.
#include <optional>

#include "javascript/ast/JsAstKind.h"
#include "javascript/bytecode/JsBytecodeCompiler.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/runtime/JsRootedValues.h"
#include "javascript/vm/Jit.h"
#include "javascript/vm/JsBytecodeVm.h"

namespace Vx::Js {

void JsInterpreter::ensureBytecodeCompiled(JsFunction& function) {
    if (function.bytecodeTried) return;
    function.bytecodeTried = true;
    if (!compileFunctions || !function.node || !function.node->body || function.homeClass) return;
    if (!JsBytecodeCompiler::isOffered(*function.node)) return;
    auto compiler = make<JsBytecodeCompiler>();
    function.compiled = compiler->compile(function.node->names, function.node->body);
    if (function.compiled) function.compiled->name = function.getName();
}

void JsInterpreter::precompileFunction(JsFunction& function, JsScope* scope) {
    ensureBytecodeCompiled(function);
    if (!function.compiled || jitMode == Jit::JitMode::NONE || function.compiled->jitTried) return;
    function.compiled->jitTried = true;
    Jit::JitVm::tryCompile(*function.compiled, jitMode, scope);
}

void JsInterpreter::precompileTopLevel(const Ref<JsAstNode::NodeList>& statements, JsScope* scope) {
    if (!statements) return;
    for (const auto& statement : *statements) {
        if (!statement || statement->kind != JsAstKind::FUNCTION_DECL || !statement->name) continue;
        JsValue* value = scope->lookup(statement->name);
        if (value && value->kind == JsValueType::FUNCTION && value->functionValue) precompileFunction(*value->functionValue, scope);
    }
}

// The locals hold the parameters in their slots, the rest undefined; extra arguments are
// dropped. Names the code stores without declaring them go to a call scope of the function's
// own, as in the tree interpreter; the scope lives in the heap only when the code makes
// functions, which may keep it (and may read `this` from it).
JsValue JsInterpreter::runCompiled(JsFunction& function, const JsValue& thisValue, const Arguments& arguments) {
    // The function, held by the caller's callee value, keeps its record.
    JsCompiledFunction& compiled = *function.compiled;
    std::optional<JsScope> local;
    bool closures = makesClosures(function.node);
    JsScope* call = closures ? heap_.make<JsScope>(function.closure) : &local.emplace(function.closure);
    if (closures) call->declare(VX_STR("this"), thisValue);
    JsRootedValues locals(heap_);
    locals.values.resize(static_cast<size_t>(compiled.localCount));
    for (int32_t i = 0; i < compiled.paramCount; i++) {
        if (static_cast<size_t>(i) < arguments.size()) {
            locals.values[static_cast<size_t>(compiled.paramSlots[static_cast<size_t>(i)])] = arguments[static_cast<size_t>(i)];
        }
    }
    JsBytecodeVm vm(*this);
    return vm.run(compiled, locals.values, call);
}

}  // namespace Vx::Js
