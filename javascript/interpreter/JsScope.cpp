/*
 * Keeps variables in a chain of scopes, each a short list of bindings, searched from the inner
 * scope outwards. A string that grows by repeated appends lives in a text buffer that runs ahead
 * of the binding's value; the next lookup turns the text into a string, so a loop of appends does
 * not build a new string each time. While the buffer is ahead the value holds no string, so reads
 * must go through lookup. Storing a value with bind or assign drops the buffer. The lists
 * themselves are recycled between scopes through a pool.
 */
#include "javascript/interpreter/JsScope.h"

#include "foundation/lang/Exception.h"
#include "javascript/interpreter/JsStringMethods.h"
#include "javascript/runtime/JsSpareVectors.h"
#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

JsScope::JsScope(JsScope* parent) : parent(parent) {
    std::vector<std::vector<Binding>>* spare = JsSpareVectors<Binding>::pool();
    if (!spare || spare->empty()) {
        bindings_.reserve(4);
        return;
    }
    bindings_.swap(spare->back());
    spare->pop_back();
}

JsScope::~JsScope() {
    std::vector<std::vector<Binding>>* spare = JsSpareVectors<Binding>::pool();
    // Only lists with room for at most 16 bindings are kept, and no more than 64 of them, which
    // bounds the pool. Clearing first releases the values, so a waiting list holds on to nothing.
    if (spare && bindings_.capacity() <= 16 && spare->size() < 64) {
        bindings_.clear();
        spare->push_back(std::move(bindings_));
    }
}

// The pointer goes into the vector, so it is good only until another binding is added to this
// scope.
JsScope::Binding* JsScope::find(const Ref<Lang::String>& name) const {
    const Lang::String* wanted = name.get();
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        const Lang::String* held = it->name;
        if (held == wanted || (held->hash() == wanted->hash() && held->equals(wanted))) return &*it;
    }
    return nullptr;
}

void JsScope::bind(const Ref<Lang::String>& name, const JsValue& value, bool isConst) {
    if (Binding* binding = find(name)) {
        binding->value = value;
        binding->buffer = nullptr;
        // Declaring a name again replaces even a const's value, but the binding stays const from
        // then on.
        binding->isConst = binding->isConst || isConst;
        return;
    }
    bindings_.emplace_back(name, value, isConst, keepsNames_);
}

JsValue* JsScope::lookup(const Ref<Lang::String>& name) const {
    for (const JsScope* scope = this; scope; scope = scope->parent) {
        if (Binding* binding = scope->find(name)) {
            if (binding->buffer && !binding->buffer->made) settle(*binding);
            return &binding->value;
        }
    }
    return nullptr;
}

// The text stays in the buffer, and made remembers the string built from it. If the binding still
// holds that string at the next append, the buffer carries on without a fresh copy.
void JsScope::settle(Binding& binding) {
    const std::string& text = binding.buffer->text;
    binding.value = JsValue::fromString(Lang::String::fromUtf8(text));
    binding.buffer->made = binding.value.stringValue;
}

// False means nothing was appended: the name is unbound, its value is not a string, or the result
// would be too long. The caller must then do the append another way.
bool JsScope::appendToString(const Ref<Lang::String>& name, const JsValue& value) {
    for (JsScope* scope = this; scope; scope = scope->parent) {
        Binding* binding = scope->find(name);
        if (!binding) continue;
        TextBuffer* buffer = binding->buffer.get();
        bool stale = buffer && !buffer->made;
        if (!stale) {
            if (!binding->value.isString()) return false;
            const Ref<Lang::String>& current = binding->value.stringValue;
            // A value written past the binding (through lookup's pointer) starts a new buffer.
            if (!buffer || buffer->made.get() != current.get()) {
                binding->buffer = std::make_unique<TextBuffer>();
                buffer = binding->buffer.get();
                if (current) {
                    buffer->text.assign(current->bytes(), static_cast<size_t>(current->byteLength()));
                    buffer->units = current->length();
                }
            }
        }
        if (binding->isConst) {
            VX_FAIL(Lang::String::concat(
                {VX_STR("TypeError: Assignment to constant variable '").get(), name.get(), VX_STR("'").get()}));
        }
        Ref<Lang::String> tail = value.toJsString();
        // The limit counts string units while the buffer grows in bytes, so both are tracked: "é"
        // is one unit but two bytes in UTF-8.
        if (buffer->units + tail->length() > JsStringMethods::maxResultLength) return false;
        buffer->text.append(tail->bytes(), static_cast<size_t>(tail->byteLength()));
        buffer->units += tail->length();
        // An empty made marks the text as ahead of the value, which is what lookup tests before it
        // settles.
        buffer->made = nullptr;
        binding->value.stringValue = nullptr;
        return true;
    }
    return false;
}

void JsScope::assign(const Ref<Lang::String>& name, const JsValue& value) {
    for (JsScope* scope = this; scope; scope = scope->parent) {
        if (Binding* binding = scope->find(name)) {
            if (binding->isConst) {
                VX_FAIL(Lang::String::concat(
                    {VX_STR("TypeError: Assignment to constant variable '").get(), name.get(), VX_STR("'").get()}));
            }
            binding->value = value;
            binding->buffer = nullptr;
            return;
        }
    }
    // A name found nowhere becomes a new, non-const binding in the scope where the assignment
    // began.
    bindings_.emplace_back(name, value, false, keepsNames_);
}

void JsScope::trace(JsTracer& tracer) const {
    tracer.markCell(parent);
    for (const Binding& binding : bindings_) tracer.mark(binding.value);
}

// Climbs out of nested blocks to the nearest scope that is not one, or to the outermost scope if
// all are blocks.
JsScope* JsScope::functionScope() noexcept {
    JsScope* scope = this;
    while (scope->isBlock && scope->parent) scope = scope->parent;
    return scope;
}

}  // namespace Vx::Js
