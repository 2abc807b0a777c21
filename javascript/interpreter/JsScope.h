// Vx::Js::JsScope: a lexical scope (global, call or block), a cell of the runtime's heap.
//
// Scopes hold few names, so bindings are a short list searched from the newest; names are
// mostly the lexer's interned strings, so the search compares pointers before texts.
//
// A binding that a script appends to again and again (`s += t`) keeps its text in a growing
// buffer and makes the string value again only when the binding is read, so that a run of
// appends costs the length of what is appended, not the square of the string's length.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/runtime/JsCell.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsScope : public JsCell {
public:
    // Room for a call's usual few names at once, rather than growing one by one.
    explicit JsScope(JsScope* parent);
    ~JsScope() override;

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
    // `name += value` where the nearest binding of the name holds a string: appends the text
    // form of the value in place and answers true. False, with nothing done, when no scope
    // holds the name, its value is no string or the result would be longer than a string may
    // be (the caller's general path then raises the error). A constant raises as assign does.
    bool appendToString(const Ref<Lang::String>& name, const JsValue& value);
    // The target of `var`: the nearest scope that is no block scope.
    JsScope* functionScope() noexcept;
    void trace(JsTracer& tracer) const override;

    JsScope* parent;
    bool isBlock = false;

private:
    // The text of a binding that is being appended to; `made` is the string last made from it
    // (kept, so that no other string can take its address), null while the value is stale.
    struct TextBuffer {
        std::string text;
        Ref<Lang::String> made;
        // The text's length in UTF-16 units, as the string made from it will count them.
        int64_t units = 0;
    };
    // `kept` holds the name for scopes that may outlive the code that declared it; a scope on
    // the C++ stack ends before its code's syntax tree, which holds the name, and keeps none.
    struct Binding {
        Binding(const Ref<Lang::String>& name, const JsValue& value, bool isConst, bool keep)
            : name(name.get()), kept(keep ? name : nullptr), value(value), isConst(isConst) {}
        const Lang::String* name;
        Ref<Lang::String> kept;
        JsValue value;
        bool isConst;
        std::unique_ptr<TextBuffer> buffer = nullptr;
    };
    Binding* find(const Ref<Lang::String>& name) const;
    static void settle(Binding& binding);
    // A scope is made for nearly every call: binding lists are reused, per thread
    // (JsSpareVectors).
    void bind(const Ref<Lang::String>& name, const JsValue& value, bool isConst);

    mutable std::vector<Binding> bindings_;

protected:
    bool keepsNames_ = true;
};

// A scope on the C++ stack (one no closure can capture): not a heap cell, so it is a root of
// the heap while it lives, and its bindings keep what they hold. It does not hold the names
// declared in it: they must outlive it, as the names of the syntax tree being run do.
class JsStackScope final : public JsScope, public JsRootSource {
public:
    JsStackScope(JsHeap& heap, JsScope* parent) : JsScope(parent), heap_(heap) {
        keepsNames_ = false;
        heap_.addRootSource(this);
    }
    ~JsStackScope() override { heap_.removeRootSource(this); }
    void traceRoots(JsTracer& tracer) override { trace(tracer); }

private:
    JsHeap& heap_;
};

}  // namespace Vx::Js
