// Vx::Lang::Byte: the 8-bit signed integer value type.
//
// parse reads like the C library's strtol in base 10 on 64-bit long (saturating there) and
// keeps the low 8 bits of the result.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class Byte : public Detail::IntegerValue<int8_t> {
    VX_VALUE_TYPE("Vx.Lang.Byte")
public:
    using Value = int8_t;
    // Every conversion but to its own type.
    static int8_t toByte(int8_t) = delete;
    static constexpr int32_t hash(int8_t v) noexcept { return static_cast<int32_t>(v); }
    // Never fails: text without a number, or a null text, gives 0.
    static int8_t parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
