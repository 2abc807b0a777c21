// Vx::Lang::ULong: the 64-bit unsigned integer value type.
//
// parse has a reader of its own: it skips only space, tab, LF and CR, takes an optional plus
// sign (a minus is no digit, so it reads 0), and accumulates decimal digits in 64 bits that
// wrap around on overflow.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class ULong : public Detail::IntegerValue<uint64_t> {
    VX_VALUE_TYPE("Vx.Lang.ULong")
public:
    using Value = uint64_t;
    // Every conversion but to its own type.
    static uint64_t toULong(uint64_t) = delete;
    // The two halves folded together: low 32 bits of v ^ (v >> 32), the shift without sign.
    static constexpr int32_t hash(uint64_t v) noexcept {
        uint64_t bits = static_cast<uint64_t>(v);
        return static_cast<int32_t>(static_cast<uint32_t>(bits ^ (bits >> 32)));
    }
    // Never fails: text without a number, or a null text, gives 0.
    static uint64_t parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
