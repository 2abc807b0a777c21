/*
 * Runs script text and script functions for an embedder on one heap, one global scope and one
 * interpreter. Text passes through the lexer and the parser before the interpreter runs it, while
 * a call back goes straight to the interpreter. Both ways in note the native stack position for
 * the heap and then count an entry, the outermost of which starts and ends the time limit's clock.
 * Built-in globals are declared at the first run, and registered host objects, functions and
 * listeners stay in lists that the root source walks for the collector.
 */
#include "javascript/engine/JsRuntime.h"

#include <new>

#include "foundation/lang/Failures.h"
#include "javascript/builtins/JsErrorConstructor.h"
#include "javascript/builtins/JsGlobalNumberFns.h"
#include "javascript/builtins/JsJson.h"
#include "javascript/builtins/JsMath.h"
#include "javascript/builtins/JsNumberBuiltin.h"
#include "javascript/builtins/JsObjectBuiltin.h"
#include "javascript/builtins/JsSymbolBuiltin.h"
#include "javascript/engine/EmitBridge.h"
#include "javascript/interpreter/JsInterruptedError.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/jit/JitVm.h"
#include "javascript/parser/JsParser.h"
#include "javascript/regex/JsRegExp.h"
#include "javascript/runtime/JsDate.h"
#include "javascript/runtime/JsRootedValues.h"

namespace Vx::Js {

using Lang::String;

JsRuntime::JsRuntime()
    : heap_(std::make_unique<JsHeap>()),
      globalScope_(heap_->make<JsScope>(nullptr)),
      lexer_(make<JsLexer>()),
      interpreter_(make<JsInterpreter>(*heap_)) {
    // Added only once the scope and the interpreter exist, since tracing uses both.
    heap_->addRootSource(&roots_);
}

// This body runs before any member is destroyed, so the heap has let go of the root source by the
// time the lists and the interpreter it walks are gone.
JsRuntime::~JsRuntime() { heap_->removeRootSource(&roots_); }

JsRuntime::TranslationsEnd::~TranslationsEnd() { Jit::JitVm::dropUnheldTranslations(); }

void JsRuntime::Roots::traceRoots(JsTracer& tracer) {
    tracer.markCell(runtime_.globalScope_);
    runtime_.interpreter_->traceRoots(tracer);
    for (const auto& listener : runtime_.listeners_) listener->traceValues(tracer);
    for (const auto& object : runtime_.hostObjects_) tracer.markHostObject(object.get());
    for (const auto& function : runtime_.hostFunctions_) tracer.markHostCallable(function.get());
}

void JsRuntime::ensureBuiltinsRegistered() {
    // A later run must not declare these again, or it would undo what scripts have since assigned
    // to the same names.
    if (builtinsRegistered_) return;
    builtinsRegistered_ = true;
    registerHostFunction(VX_STR("emit"), make<EmitBridge>(*this));
    registerHostObject(VX_STR("Math"), make<JsMath>());
    for (const char* name : {"Error", "TypeError", "RangeError", "ReferenceError"}) {
        Ref<String> text = String::fromUtf8(name);
        registerHostFunction(text, make<JsErrorConstructor>(text, *heap_, interpreter_.get()));
    }
    registerHostObject(VX_STR("Object"), make<JsObjectBuiltin>(*heap_));
    registerHostObject(VX_STR("JSON"), make<JsJson>(*heap_));
    registerHostObject(VX_STR("Number"), make<JsNumberBuiltin>());
    registerHostFunction(VX_STR("RegExp"), make<JsRegExpConstructor>(*heap_));
    registerHostObject(VX_STR("Symbol"), make<JsSymbolBuiltin>());
    registerHostObject(VX_STR("Date"), make<JsDateBuiltin>(*heap_));
    registerHostFunction(VX_STR("isNaN"), make<JsIsNaNFn>());
    registerHostFunction(VX_STR("isFinite"), make<JsIsFiniteFn>());
    registerHostFunction(VX_STR("parseInt"), make<JsParseIntFn>());
    registerHostFunction(VX_STR("parseFloat"), make<JsParseFloatFn>());
}

void JsRuntime::registerGlobal(const Ref<Lang::String>& name, const JsValue& value) { globalScope_->declare(name, value); }

void JsRuntime::registerHostObject(const Ref<Lang::String>& name, const Ref<JsHostObject>& object) {
    // The list holds the reference, since the value declared below is made from the bare pointer.
    hostObjects_.push_back(object);
    registerGlobal(name, JsValue::fromHostObject(object.get()));
}

void JsRuntime::registerHostFunction(const Ref<Lang::String>& name, const Ref<JsHostCallable>& function) {
    hostFunctions_.push_back(function);
    registerGlobal(name, JsValue::fromHostFunction(function.get()));
}

void JsRuntime::addEventListener(const Ref<JsEventListener>& listener) { listeners_.push_back(listener); }

void JsRuntime::dispatchEvent(const Ref<Lang::String>& name, const JsValue& payload) {
    // The size is read again at each step and the listener is held by a reference of its own,
    // because a listener that adds another may make the vector move its storage.
    for (size_t i = 0; i < listeners_.size(); i++) {
        Ref<JsEventListener> listener = listeners_[i];
        listener->onEvent(name, payload);
    }
}

// One entry into the runtime: the outermost starts the time limit's clock and clears it again.
class JsRuntime::Entry {
public:
    // The count is tested before it is raised: a first entry sees 0 and is the outermost, while a
    // run nested in a host call sees 1 or more and leaves the clock alone.
    explicit Entry(JsRuntime& runtime) : runtime_(runtime), outermost_(runtime.entries_++ == 0) {
        if (outermost_) runtime.heap_->runDeadline().begin(runtime.timeLimitMillis_);
    }
    ~Entry() {
        runtime_.entries_--;
        if (outermost_) runtime_.heap_->runDeadline().end();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    JsRuntime& runtime_;
    bool outermost_;
};

JsValue JsRuntime::runNamed(const Ref<Lang::String>& source, const Ref<Lang::String>& scriptName) {
    JsHeap::StackEntry entry(*heap_, __builtin_frame_address(0));
    Entry timed(*this);
    ensureBuiltinsRegistered();
    // Lexing and parsing come before any evaluation, so a script with a syntax error has run none
    // of its statements.
    auto tokens = lexer_->tokenize(source);
    auto parser = make<JsParser>(tokens);
    Ref<JsAstNode> program = parser->parseProgram();
    interpreter_->scriptName = scriptName;
    interpreter_->jitMode = jitMode_;
    interpreter_->precompile = precompile_;
    try {
        return interpreter_->run(program, globalScope_);
    } catch (const std::bad_alloc&) {
        Lang::Failures::outOfMemory();
    }
}

std::optional<JsValue> JsRuntime::getGlobal(const Ref<Lang::String>& name) const {
    // A global that holds undefined still gives a value; nullopt means that the name is not
    // declared.
    if (JsValue* value = globalScope_->lookup(name)) return *value;
    return std::nullopt;
}

void JsRuntime::passStop(const RaisedBase& raised) const {
    // The bare throw raises the exception being handled again, so this may be called only from a
    // catch handler. The failed call's own entry is counted down by then, so a count above 0 means
    // an outer script is still running.
    if (entries_ > 0 && dynamic_cast<const JsInterruptedError*>(raised.exception().get())) throw;
}

JsValue JsRuntime::callFunction(const JsValue& function, const JsValue& thisValue, const std::vector<JsValue>& arguments) {
    JsHeap::StackEntry entry(*heap_, __builtin_frame_address(0));
    Entry timed(*this);
    // The caller's values live above the scanned stack: keep them rooted for the call.
    JsRootedValues held(*heap_);
    held.values = arguments;
    JsValue callee = function, receiver = thisValue;
    interpreter_->jitMode = jitMode_;
    try {
        return interpreter_->callFunction(callee, receiver, held.values);
    } catch (const std::bad_alloc&) {
        Lang::Failures::outOfMemory();
    }
}

}  // namespace Vx::Js

namespace Vx::Js {

Ref<Lang::String> JsRuntime::getJitStats() const { return Jit::JitVm::printJitStats(); }

void JsRuntime::printJitStats() const { getJitStats()->println(); }

}  // namespace Vx::Js
