// Vx::Lang::Long: the 64-bit signed integer value type.
//
// parse has a reader of its own: it skips only space, tab, LF and CR, takes one sign, and
// accumulates decimal digits in 64 bits that wrap around on overflow instead of saturating.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class Long : public Detail::IntegerValue<int64_t> {
    VX_VALUE_TYPE("Vx.Lang.Long")
public:
    using Value = int64_t;
    // Every conversion but to its own type.
    static int64_t toLong(int64_t) = delete;
    // The two halves folded together: low 32 bits of v ^ (v >> 32), the shift without sign.
    static constexpr int32_t hash(int64_t v) noexcept {
        uint64_t bits = static_cast<uint64_t>(v);
        return static_cast<int32_t>(static_cast<uint32_t>(bits ^ (bits >> 32)));
    }
    // Never fails: text without a number, or a null text, gives 0.
    static int64_t parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
