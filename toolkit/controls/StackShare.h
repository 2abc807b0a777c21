// Vx::Uix::StackShare: the whole-pixel arithmetic that both stacks share.
//
// Free space and grow sum are truncated to 32-bit integers (saturating, as Double.toInt does)
// and the share is E × grow ÷ G; the product is taken in 64 bits so that a huge free space
// with a large grow factor cannot overflow, and the quotient fits an Int again because grow
// never exceeds G.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/lang/Double.h"

namespace Vx::Uix {

class StackShare {
public:
    // The extra pixels a child of factor `grow` receives out of `extra` with the grow sum.
    static double share(double extra, double growSum, uint8_t grow) noexcept {
        int64_t e = Lang::Double::toInt(extra);
        int64_t g = Lang::Double::toInt(growSum);
        if (g == 0) return 0.0;
        return static_cast<double>(e * grow / g);
    }
    // The child's size along the axis: minimum plus share, truncated toward zero.
    static double size(double minimum, double extra, double growSum, uint8_t grow) noexcept {
        return std::trunc(minimum + share(extra, growSum, grow));
    }
};

}  // namespace Vx::Uix
