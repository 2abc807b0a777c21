#include "toolkit/controls/VStack.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Exception.h"
#include "toolkit/controls/StackShare.h"

namespace Vx::Uix {

VStack::VStack(double spacing) : spacing(spacing) {}

double VStack::sumGrowY() {
    int64_t sum = 0;
    for (const Ref<View>& c : *children)
        if (c->visible) sum += c->growY;
    return sum == 0 ? 1.0 : static_cast<double>(sum);
}

double VStack::innerMinHeight() {
    VX_FRAME();
    double total = 0.0;
    bool first = true;
    for (int32_t i = 0; i < children->getSize(); i++) {
        Ref<View> c = children->get(i);
        if (!c->visible) continue;
        if (!first) total += spacing;
        total += c->minHeight();
        first = false;
    }
    return total;
}

double VStack::innerMinWidth() {
    VX_FRAME();
    double widest = 0.0;
    for (int32_t i = 0; i < children->getSize(); i++) {
        Ref<View> c = children->get(i);
        if (c->visible) widest = std::max(widest, c->minWidth());
    }
    return widest;
}

double VStack::minWidth() {
    VX_FRAME();
    return innerMinWidth() + View::minWidth();
}

double VStack::minHeight() {
    VX_FRAME();
    return innerMinHeight() + View::minHeight();
}

bool VStack::isOpaque() { return false; }

void VStack::layoutChildren() {
    VX_FRAME();
    double left = margin->left + borderWidths->left + padding->left;
    double top = margin->top + borderWidths->top + padding->top;
    double extra = std::max(innerHeight() - innerMinHeight(), 0.0);
    double growSum = sumGrowY();
    double cy = top;
    for (int32_t i = 0; i < children->getSize(); i++) {
        Ref<View> c = children->get(i);
        if (!c->visible) {
            c->layout(left, cy, 0.0, 0.0);
            continue;
        }
        double h = StackShare::size(c->minHeight(), extra, growSum, c->growY);
        c->layout(left, cy, innerWidth(), h);
        cy = spacing + std::trunc(cy + h);
    }
}

}  // namespace Vx::Uix
