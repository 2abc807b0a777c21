#include "javascript/interpreter/JsScope.h"

#include "foundation/lang/Exception.h"
#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

JsScope::Binding* JsScope::find(const Ref<Lang::String>& name) const {
    const Lang::String* wanted = name.get();
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        const Lang::String* held = it->name.get();
        if (held == wanted || (held->hash() == wanted->hash() && held->equals(wanted))) return &*it;
    }
    return nullptr;
}

void JsScope::bind(const Ref<Lang::String>& name, const JsValue& value, bool isConst) {
    if (Binding* binding = find(name)) {
        binding->value = value;
        binding->isConst = binding->isConst || isConst;
        return;
    }
    bindings_.push_back({name, value, isConst});
}

JsValue* JsScope::lookup(const Ref<Lang::String>& name) const {
    for (const JsScope* scope = this; scope; scope = scope->parent) {
        if (Binding* binding = scope->find(name)) return &binding->value;
    }
    return nullptr;
}

void JsScope::assign(const Ref<Lang::String>& name, const JsValue& value) {
    for (JsScope* scope = this; scope; scope = scope->parent) {
        if (Binding* binding = scope->find(name)) {
            if (binding->isConst) {
                VX_FAIL(Lang::String::concat(
                    {VX_STR("TypeError: Assignment to constant variable '").get(), name.get(), VX_STR("'").get()}));
            }
            binding->value = value;
            return;
        }
    }
    bindings_.push_back({name, value, false});
}

void JsScope::trace(JsTracer& tracer) const {
    tracer.markCell(parent);
    for (const Binding& binding : bindings_) tracer.mark(binding.value);
}

JsScope* JsScope::functionScope() noexcept {
    JsScope* scope = this;
    while (scope->isBlock && scope->parent) scope = scope->parent;
    return scope;
}

}  // namespace Vx::Js
