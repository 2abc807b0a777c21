#include "toolkit/controls/VStack.h"

#include "foundation/lang/Exception.h"
#include "toolkit/controls/StackShare.h"

namespace Vx::Uix {

namespace {
constexpr StackShare::Axis axis = StackShare::Axis::Vertical;
}

VStack::VStack(double spacing) : spacing(spacing) {}

double VStack::sumGrowY() { return StackShare::sumGrow(*this, axis); }

double VStack::innerMinHeight() {
    VX_FRAME();
    return StackShare::mainMinimum(*this, axis, spacing);
}

double VStack::innerMinWidth() {
    VX_FRAME();
    return StackShare::crossMinimum(*this, axis);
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
    double mainMin = innerMinHeight();
    double growSum = sumGrowY();
    StackShare::place(*this, axis, spacing, mainMin, growSum);
}

}  // namespace Vx::Uix
