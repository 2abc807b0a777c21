// Vx::Script::Jit::Arm64Compiler: self-contained arm64 code for a small Int-only static method.
//
// The code carries out every instruction itself, on 64-bit slots: a value stack at X9 and the
// local slots below X29 share a 2,048-byte frame, so a method whose locals and deepest value
// stack could pass it is refused, as is one with locals beyond the 9-bit reach of its slots.
// Values are not narrowed to 32 bits: a compare or a division after an overflow sees the
// unwrapped value, and a zero divisor gives the quotient 0.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "script/program/ScriptMethodInfo.h"
#include "script/program/ScriptType.h"

namespace Vx::Script::Jit {

class Arm64Compiler {
public:
    static std::optional<std::vector<uint8_t>> compile(const ScriptMethodInfo& method);
    static bool eligibleType(const ScriptType& type, bool allowVoid);
};

}  // namespace Vx::Script::Jit
