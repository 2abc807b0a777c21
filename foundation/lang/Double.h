// Vx::Lang::Double: the IEEE 754 binary64 value type.
//
// Text is printf "%g" (six significant digits; nan, inf, -inf), parse is strtod, both in the
// "C" locale whatever the process locale is. Conversions to integers truncate toward zero and
// clamp to the target range (NaN gives 0); the types narrower than Int clamp to Int first and
// keep the low bits.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class Double : public Detail::FloatingValue<double> {
    VX_VALUE_TYPE("Vx.Lang.Double")
public:
    using Value = double;
    // Round to nearest, ties to even; beyond the Float range to an infinity of the same sign.
    static constexpr float toFloat(double v) noexcept {
        // A double at or past FLT_MAX plus half its unit rounds to infinity (the tie goes to
        // the even 2^128); the finite rest rounds to FLT_MAX or below.
        constexpr double overflow = 0x1.ffffffp127;
        if (v >= overflow) return std::numeric_limits<float>::infinity();
        if (v <= -overflow) return -std::numeric_limits<float>::infinity();
        constexpr float largest = std::numeric_limits<float>::max();
        if (v > static_cast<double>(largest)) return largest;
        if (v < -static_cast<double>(largest)) return -largest;
        return static_cast<float>(v);
    }
    // Never fails: text without a number, or a null text, gives 0.
    static double parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
