// Vx::Lang::Int: the 32-bit signed integer value type.
//
// parse reads like the C library's strtol in base 10 on 64-bit long (saturating there) and
// keeps the low 32 bits of the result.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class Int : public Detail::IntegerValue<int32_t> {
    VX_VALUE_TYPE("Vx.Lang.Int")
public:
    using Value = int32_t;
    // Every conversion but to its own type.
    static int32_t toInt(int32_t) = delete;
    static constexpr int32_t hash(int32_t v) noexcept { return v; }
    // Never fails: text without a number, or a null text, gives 0.
    static int32_t parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
