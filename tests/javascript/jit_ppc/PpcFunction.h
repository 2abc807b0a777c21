// VxTest::JitPpc: hand-made compiled functions for the PowerPC back end's tests. Constants are
// numbers or, written as strings, string constants.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"

namespace VxTest::JitPpc {

using Constant = std::variant<double, const char*>;

// The constants keep their order, so an index written in the code is the position in the constants
// argument. Parameters get the first slots: params = 2 gives paramSlots {0, 1}, and 0 or a
// negative count leaves the list empty. The counts are stored as given and not checked against the
// code, which lets a test build a function the back end must refuse.
inline Vx::Ref<Vx::Js::JsCompiledFunction> function(std::vector<int32_t> code, std::vector<Constant> constants = {},
                                                    int32_t params = 0, int32_t locals = 0) {
    auto f = Vx::make<Vx::Js::JsCompiledFunction>();
    f->code = std::move(code);
    for (const Constant& c : constants) {
        if (std::holds_alternative<double>(c)) f->constants.push_back(Vx::Js::JsValue::fromNumber(std::get<double>(c)));
        else f->constants.push_back(Vx::Js::JsValue::fromString(Vx::Lang::String::fromUtf8(std::get<const char*>(c))));
    }
    f->paramCount = params;
    f->localCount = locals;
    for (int32_t p = 0; p < params; p++) f->paramSlots.push_back(p);
    return f;
}

constexpr int32_t op(Vx::Js::JsOp o) { return static_cast<int32_t>(o); }

}  // namespace VxTest::JitPpc
