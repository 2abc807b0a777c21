// The number conversions of the 64-bit value translation: op numbers as plain Int values, low
// words,
// truncation toward zero with saturation to 32 and 64 bits (NaN gives 0), the integrality test
// (a number is integral when it survives the trip through a 64-bit integer) and the 32-bit range
// test (NaN counts as in range).
#pragma once

#include <cmath>
#include <cstdint>

#include "javascript/bytecode/JsOp.h"

namespace Vx::Js::Jit::long64 {

constexpr int32_t opNumber(JsOp o) noexcept { return static_cast<int32_t>(o); }

inline int64_t toLong(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

inline int32_t toInt(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The low 32 bits of a 64-bit value: a number's low word, or a reference as an immediate holds it.
constexpr int32_t low32(int64_t v) noexcept { return static_cast<int32_t>(static_cast<uint64_t>(v)); }

inline bool integral(double x) noexcept { return static_cast<double>(toLong(x)) == x; }
inline bool in32(double x) noexcept { return !(x < -2147483648.0) && !(x > 2147483647.0); }
// A number a 32-bit immediate holds exactly: integral (so not NaN or an infinity) and in range.
inline bool exact32(double x) noexcept { return integral(x) && in32(x); }

}  // namespace Vx::Js::Jit::long64
