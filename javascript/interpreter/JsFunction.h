// Vx::Js::JsFunction: a script function value: its syntax node and the scope it was made in.
#pragma once

#include "javascript/ast/JsAstNode.h"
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
    void trace(JsTracer& tracer) const override;

    Ref<JsAstNode> node;
    JsScope* closure;
    JsClass* homeClass = nullptr;
    // Whether the body makes closures (so that its call scopes go to the heap): -1 until the
    // first call works it out.
    int8_t bodyMakesClosures = -1;
};

}  // namespace Vx::Js
