/*
 * Places children left to right and wraps them into rows. layoutChildren stores the height its
 * rows took in measuredHeight, and minHeight reports that from then on.
 */
#include "toolkit/controls/FlowView.h"

#include <algorithm>

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

double FlowView::minWidth() {
    VX_FRAME();
    double widest = 0.0;
    for (int32_t i = 0; i < children->getSize(); i++) widest = std::max(widest, children->get(i)->minWidth());
    return widest + View::minWidth();
}

double FlowView::minHeight() {
    VX_FRAME();
    // Until a layout has set a height, the estimate below stacks all children in one column.
    if (measuredHeight > 0.0) return measuredHeight;
    double total = 0.0;
    for (int32_t i = 0; i < children->getSize(); i++) {
        if (i > 0) total += vSpacing;
        total += children->get(i)->minHeight();
    }
    return total + View::minHeight();
}

void FlowView::layoutChildren() {
    VX_FRAME();
    double left = margin->left + borderWidths->left + padding->left;
    double top = margin->top + borderWidths->top + padding->top;
    // At least 1, so the wrap test never compares against a zero or negative width.
    double limit = innerWidth() < 1.0 ? 1.0 : innerWidth();
    double lineX = 0.0, rowTop = 0.0, rowHeight = 0.0;
    bool first = true;
    for (int32_t i = 0; i < children->getSize(); i++) {
        Ref<View> c = children->get(i);
        if (!c->visible) {
            c->layout(left, top, 0.0, 0.0);
            continue;
        }
        double w = c->minWidth(), h = c->minHeight();
        // The first visible child never wraps, even when too wide. With limit 100 and hSpacing 5,
        // widths 40 and 50 share a row; a following 30 wraps, since 100 + 30 > 100.
        if (!first && lineX + w > limit) {
            rowTop += rowHeight + vSpacing;
            lineX = 0.0;
            rowHeight = 0.0;
        }
        c->layout(left + lineX, top + rowTop, w, h);
        lineX += w + hSpacing;
        rowHeight = std::max(rowHeight, h);
        first = false;
    }
    measuredHeight = rowHeight + rowTop + View::minHeight();
}

}  // namespace Vx::Uix
