// VxTest::Jit::Callees: the functions a direct call may name, in a runtime of their own (two(a, b),
// one(a), none(), four(a, b, c, d), cold(a), which stays untranslated, and number, which holds 3):
// `give` hands one native code at a made-up address, made by the mode named (with a stop word,
// for code that may leave by its stop exit); the code is taken back when the object goes.
#pragma once

#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitVm.h"

namespace VxTest::Jit {

struct Callees {
    Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    Vx::Js::JsScope* scope = nullptr;
    std::vector<Vx::Js::JsCompiledFunction*> given;

    Callees() {
        runtime->setJitMode(Vx::Js::Jit::JitMode::NONE);
        runtime->run(VX_STR("function two(a, b) { return a + b; } function one(a) { return a; } function none() { return 1; }"
                            " function four(a, b, c, d) { return a; } function cold(a) { return a; } var number = 3;"
                            " two(1, 2); one(1); none(); four(1, 2, 3, 4); cold(1);"));
        scope = value("one").functionValue->closure;
    }
    ~Callees() {
        for (Vx::Js::JsCompiledFunction* f : given) {
            Vx::Js::Jit::JitVm::forgetNativeCode(f->nativeCode);
            f->nativeCode = 0;
            f->long64 = false;
        }
    }
    Callees(const Callees&) = delete;
    Callees& operator=(const Callees&) = delete;

    Vx::Js::JsValue value(const char* name) { return *runtime->getGlobal(Vx::Lang::String::fromUtf8(name)); }
    Vx::Js::JsCompiledFunction& compiled(const char* name) { return *value(name).functionValue->compiled; }
    Vx::Js::JsCompiledFunction& give(const char* name, int64_t handle, int32_t mode = Vx::Js::Jit::JitMode::LONG64,
                                     int64_t stopWord = 0) {
        Vx::Js::JsCompiledFunction& f = compiled(name);
        if (f.nativeCode) Vx::Js::Jit::JitVm::forgetNativeCode(f.nativeCode);
        f.nativeCode = handle;
        f.long64 = mode != Vx::Js::Jit::JitMode::INT32;
        Vx::Js::Jit::JitVm::noteNativeCode(f, mode, stopWord);
        given.push_back(&f);
        return f;
    }
};

}  // namespace VxTest::Jit
