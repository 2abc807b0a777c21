// Vx::Util::Math: the constants pi and e, trigonometry and angle conversion over the C
// library's functions; nothing is checked, so out-of-domain arguments give what libm gives.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Util {

class Math : public Lang::Object {
    VX_OBJECT(Math, "Vx.Util.Math", Lang::Object)
public:
    static constexpr double PI = 3.141592653589793;
    static constexpr double E = 2.718281828459045;

    static double sin(double x) noexcept;
    static double cos(double x) noexcept;
    static double tan(double x) noexcept;
    static double asin(double x) noexcept;
    static double acos(double x) noexcept;
    static double atan(double x) noexcept;
    static double atan2(double y, double x) noexcept;
    // Multiplied first, then divided, so 180 degrees is exactly PI and back.
    static double toRadians(double degrees) noexcept { return (degrees * PI) / 180.0; }
    static double toDegrees(double radians) noexcept { return (radians * 180.0) / PI; }
};

}  // namespace Vx::Util
