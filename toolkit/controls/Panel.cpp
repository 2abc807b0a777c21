/*
 * Passes nearly every view operation on to a single optional child after doing the panel's own
 * share through View. Sizes come up from the child and layout goes down to it, while input is
 * shifted into the child's coordinates by subtracting its x and y. A child set before the panel is
 * attached receives the context in onAttach, and one set later receives it in setChild.
 */
#include "toolkit/controls/Panel.h"

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"

namespace Vx::Uix {

Panel::Panel() : borderPens(make<BorderPens>(1, 1, 2, 2)) {}

// A child that outlives the panel must not keep a link to it.
Panel::~Panel() {
    // A child that has since been placed under another parent keeps that newer link.
    if (child && child->parentView == this) child->parentView = nullptr;
}

void Panel::setChild(const Ref<View>& view) {
    VX_FRAME();
    // The link is cleared before `child` is overwritten, because that assignment may drop the last
    // reference to the old view.
    if (child && child != view) child->parentView = nullptr;
    child = view;
    if (!view) return;
    view->parentView = this;
    if (viewContext) view->onAttach(viewContext);
}

double Panel::minWidth() {
    VX_FRAME();
    double base = 0.0;
    // Zero counts as a set width. With 120 the result is 120 plus View's share, even if the child
    // asks for 200.
    if (preferredWidth >= 0.0)
        base = preferredWidth;
    else if (child)
        base = child->minWidth();
    return base + View::minWidth();
}

double Panel::minHeight() {
    VX_FRAME();
    return (child ? child->minHeight() : 0.0) + View::minHeight();
}

void Panel::setDefaultPadding() { setPadding(4.0, 2.0); }

void Panel::setDefaultBorder() { setBorderWidths(2.0, 1.0); }

void Panel::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    View::onAttach(context);
    if (child) child->onAttach(context);
}

void Panel::onDetach() {
    VX_FRAME();
    View::onDetach();
    if (child) child->onDetach();
}

void Panel::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    g.setForegroundPen(backgroundPen);
    // The corners are inclusive: a painted width of 50 fills columns 0 to 49. The border must
    // follow the fill, which would otherwise cover it.
    g.fillRect(0.0, 0.0, paintedWidth() - 1.0, paintedHeight() - 1.0);
    if (drawBorder) paintNativeBorder(g, borderPens);
}

void Panel::paintAll(Graphics& g) {
    VX_FRAME();
    paintAllWithContent(g, child);
}

void Panel::invalidateOverlapping(const Ref<Rectangle>& rect) {
    VX_FRAME();
    View::invalidateOverlapping(rect);
    if (child) child->invalidateOverlapping(rect);
}

void Panel::collectFocusable(const Ref<ViewList>& list) {
    VX_FRAME();
    // The panel goes in ahead of its child, so the list runs from parent to descendant.
    if (isFocusable()) list->add(Ref<View>(this));
    if (child) child->collectFocusable(list);
}

bool Panel::hasDirtyOverlapping(const Ref<Rectangle>& rect) {
    VX_FRAME();
    // A rectangle that misses the panel ends the search here, without asking the child.
    if (!rectsOverlap(computeWindowRect(), rect)) return false;
    if (repaintRequested) return true;
    return child ? child->hasDirtyOverlapping(rect) : false;
}

void Panel::setRepaintFlagsTree() {
    VX_FRAME();
    View::setRepaintFlagsTree();
    if (child) child->setRepaintFlagsTree();
}

void Panel::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    // The child's origin is relative to the panel's outer corner: margin 1, border 2 and padding 4
    // on the left put it at x = 7.
    if (child)
        child->layout(margin->left + borderWidths->left + padding->left,
                      margin->top + borderWidths->top + padding->top, innerWidth(), innerHeight());
}

bool Panel::buildHitTree(const Ref<ViewList>& list, double px, double py) {
    VX_FRAME();
    if (!View::hitTest(px, py)) return false;
    list->add(Ref<View>(this));
    if (child) child->buildHitTree(list, px - child->x, py - child->y);
    // The panel itself was hit, so the result is true even when the child was missed.
    return true;
}

bool Panel::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    return child ? child->onKeyboardEvent(type, code, character) : false;
}

bool Panel::onMouseWheel(double delta, double px, double py) {
    VX_FRAME();
    if (!contains(px, py) || !child) return false;
    return child->onMouseWheel(delta, px - child->x, py - child->y);
}

bool Panel::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (!visible) return false;
    bool inside = contains(px, py);
    // A release is passed on even from outside the panel, so that a child that saw the press can
    // end its pressed state.
    if ((inside || type == MouseEventType::ButtonUp) && child) {
        double cx = px - child->x, cy = py - child->y;
        // Only moves are filtered by the child's hit test; for presses, releases and other types
        // the child must check the position itself.
        bool offer = type != MouseEventType::Move || child->hitTest(cx, cy);
        if (offer && child->onMouseEvent(type, button, cx, cy)) return true;
    }
    return View::onMouseEvent(type, button, px, py);
}

}  // namespace Vx::Uix
