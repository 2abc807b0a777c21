// Vx::Js::JsRuntime: the engine facade. An embedder makes a runtime, registers host objects and
// functions as globals, runs script text and later calls script functions back.
//
// The runtime owns its heap: every object, array, scope and function its scripts make lives
// until its collector finds nothing reaches it, or until the runtime goes, cycles included.
// The runtime's roots are its global scope, what its interpreter keeps, and the values its
// registered host objects, host functions and listeners hand over in traceValues. A value an
// embedder obtains (a result, a global, an event payload) stays valid across a later run or
// callback only while something the collector sees holds it: a global, a JsRootedValues, or a
// host object's traceValues. Host objects registered with the runtime are kept alive by it for
// as long as it lives.
//
// A runtime is used by one thread at a time; runtimes share no mutable state, so several may
// run on different threads at once.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/runtime/JsEventListener.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsHostCallable.h"
#include "javascript/runtime/JsHostObject.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsScope;

class JsRuntime : public Lang::Object {
    VX_OBJECT(JsRuntime, "Vx.Js.JsRuntime", Lang::Object)
public:
    JsRuntime();
    ~JsRuntime() override;

    // Declares the built-in globals, once; a run does this first, so built-ins replace
    // same-named globals registered before the first run.
    void ensureBuiltinsRegistered();
    void registerGlobal(const Ref<Lang::String>& name, const JsValue& value);
    void registerHostObject(const Ref<Lang::String>& name, const Ref<JsHostObject>& object);
    void registerHostFunction(const Ref<Lang::String>& name, const Ref<JsHostCallable>& function);
    void addEventListener(const Ref<JsEventListener>& listener);
    // Calls every listener in order, including ones added during the dispatch.
    void dispatchEvent(const Ref<Lang::String>& name, const JsValue& payload);

    JsValue run(const Ref<Lang::String>& source) { return runNamed(source, VX_STR("<script>")); }
    // Tokenizes, parses and runs the source in the global scope; the value of its last
    // statement. Syntax and runtime errors propagate as raised.
    JsValue runNamed(const Ref<Lang::String>& source, const Ref<Lang::String>& scriptName);
    std::optional<JsValue> getGlobal(const Ref<Lang::String>& name) const;
    JsValue callFunction(const JsValue& function, const JsValue& thisValue, const std::vector<JsValue>& arguments);

    // The longest a run or a call from the embedder may take, in milliseconds; 0 for no limit.
    // The clock starts when the embedder enters the runtime (a run, a call back), not at a
    // nested run of host code inside it, and a script past the limit is stopped with a
    // JsInterruptedError that its own try statements do not see.
    void setTimeLimitMillis(int64_t millis) noexcept { timeLimitMillis_ = millis; }
    int64_t getTimeLimitMillis() const noexcept { return timeLimitMillis_; }
    // The time the running script has left, for host code that blocks (a command it runs, a
    // request it waits for): nullopt when the run has no limit, 0 once it passed.
    std::optional<int64_t> remainingMillis() const noexcept { return heap_->runDeadline().remainingMillis(); }
    // Stops the running script (as a check in its code would) when its time has passed.
    void checkTimeLimit() { heap_->runDeadline().checkClock(); }
    // For host code that called back into the runtime, in the handler of what the call raised: a
    // stop of the run (past its time limit) goes on while a script of this runtime is still
    // running, since the host call it is in must end that script too (its stop flag is lowered
    // by now, so caught there it would run on with no limit); anything else, and the stop of a
    // call that was the outermost, is the handler's.
    void passStop(const RaisedBase& raised) const;

    void setJitMode(int32_t mode) noexcept { jitMode_ = mode; }
    int32_t getJitMode() const noexcept { return jitMode_; }
    void setPrecompile(bool on) noexcept { precompile_ = on; }
    bool getPrecompile() const noexcept { return precompile_; }
    // The JIT's statistics text (its translated functions, process-wide); printJitStats writes
    // it to standard output with one more line end.
    Ref<Lang::String> getJitStats() const;
    void printJitStats() const;

    // The heap, for embedders that build objects and arrays for scripts.
    JsHeap& heap() noexcept { return *heap_; }
    JsInterpreter& interpreter() noexcept { return *interpreter_; }

private:
    class Roots final : public JsRootSource {
    public:
        explicit Roots(JsRuntime& runtime) : runtime_(runtime) {}
        void traceRoots(JsTracer& tracer) override;

    private:
        JsRuntime& runtime_;
    };

    // Released after the heap, and with it the runtime's functions: their translations end then.
    struct TranslationsEnd {
        TranslationsEnd() = default;
        TranslationsEnd(const TranslationsEnd&) = delete;
        TranslationsEnd& operator=(const TranslationsEnd&) = delete;
        ~TranslationsEnd();
    } translationsEnd_;
    // Declared first of the rest, released last of them: everything below may point into it.
    std::unique_ptr<JsHeap> heap_;
    JsScope* globalScope_;
    Ref<JsLexer> lexer_;
    Ref<JsInterpreter> interpreter_;
    std::vector<Ref<JsEventListener>> listeners_;
    std::vector<Ref<JsHostObject>> hostObjects_;
    std::vector<Ref<JsHostCallable>> hostFunctions_;
    class Entry;
    bool builtinsRegistered_ = false;
    int64_t timeLimitMillis_ = 0;
    int32_t entries_ = 0;
    int32_t jitMode_ = 1;
    bool precompile_ = false;
    Roots roots_{*this};
};

}  // namespace Vx::Js
