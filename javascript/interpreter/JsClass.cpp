#include "javascript/interpreter/JsClass.h"

#include <atomic>

namespace Vx::Js {

namespace {
std::atomic<uint64_t> nextClassSerial{1};
}

JsClass::JsClass() noexcept : serial(nextClassSerial.fetch_add(1, std::memory_order_relaxed)) {}

JsFunction* JsClass::findMethod(const Ref<Lang::String>& key) const {
    for (const JsClass* c = this; c; c = c->parent) {
        auto found = c->methods.find(key);
        if (found != c->methods.end()) return found->second;
    }
    return nullptr;
}

JsFunction* JsClass::findStatic(const Ref<Lang::String>& key) const {
    for (const JsClass* c = this; c; c = c->parent) {
        auto found = c->statics.find(key);
        if (found != c->statics.end()) return found->second;
    }
    return nullptr;
}

JsFunction* JsClass::findConstructor() const {
    for (const JsClass* c = this; c; c = c->parent) {
        if (c->ctor) return c->ctor;
    }
    return nullptr;
}

}  // namespace Vx::Js
