/*
 * Hosts one optional child inside its own insets and forwards attaching, painting, layout and
 * pointer input to it. Each method tolerates a null child. The child is laid out in this view's
 * coordinates, so hit testing and mouse events subtract its origin before passing a point on.
 */
#include "toolkit/controls/ListView.h"

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"

namespace Vx::Uix {

double ListView::minWidth() {
    VX_FRAME();
    return (child ? child->minWidth() : 0.0) + View::minWidth();
}

double ListView::minHeight() {
    VX_FRAME();
    return (child ? child->minHeight() : 0.0) + View::minHeight();
}

void ListView::setDefaultPadding() { setPadding(4.0, 2.0); }

void ListView::setDefaultBorder() { setBorderWidths(2.0, 1.0); }

void ListView::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    // The host attaches before its child, and onDetach keeps the same order.
    View::onAttach(context);
    if (child) child->onAttach(context);
}

void ListView::onDetach() {
    VX_FRAME();
    View::onDetach();
    if (child) child->onDetach();
}

void ListView::setRepaintFlagsTree() {
    VX_FRAME();
    View::setRepaintFlagsTree();
    if (child) child->setRepaintFlagsTree();
}

void ListView::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    // Painted after View::paint, so pen 0 covers whatever that drew in this box.
    g.setForegroundPen(0);
    g.fillRect(0.0, 0.0, paintedWidth() - 1.0, paintedHeight() - 1.0);
}

void ListView::paintAll(Graphics& g) {
    VX_FRAME();
    paintAllWithContent(g, child);
}

void ListView::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    if (child)
        child->layout(margin->left + borderWidths->left + padding->left,
                      margin->top + borderWidths->top + padding->top, innerWidth(), innerHeight());
}

// The host is added before its child, so the list runs from outer to inner views. A point that
// misses the host adds nothing and skips the child.
bool ListView::buildHitTree(const Ref<ViewList>& list, double px, double py) {
    VX_FRAME();
    if (!View::hitTest(px, py)) return false;
    list->add(Ref<View>(this));
    if (child) child->buildHitTree(list, px - child->x, py - child->y);
    return true;
}

bool ListView::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // A release is passed on even from outside the box, so a child pressed earlier still learns
    // that the button went up.
    if (!contains(px, py) && type != MouseEventType::ButtonUp) return false;
    if (!child) return false;
    // With the child at x 6, a press at px 10 reaches it as 4. The child's answer decides whether
    // the event counts as handled.
    return child->onMouseEvent(type, button, px - child->x, py - child->y);
}

}  // namespace Vx::Uix
