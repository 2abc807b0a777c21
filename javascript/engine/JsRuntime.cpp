#include "javascript/engine/JsRuntime.h"

#include "javascript/engine/EmitBridge.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/parser/JsParser.h"
#include "javascript/runtime/JsRootedValues.h"

namespace Vx::Js {

JsRuntime::JsRuntime()
    : heap_(std::make_unique<JsHeap>()),
      globalScope_(heap_->make<JsScope>(nullptr)),
      lexer_(make<JsLexer>()),
      interpreter_(make<JsInterpreter>(*heap_)) {
    heap_->addRootSource(&roots_);
}

JsRuntime::~JsRuntime() { heap_->removeRootSource(&roots_); }

void JsRuntime::Roots::traceRoots(JsTracer& tracer) {
    tracer.markCell(runtime_.globalScope_);
    runtime_.interpreter_->traceRoots(tracer);
    for (const auto& listener : runtime_.listeners_) listener->traceValues(tracer);
    for (const auto& object : runtime_.hostObjects_) tracer.markHostObject(object.get());
    for (const auto& function : runtime_.hostFunctions_) tracer.markHostCallable(function.get());
}

void JsRuntime::ensureBuiltinsRegistered() {
    if (builtinsRegistered_) return;
    builtinsRegistered_ = true;
    // The other built-in globals (Math, JSON, Object, Number, Symbol, the Error constructors,
    // RegExp, Date and the global functions) join here in the same order as they are built.
    registerHostFunction(VX_STR("emit"), make<EmitBridge>(*this));
}

void JsRuntime::registerGlobal(const Ref<Lang::String>& name, const JsValue& value) { globalScope_->declare(name, value); }

void JsRuntime::registerHostObject(const Ref<Lang::String>& name, const Ref<JsHostObject>& object) {
    hostObjects_.push_back(object);
    registerGlobal(name, JsValue::fromHostObject(object.get()));
}

void JsRuntime::registerHostFunction(const Ref<Lang::String>& name, const Ref<JsHostCallable>& function) {
    hostFunctions_.push_back(function);
    registerGlobal(name, JsValue::fromHostFunction(function.get()));
}

void JsRuntime::addEventListener(const Ref<JsEventListener>& listener) { listeners_.push_back(listener); }

void JsRuntime::dispatchEvent(const Ref<Lang::String>& name, const JsValue& payload) {
    for (size_t i = 0; i < listeners_.size(); i++) {
        Ref<JsEventListener> listener = listeners_[i];
        listener->onEvent(name, payload);
    }
}

JsValue JsRuntime::runNamed(const Ref<Lang::String>& source, const Ref<Lang::String>& scriptName) {
    JsHeap::StackEntry entry(*heap_, __builtin_frame_address(0));
    ensureBuiltinsRegistered();
    auto tokens = lexer_->tokenize(source);
    auto parser = make<JsParser>(tokens);
    Ref<JsAstNode> program = parser->parseProgram();
    interpreter_->scriptName = scriptName;
    interpreter_->jitMode = jitMode_;
    interpreter_->precompile = precompile_;
    return interpreter_->run(program, globalScope_);
}

std::optional<JsValue> JsRuntime::getGlobal(const Ref<Lang::String>& name) const {
    if (JsValue* value = globalScope_->lookup(name)) return *value;
    return std::nullopt;
}

JsValue JsRuntime::callFunction(const JsValue& function, const JsValue& thisValue, const std::vector<JsValue>& arguments) {
    JsHeap::StackEntry entry(*heap_, __builtin_frame_address(0));
    // The caller's values live above the scanned stack: keep them rooted for the call.
    JsRootedValues held(*heap_);
    held.values = arguments;
    JsValue callee = function, receiver = thisValue;
    interpreter_->jitMode = jitMode_;
    return interpreter_->callFunction(callee, receiver, held.values);
}

}  // namespace Vx::Js
