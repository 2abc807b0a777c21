// Vx::Script::Jit::Arm64TemplateCompiler: arm64 template code for a script method.
//
// Every instruction other than the jumps and returns is a call of the op executor through the
// execop shim, leaving through the common exit when it reports a stop; the jumps are native
// branches (the conditional ones after the popbool shim) and RETURN stores the result through
// the storeret shim. Each generic instruction is 76 bytes whatever its operands.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "script/program/ScriptMethodInfo.h"

namespace Vx::Script::Jit {

class Arm64TemplateCompiler {
public:
    static std::optional<std::vector<uint8_t>> compile(const ScriptMethodInfo& method);
};

}  // namespace Vx::Script::Jit
