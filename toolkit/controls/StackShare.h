// Vx::Uix::StackShare: the layout that both stacks share, written once for either axis.
//
// The stacks differ only in the axis their children follow: along it each visible child gets
// its minimum plus a share of the free space, across it the full content size. The stacks keep
// their own operations and delegate to these with their axis.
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

class ViewGroup;

class StackShare {
public:
    enum class Axis { Horizontal, Vertical };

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

    // The visible children's grow factors along the axis added up, or 1 when they add up to 0.
    static double sumGrow(const ViewGroup& stack, Axis along);
    // The visible children's minimum sizes along the axis with `spacing` between them.
    static double mainMinimum(ViewGroup& stack, Axis along, double spacing);
    // The largest minimum size across the axis of a visible child.
    static double crossMinimum(ViewGroup& stack, Axis along);
    // Lays the children out one after the other along the axis from the content corner, with
    // the stack's minimum along the axis and grow sum already taken; hidden children get an
    // empty box at the current position.
    static void place(ViewGroup& stack, Axis along, double spacing, double mainMin, double growSum);
};

}  // namespace Vx::Uix
