/*
 * Lays children out in a row by handing the work to StackShare with the horizontal axis. The inner
 * minimums cover the children alone, and minWidth and minHeight add View's own minimum to them.
 */
#include "toolkit/controls/HStack.h"

#include "foundation/lang/Exception.h"
#include "toolkit/controls/StackShare.h"

namespace Vx::Uix {

namespace {
constexpr StackShare::Axis axis = StackShare::Axis::Horizontal;
}

HStack::HStack(double spacing) : spacing(spacing) {}

double HStack::sumGrowX() { return StackShare::sumGrow(*this, axis); }

double HStack::innerMinWidth() {
    VX_FRAME();
    return StackShare::mainMinimum(*this, axis, spacing);
}

double HStack::innerMinHeight() {
    VX_FRAME();
    return StackShare::crossMinimum(*this, axis);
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
    // Both totals are taken before placing, because place receives the minimum width and the grow
    // sum as inputs.
    double mainMin = innerMinWidth();
    double growSum = sumGrowX();
    StackShare::place(*this, axis, spacing, mainMin, growSum);
}

}  // namespace Vx::Uix
