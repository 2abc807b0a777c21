// Vx::Lang::UByte: the 8-bit unsigned integer value type.
//
// parse reads like the C library's strtoul in base 10 on 64-bit long (saturating there) and
// keeps the low 8 bits of the result.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class UByte : public Detail::IntegerValue<uint8_t> {
    VX_VALUE_TYPE("Vx.Lang.UByte")
public:
    using Value = uint8_t;
    // Every conversion but to its own type.
    static uint8_t toUByte(uint8_t) = delete;
    static constexpr int32_t hash(uint8_t v) noexcept { return static_cast<int32_t>(v); }
    // Never fails: text without a number, or a null text, gives 0.
    static uint8_t parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
