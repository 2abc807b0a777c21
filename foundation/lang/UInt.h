// Vx::Lang::UInt: the 32-bit unsigned integer value type.
//
// parse reads like the C library's strtoul in base 10 on 64-bit long (saturating there) and
// keeps the low 32 bits of the result.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class UInt : public Detail::IntegerValue<uint32_t> {
    VX_VALUE_TYPE("Vx.Lang.UInt")
public:
    using Value = uint32_t;
    // Every conversion but to its own type.
    static uint32_t toUInt(uint32_t) = delete;
    static constexpr int32_t hash(uint32_t v) noexcept { return static_cast<int32_t>(v); }
    // Never fails: text without a number, or a null text, gives 0.
    static uint32_t parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
