// Vx::Script::Jit::Ppc32TemplateCompiler: 32-bit PowerPC template code for a script method,
// with the structure of the arm64 one: an execop call per instruction, native branches for the
// jumps, and a common exit. Each generic instruction is 56 bytes whatever its operands.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "script/program/ScriptMethodInfo.h"

namespace Vx::Script::Jit {

class Ppc32TemplateCompiler {
public:
    static std::optional<std::vector<uint8_t>> compile(const ScriptMethodInfo& method);
};

}  // namespace Vx::Script::Jit
