#include "toolkit/controls/VStack.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/controls/StackShare.h"
#include "toolkit/text/WrappedTextView.h"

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
    // A wrapped text is as tall as its lines at the width it gets here, so it wraps to that
    // width before the heights are shared out; otherwise it would get the height of the lines
    // it had at its last width and show the rest cut off.
    for (const Ref<View>& child : children) {
        if (!child->visible || !child->getWindow() ||
            !child->isInstanceOf(WrappedTextView::vxStaticClass()))
            continue;
        auto* text = static_cast<WrappedTextView*>(child.get());
        double contentWidth =
            std::max(innerWidth() - (text->margin->left + text->margin->right + text->padding->left +
                                     text->padding->right + text->borderWidths->left +
                                     text->borderWidths->right),
                     0.0);
        if (contentWidth != text->wrapWidth || !text->cachedLines) text->rewrap(contentWidth);
    }
    double mainMin = innerMinHeight();
    double growSum = sumGrowY();
    StackShare::place(*this, axis, spacing, mainMin, growSum);
}

}  // namespace Vx::Uix
