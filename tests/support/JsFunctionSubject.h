// VxTest::JsFunctionSubject: a script function in a runtime of its own, for tests that set both
// sides of a differential run (the JIT off against a JIT mode): the runtime reads the source in
// the given mode, the function is looked up by name, and calls pass numbers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"

namespace VxTest {

struct JsFunctionSubject {
    Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    Vx::Js::JsValue function;

    JsFunctionSubject(int32_t mode, const std::string& source, const char* name = "f") {
        runtime->setJitMode(mode);
        runtime->run(Vx::Lang::String::fromUtf8(source));
        auto found = runtime->getGlobal(Vx::Lang::String::fromUtf8(name));
        EXPECT_TRUE(found && found->kind == Vx::Js::JsValueType::FUNCTION);
        if (found) function = *found;
    }
    Vx::Js::JsValue call(const std::vector<double>& args) {
        std::vector<Vx::Js::JsValue> values;
        for (double a : args) values.push_back(Vx::Js::JsValue::fromNumber(a));
        return runtime->callFunction(function, Vx::Js::JsValue::fromUndefined(), values);
    }
    Vx::Js::JsCompiledFunction* compiled() { return function.functionValue ? function.functionValue->compiled.get() : nullptr; }
};

}  // namespace VxTest
