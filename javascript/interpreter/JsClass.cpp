/*
 * Finds methods, static methods and the constructor of a script class by walking from the class up
 * through its parents, and marks what a class holds for the collector. The nearest class wins, so
 * an entry of a child hides the parent's.
 */
#include "javascript/interpreter/JsClass.h"

#include <atomic>

#include "javascript/interpreter/JsFunction.h"
#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

namespace {
std::atomic<uint64_t> nextClassSerial{1};
}

// Relaxed order is enough, since only uniqueness matters when runtimes on several threads draw
// from the one counter.
JsClass::JsClass() noexcept : serial(nextClassSerial.fetch_add(1, std::memory_order_relaxed)) {}

void JsClass::trace(JsTracer& tracer) const {
    tracer.markCell(parent);
    tracer.markCell(ctor);
    for (const auto& entry : methods) tracer.markCell(entry.second);
    for (const auto& entry : statics) tracer.markCell(entry.second);
}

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
