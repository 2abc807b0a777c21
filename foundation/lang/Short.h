// Vx::Lang::Short: the 16-bit signed integer value type.
//
// parse reads like the C library's strtol in base 10 on 64-bit long (saturating there) and
// keeps the low 16 bits of the result.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class Short : public Detail::IntegerValue<int16_t> {
    VX_VALUE_TYPE("Vx.Lang.Short")
public:
    using Value = int16_t;
    // Every conversion but to its own type.
    static int16_t toShort(int16_t) = delete;
    static constexpr int32_t hash(int16_t v) noexcept { return static_cast<int32_t>(v); }
    // Never fails: text without a number, or a null text, gives 0.
    static int16_t parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
