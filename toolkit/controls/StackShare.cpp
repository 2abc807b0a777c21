/*
 * Measures and places the children of a stack along one axis. A stack first takes mainMinimum and
 * sumGrow, then hands both to place, which turns the space beyond the minimum into shares by grow
 * factor. Hidden children count neither in the sums nor in the spacing, so the three walks must
 * agree on which children are visible.
 */
#include "toolkit/controls/StackShare.h"

#include <algorithm>

#include "toolkit/view/ViewGroup.h"

namespace Vx::Uix {

namespace {

double minimumAlong(View& view, StackShare::Axis along) {
    return along == StackShare::Axis::Horizontal ? view.minWidth() : view.minHeight();
}

double minimumAcross(View& view, StackShare::Axis along) {
    return along == StackShare::Axis::Horizontal ? view.minHeight() : view.minWidth();
}

uint8_t growAlong(const View& view, StackShare::Axis along) {
    return along == StackShare::Axis::Horizontal ? view.growX : view.growY;
}

}  // namespace

double StackShare::sumGrow(const ViewGroup& stack, Axis along) {
    int64_t sum = 0;
    for (const Ref<View>& c : *stack.children)
        if (c->visible) sum += growAlong(*c, along);
    return sum == 0 ? 1.0 : static_cast<double>(sum);
}

double StackShare::mainMinimum(ViewGroup& stack, Axis along, double spacing) {
    double total = 0.0;
    bool first = true;
    for (int32_t i = 0; i < stack.children->getSize(); i++) {
        Ref<View> c = stack.children->get(i);
        if (!c->visible) continue;
        // Spacing goes in front of every visible child but the first, so a hidden child leaves no
        // double gap.
        if (!first) total += spacing;
        total += minimumAlong(*c, along);
        first = false;
    }
    return total;
}

double StackShare::crossMinimum(ViewGroup& stack, Axis along) {
    double largest = 0.0;
    for (int32_t i = 0; i < stack.children->getSize(); i++) {
        Ref<View> c = stack.children->get(i);
        if (c->visible) largest = std::max(largest, minimumAcross(*c, along));
    }
    return largest;
}

void StackShare::place(ViewGroup& stack, Axis along, double spacing, double mainMin,
                       double growSum) {
    const bool horizontal = along == Axis::Horizontal;
    double left = stack.margin->left + stack.borderWidths->left + stack.padding->left;
    double top = stack.margin->top + stack.borderWidths->top + stack.padding->top;
    double available = horizontal ? stack.innerWidth() : stack.innerHeight();
    // With too little room the extra is 0: children keep their minimum sizes and run past the
    // content area instead of shrinking.
    double extra = std::max(available - mainMin, 0.0);
    double position = horizontal ? left : top;
    for (int32_t i = 0; i < stack.children->getSize(); i++) {
        Ref<View> c = stack.children->get(i);
        if (!c->visible) {
            // The empty box replaces bounds from an earlier layout, and the position does not
            // advance.
            if (horizontal)
                c->layout(position, top, 0.0, 0.0);
            else
                c->layout(left, position, 0.0, 0.0);
            continue;
        }
        // Shares round down and the remainder is not handed out: 100 extra pixels with factors 1
        // and 2 give 33 and 66, leaving 1 pixel free at the end.
        double size =
            StackShare::size(minimumAlong(*c, along), extra, growSum, growAlong(*c, along));
        if (horizontal)
            c->layout(position, top, size, stack.innerHeight());
        else
            c->layout(left, position, stack.innerWidth(), size);
        // Truncating before the spacing is added lets the next child start on a whole pixel if the
        // spacing is whole.
        position = spacing + std::trunc(position + size);
    }
}

}  // namespace Vx::Uix
