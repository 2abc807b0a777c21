#include "javascript/engine/JsRuntime.h"

#include "javascript/engine/EmitBridge.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/parser/JsParser.h"
#include "javascript/regex/JsRegExp.h"
#include "javascript/runtime/JsDate.h"

namespace Vx::Js {

JsRuntime::JsRuntime()
    : heap_(std::make_unique<JsHeap>()),
      globalScope_(heap_->make<JsScope>(nullptr)),
      lexer_(make<JsLexer>()),
      interpreter_(make<JsInterpreter>(*heap_)) {}

JsRuntime::~JsRuntime() = default;

void JsRuntime::ensureBuiltinsRegistered() {
    if (builtinsRegistered_) return;
    builtinsRegistered_ = true;
    // The other built-in globals (Math, JSON, Object, Number, Symbol, the Error constructors,
    // RegExp, Date and the global functions) join here in the same order as they are built.
    registerHostFunction(VX_STR("emit"), make<EmitBridge>(*this));
    registerHostFunction(VX_STR("RegExp"), make<JsRegExpConstructor>(*heap_));
    registerHostObject(VX_STR("Date"), make<JsDateBuiltin>(*heap_));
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
    interpreter_->jitMode = jitMode_;
    return interpreter_->callFunction(function, thisValue, arguments);
}

}  // namespace Vx::Js
