// Vx::Lang::UShort: the 16-bit unsigned integer value type.
//
// parse reads like the C library's strtoul in base 10 on 64-bit long (saturating there) and
// keeps the low 16 bits of the result.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class UShort : public Detail::IntegerValue<uint16_t> {
    VX_VALUE_TYPE("Vx.Lang.UShort")
public:
    using Value = uint16_t;
    // Every conversion but to its own type.
    static uint16_t toUShort(uint16_t) = delete;
    static constexpr int32_t hash(uint16_t v) noexcept { return static_cast<int32_t>(v); }
    // Never fails: text without a number, or a null text, gives 0.
    static uint16_t parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
