// Vx::Lang::Float: the IEEE 754 binary32 value type.
//
// Text is printf "%g" of the value widened to double, parse is strtof (rounding directly to
// single precision), both in the "C" locale. Conversions to integers are those of Double on
// the widened value, which is exact.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class Float : public Detail::FloatingValue<float> {
    VX_VALUE_TYPE("Vx.Lang.Float")
public:
    using Value = float;
    static constexpr double toDouble(float v) noexcept { return static_cast<double>(v); }
    // Never fails: text without a number, or a null text, gives 0.
    static float parse(const Ref<String>& text) noexcept;
};

}  // namespace Vx::Lang
