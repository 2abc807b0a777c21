// Vx::Js::JsFunction: a script function value: its syntax node, the scope it was made in and,
// once its first call has offered it to the bytecode compiler, its compiled form.
#pragma once

#include "javascript/ast/JsAstNode.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/runtime/JsCell.h"

namespace Vx::Js {

class JsScope;
class JsClass;

class JsFunction : public JsCell {
public:
    JsFunction(Ref<JsAstNode> node, JsScope* closure) noexcept : node(std::move(node)), closure(closure) {}

    // The name on the function's node; null when it has none.
    Ref<Lang::String> getName() const { return node ? node->name : nullptr; }
    Ref<Lang::String> debugName() const override { return getName(); }
    // The closure, the home class and the compiled form's constants.
    void trace(JsTracer& tracer) const override;

    Ref<JsAstNode> node;
    JsScope* closure;
    JsClass* homeClass = nullptr;
    // Whether the body makes closures (so that its call scopes go to the heap): -1 until the
    // first call works it out.
    int8_t bodyMakesClosures = -1;
    // Null while the function runs on the tree interpreter.
    Ref<JsCompiledFunction> compiled;
    // Set at the first call, when the function has been considered for compiling.
    bool bytecodeTried = false;
};

}  // namespace Vx::Js
