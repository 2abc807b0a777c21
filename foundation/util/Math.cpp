/*
 * Forwards to the C++ library's double functions; angles are in radians, and atan2 takes y first
 * and picks the quadrant from both signs.
 */
#include "foundation/util/Math.h"

#include <cmath>

namespace Vx::Util {

double Math::sin(double x) noexcept { return std::sin(x); }
double Math::cos(double x) noexcept { return std::cos(x); }
double Math::tan(double x) noexcept { return std::tan(x); }
double Math::asin(double x) noexcept { return std::asin(x); }
double Math::acos(double x) noexcept { return std::acos(x); }
double Math::atan(double x) noexcept { return std::atan(x); }
double Math::atan2(double y, double x) noexcept { return std::atan2(y, x); }

}  // namespace Vx::Util
