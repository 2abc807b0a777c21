// VxTest::Jit::function: a hand-made compiled function for the 68020 translations' tests, its
// parameters in locals 0 to params - 1. Constants are numbers, strings written as "'text", or
// "true".
#pragma once

#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"

namespace VxTest::Jit {

inline Vx::Ref<Vx::Js::JsCompiledFunction> function(std::vector<int32_t> code, const std::vector<std::string>& constants,
                                                    int32_t params, int32_t locals) {
    auto f = Vx::make<Vx::Js::JsCompiledFunction>();
    f->code = std::move(code);
    for (const std::string& c : constants) {
        if (c == "true") f->constants.push_back(Vx::Js::JsValue::fromBool(true));
        else if (!c.empty() && c[0] == '\'') f->constants.push_back(Vx::Js::JsValue::fromString(Vx::Lang::String::fromUtf8(c.substr(1))));
        else f->constants.push_back(Vx::Js::JsValue::fromNumber(std::stod(c)));
    }
    f->paramCount = params;
    f->localCount = locals;
    for (int32_t p = 0; p < params; p++) f->paramSlots.push_back(p);
    return f;
}

}  // namespace VxTest::Jit
