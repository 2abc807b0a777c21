// VxTest::Emu::ScriptOnMachine: runs a script method in the interpreter and as native code on an
// emulated processor, so a test can hold the two answers side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "script/jit/ScriptNativeMethod.h"
#include "script/vm/ScriptRuntime.h"
#include "tests/support/emu/EmulatedMachine.h"

namespace VxTest::Emu {

// A result as text ("INT 5", "STRING x", "VOID") or the failure's message ("raises ...").
inline std::string describe(const Vx::Script::ScriptValue& value) {
    using Vx::Script::ScriptKind;
    switch (value.kind()) {
    case ScriptKind::VOID: return "VOID";
    case ScriptKind::NULL_: return "NULL";
    case ScriptKind::INT: return "INT " + std::to_string(value.intValue());
    case ScriptKind::BOOL: return value.boolValue() ? "BOOL true" : "BOOL false";
    default: return "VALUE " + value.asString()->toStdString();
    }
}

class ScriptOnMachine {
public:
    ScriptOnMachine(Arch arch, const std::string& source) : machine_(arch), source_(source) {}

    EmulatedMachine& machine() { return machine_; }
    // The limits every runtime made from now on is given: a time limit in seconds (0: none)
    // and a step budget (negative: none).
    void limit(double seconds, int64_t steps) {
        seconds_ = seconds;
        steps_ = steps;
    }

    // The method (static, or on a new instance of the class) in the interpreter.
    std::string interpreted(const char* cls, const char* method, const std::vector<Vx::Script::ScriptValue>& args) {
        return run(cls, method, args, false);
    }
    // The same with every method as the processor's template code.
    std::string native(const char* cls, const char* method, const std::vector<Vx::Script::ScriptValue>& args) {
        UseMachine use(machine_);
        return run(cls, method, args, true);
    }
    // The method as directly compiled code (nothing when the direct compiler refuses it), with
    // the shims closed: direct code calls none but the branch check.
    std::optional<std::string> direct(const char* cls, const char* method, const std::vector<Vx::Script::ScriptValue>& args) {
        UseMachine use(machine_);
        auto runtime = makeRuntime();
        auto program = compile(*runtime);
        auto code = runtime->compileNative(*program, cls, method);
        if (!code) return std::nullopt;
        machine_.forbidShims(true);
        std::string text;
        try {
            text = describe(runtime->runDirect(*code, args));
        } catch (Vx::RaisedBase& raised) {
            text = std::string("raises ") + raised.message()->cString();
        }
        machine_.forbidShims(false);
        code->free();
        return text;
    }
    // The template code of a method entered with no receiver, as invokeViaNative does.
    std::string viaNative(const char* cls, const char* method, const std::vector<Vx::Script::ScriptValue>& args) {
        UseMachine use(machine_);
        auto runtime = makeRuntime();
        auto program = compile(*runtime);
        try {
            return describe(runtime->invokeViaNative(*program, cls, method, args));
        } catch (Vx::RaisedBase& raised) {
            return std::string("raises ") + raised.message()->cString();
        }
    }

private:
    Vx::Ref<Vx::Script::ScriptRuntime> makeRuntime() const {
        auto runtime = Vx::make<Vx::Script::ScriptRuntime>();
        runtime->setTimeLimitSeconds(seconds_);
        runtime->setStepBudget(steps_);
        return runtime;
    }

    Vx::Ref<Vx::Script::ScriptProgram> compile(Vx::Script::ScriptRuntime& runtime) {
        auto program = runtime.compile(Vx::Lang::String::fromUtf8(source_), Vx::Lang::String::fromUtf8("test.vxs"));
        if (program->hasErrors()) throw std::runtime_error(program->errors[0]->toStdString());
        return program;
    }

    std::string run(const char* cls, const char* method, const std::vector<Vx::Script::ScriptValue>& args, bool tiered) {
        auto runtime = makeRuntime();
        auto program = compile(*runtime);
        if (tiered) runtime->compileAllNative(*program);
        try {
            auto function = program->lookup(cls, method);
            if (!function) return "no method";
            Vx::Script::ScriptValue receiver;
            if (!function->isStatic) receiver = runtime->newInstance(*program, cls, {});
            return describe(runtime->call(*program, &receiver, *function, args));
        } catch (Vx::RaisedBase& raised) {
            return std::string("raises ") + raised.message()->cString();
        }
    }

    EmulatedMachine machine_;
    std::string source_;
    double seconds_ = 0;
    int64_t steps_ = -1;
};

}  // namespace VxTest::Emu
