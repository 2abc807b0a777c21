// VxTest::Jit::fn: a compiled function made by hand for the translators: its code, its constants
// (numbers, or strings written as "'text"), its parameter and local counts, parameter p in local p.
#pragma once

#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"

namespace VxTest::Jit {

inline Vx::Ref<Vx::Js::JsCompiledFunction> fn(std::vector<int32_t> code, std::vector<std::string> constants, int32_t params,
                                              int32_t locals) {
    auto f = Vx::make<Vx::Js::JsCompiledFunction>();
    f->code = std::move(code);
    for (const std::string& c : constants) {
        if (!c.empty() && c[0] == '\'') f->constants.push_back(Vx::Js::JsValue::fromString(Vx::Lang::String::fromUtf8(c.substr(1))));
        else f->constants.push_back(Vx::Js::JsValue::fromNumber(std::stod(c)));
    }
    f->paramCount = params;
    f->localCount = locals;
    for (int32_t p = 0; p < params; p++) f->paramSlots.push_back(p);
    return f;
}

}  // namespace VxTest::Jit
