/*
 * Asks for room for a rule and draws it as parallel one-pixel lines, the first through the middle
 * of the content area.
 */
#include "toolkit/controls/Separator.h"

#include "foundation/lang/Exception.h"
#include "toolkit/controls/SeparatorOrientation.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

Separator::Separator(int32_t orientation) : orientation(orientation) {}

double Separator::minWidth() {
    // Only the thickness counts across the line, and a fixed length along it: with the defaults a
    // vertical separator adds 1 to the base minimum width and 20 to the base minimum height.
    double across = orientation == SeparatorOrientation::Vertical ? thickness : preferredLength;
    return View::minWidth() + across;
}

double Separator::minHeight() {
    double across = orientation == SeparatorOrientation::Horizontal ? thickness : preferredLength;
    return View::minHeight() + across;
}

void Separator::setDefaultPadding() { setPadding(2.0); }

void Separator::setDefaultBorder() { setBorderWidths(0.0); }

void Separator::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    g.setForegroundPen(pen);
    double left = borderWidths->left + padding->left;
    double top = borderWidths->top + padding->top;
    double iw = innerWidth(), ih = innerHeight();
    // A fractional thickness rounds up: 2.5 draws the lines for k = 0, 1 and 2.
    for (int32_t k = 0; k < thickness; k++) {
        if (orientation == SeparatorOrientation::Horizontal) {
            double ly = top + ih * 0.5 + k;
            g.drawLine(left, ly, left + iw - 1.0, ly);
        } else {
            double lx = left + iw * 0.5 + k;
            g.drawLine(lx, top, lx, top + ih - 1.0);
        }
    }
}

}  // namespace Vx::Uix
