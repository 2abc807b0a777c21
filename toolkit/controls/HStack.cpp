#include "toolkit/controls/HStack.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Exception.h"
#include "toolkit/controls/StackShare.h"

namespace Vx::Uix {

HStack::HStack(double spacing) : spacing(spacing) {}

double HStack::sumGrowX() {
    int64_t sum = 0;
    for (const Ref<View>& c : *children)
        if (c->visible) sum += c->growX;
    return sum == 0 ? 1.0 : static_cast<double>(sum);
}

double HStack::innerMinWidth() {
    VX_FRAME();
    double total = 0.0;
    bool first = true;
    for (int32_t i = 0; i < children->getSize(); i++) {
        Ref<View> c = children->get(i);
        if (!c->visible) continue;
        if (!first) total += spacing;
        total += c->minWidth();
        first = false;
    }
    return total;
}

double HStack::innerMinHeight() {
    VX_FRAME();
    double tallest = 0.0;
    for (int32_t i = 0; i < children->getSize(); i++) {
        Ref<View> c = children->get(i);
        if (c->visible) tallest = std::max(tallest, c->minHeight());
    }
    return tallest;
}

double HStack::minWidth() {
    VX_FRAME();
    return innerMinWidth() + View::minWidth();
}

double HStack::minHeight() {
    VX_FRAME();
    return innerMinHeight() + View::minHeight();
}

bool HStack::isOpaque() { return false; }

void HStack::layoutChildren() {
    VX_FRAME();
    double left = margin->left + borderWidths->left + padding->left;
    double top = margin->top + borderWidths->top + padding->top;
    double extra = std::max(innerWidth() - innerMinWidth(), 0.0);
    double growSum = sumGrowX();
    double cx = left;
    for (int32_t i = 0; i < children->getSize(); i++) {
        Ref<View> c = children->get(i);
        if (!c->visible) {
            c->layout(cx, top, 0.0, 0.0);
            continue;
        }
        double w = StackShare::size(c->minWidth(), extra, growSum, c->growX);
        c->layout(cx, top, w, innerHeight());
        cx = spacing + std::trunc(cx + w);
    }
}

}  // namespace Vx::Uix
