// Vx::Js::JsScope: a lexical scope (global, call or block), a cell of the runtime's heap.
//
// Scopes hold few names, so bindings are a short list searched from the newest; names are
// mostly the lexer's interned strings, so the search compares pointers before texts.
#pragma once

#include <vector>

#include "foundation/lang/String.h"
#include "javascript/runtime/JsCell.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsScope : public JsCell {
public:
    explicit JsScope(JsScope* parent) noexcept : parent(parent) {}

    // Stores the value here, replacing any earlier one; the parent is never consulted.
    void declare(const Ref<Lang::String>& name, const JsValue& value) { bind(name, value, false); }
    void declareConst(const Ref<Lang::String>& name, const JsValue& value) { bind(name, value, true); }
    bool hasLocal(const Ref<Lang::String>& name) const { return find(name) != nullptr; }
    bool hasInChain(const Ref<Lang::String>& name) const { return lookup(name) != nullptr; }
    // The binding's value from the nearest scope that holds the name; nullptr when none does.
    JsValue* lookup(const Ref<Lang::String>& name) const;
    // Assigns in the nearest scope that holds the name, or declares it here when none does.
    // A constant raises "TypeError: Assignment to constant variable 'NAME'".
    void assign(const Ref<Lang::String>& name, const JsValue& value);
    // The target of `var`: the nearest scope that is no block scope.
    JsScope* functionScope() noexcept;
    void trace(JsTracer& tracer) const override;

    JsScope* parent;
    bool isBlock = false;

private:
    struct Binding {
        Ref<Lang::String> name;
        JsValue value;
        bool isConst;
    };
    Binding* find(const Ref<Lang::String>& name) const;
    void bind(const Ref<Lang::String>& name, const JsValue& value, bool isConst);

    mutable std::vector<Binding> bindings_;
};

// A scope on the C++ stack (one no closure can capture): not a heap cell, so it is a root of
// the heap while it lives, and its bindings keep what they hold.
class JsStackScope final : public JsScope, public JsRootSource {
public:
    JsStackScope(JsHeap& heap, JsScope* parent) : JsScope(parent), heap_(heap) { heap_.addRootSource(this); }
    ~JsStackScope() override { heap_.removeRootSource(this); }
    void traceRoots(JsTracer& tracer) override { trace(tracer); }

private:
    JsHeap& heap_;
};

}  // namespace Vx::Js
