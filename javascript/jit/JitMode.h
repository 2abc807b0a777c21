// Vx::Js::Jit::JitMode: the JIT's modes, passed around as plain Int values.
#pragma once

#include <cstdint>

namespace Vx::Js::Jit {

struct JitMode {
    static constexpr int32_t NONE = 0;
    static constexpr int32_t INT32 = 1;
    static constexpr int32_t LONG64 = 2;
    static constexpr int32_t PPC32 = 3;
    static constexpr int32_t ARM64 = 4;
    static constexpr int32_t getValue(int32_t v) noexcept { return v; }
    JitMode() = delete;
};

}  // namespace Vx::Js::Jit
