// Vx::Script::Jit::M68kCompiler: self-contained 68020 code for a small Int-only static method.
//
// The code carries out every instruction itself, with the local slots in its LINK frame and
// the value stack on the machine stack, one 32-bit word per value, and never calls back into
// the runtime. Int arithmetic wraps at 32 bits as in the interpreter; a zero divisor gives the
// quotient 0 and leaves the dividend as the remainder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "script/program/ScriptMethodInfo.h"
#include "script/program/ScriptType.h"

namespace Vx::Script::Jit {

class M68kCompiler {
public:
    static std::optional<std::vector<uint8_t>> compile(const ScriptMethodInfo& method);
    static bool eligibleType(const ScriptType& type, bool allowVoid);
};

}  // namespace Vx::Script::Jit
