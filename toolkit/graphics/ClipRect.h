// Vx::Uix::ClipRect: the clip rectangle of the drawing interface's clip stack, a value.
//
// The visible area (x, y, width, height) is in absolute target pixels, so drawing never has to
// add the translation to it; the origin and view size record the view the clip belongs to, so
// a child's clip can be derived from its position relative to that view.
#pragma once

namespace Vx::Uix {

struct ClipRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    double viewWidth = 0.0;
    double viewHeight = 0.0;

    // All eight fields equal (a clip is always equal to itself, NaN fields included).
    bool equals(const ClipRect& other) const noexcept {
        return this == &other ||
               (x == other.x && y == other.y && width == other.width && height == other.height &&
                originX == other.originX && originY == other.originY &&
                viewWidth == other.viewWidth && viewHeight == other.viewHeight);
    }
    bool operator==(const ClipRect& other) const noexcept { return equals(other); }

    // The clip of a child area at (x, y) relative to this clip's origin, of the given size: the
    // visible area only shrinks (never below zero), while the origin follows the child even when
    // it lies wholly outside.
    ClipRect createInnerClipRect(double childX, double childY, double childWidth,
                                 double childHeight) const noexcept;
};

}  // namespace Vx::Uix
