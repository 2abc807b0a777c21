// VxTest::JitPpc: hand-made compiled functions for the PowerPC back end's tests (constants are
// numbers or, written as strings, string constants) and the golden lines of GNU as
// (goldens/ppc32.golden, "name: hex bytes").
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/BuildPaths.h"

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"

namespace VxTest::JitPpc {

using Constant = std::variant<double, const char*>;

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

inline std::map<std::string, std::string> goldens() {
    std::map<std::string, std::string> lines;
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/javascript/jit_ppc/goldens/ppc32.golden");
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(": ");
        if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return lines;
}

}  // namespace VxTest::JitPpc
