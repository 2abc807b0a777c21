// The hand-off from the tree interpreter to the bytecode compiler and machine.
#include "javascript/ast/JsAstKind.h"
#include "javascript/bytecode/JsBytecodeCompiler.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/runtime/JsFrameStack.h"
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
// dropped. The frame comes from the frame stack: locals, then the operand stack. Names the
// code stores without declaring them go to a call scope of the function's own, as in the tree
// interpreter; the scope lives in the heap when the code makes functions, which may keep it
// (and may read `this` from it). Code that does neither reads names through the closure.
JsValue JsInterpreter::runCompiled(JsFunction& function, const JsValue& thisValue, const JsValue* arguments, size_t count) {
    // The function, held by the caller's callee value, keeps its record.
    JsCompiledFunction& compiled = *function.compiled;
    JsFrameStack::Frame frame(frames_, JsBytecodeVm::frameSize(compiled));
    JsValue* locals = frame.values();
    size_t given = count < static_cast<size_t>(compiled.paramCount) ? count : static_cast<size_t>(compiled.paramCount);
    for (size_t i = 0; i < given; i++) locals[compiled.paramSlots[i]] = arguments[i];
    if (function.bodyMakesClosures < 0) function.bodyMakesClosures = makesClosures(function.node) ? 1 : 0;
    JsBytecodeVm vm(*this);
    if (function.bodyMakesClosures || !compiled.nestedFunctions.empty()) {
        JsScope* call = heap_.make<JsScope>(function.closure);
        call->declare(VX_STR("this"), thisValue);
        return vm.run(compiled, locals, call);
    }
    if (compiled.storesNames) {
        JsStackScope call(heap_, function.closure);
        return vm.run(compiled, locals, &call);
    }
    return vm.run(compiled, locals, function.closure);
}

}  // namespace Vx::Js
