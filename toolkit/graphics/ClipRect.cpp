/*
 * Derives a child view's clip by moving the origin and intersecting the child's area with the
 * parent's visible area, both in absolute target pixels.
 */
#include "toolkit/graphics/ClipRect.h"

#include <algorithm>

namespace Vx::Uix {

ClipRect ClipRect::createInnerClipRect(double childX, double childY, double childWidth,
                                       double childHeight) const noexcept {
    const double newOriginX = originX + childX;
    const double newOriginY = originY + childY;
    // This clip's edge wins ties, so a child flush with it keeps the parent's value.
    const double left = newOriginX > x ? newOriginX : x;
    const double top = newOriginY > y ? newOriginY : y;
    const double right = std::min(x + width, newOriginX + childWidth);
    const double bottom = std::min(y + height, newOriginY + childHeight);
    ClipRect inner;
    inner.x = left;
    inner.y = top;
    // A child beyond the right edge, say left 120 against right 100, gets width 0 rather than -20.
    inner.width = right - left < 0.0 ? 0.0 : right - left;
    inner.height = bottom - top < 0.0 ? 0.0 : bottom - top;
    // The origin stays unclipped, so clips nested deeper still offset from the child's true
    // corner.
    inner.originX = newOriginX;
    inner.originY = newOriginY;
    inner.viewWidth = childWidth;
    inner.viewHeight = childHeight;
    return inner;
}

}  // namespace Vx::Uix
