/*
 * Passes painting, input, attachment and repaint bookkeeping down to an ordered list of children,
 * shifting points by each child's `x` and `y` on the way. Painting runs first to last, so later
 * children cover earlier ones; the hit path, the wheel and mouse moves run last to first, while
 * keys, other mouse events and findViewAt run first to last. paintAll uses up the repaint marks:
 * it paints the group's own dirty part, marks the children which that covered, then paints the
 * children. A child added to an attached group is attached at once, otherwise together with the
 * group.
 */
#include "toolkit/view/ViewGroup.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/PaintScope.h"

// The walks below hold the list and each child in locals while they call out: a child's
// handler may rebuild the group (a click that replaces a panel's content is common), and the
// call must not free the child or the list it is running in.

namespace Vx::Uix {

// The walks use the list without a null check, so it has to exist from the start.
ViewGroup::ViewGroup() : children(make<ViewList>()) {}

// A child that outlives its group (someone else still holds it) must not keep a link to the
// freed group.
ViewGroup::~ViewGroup() {
    if (!children) return;
    for (auto& child : children) {
        // A child since added to another group links to that one, and the link must stay.
        if (child && child->parentView == this) child->parentView = nullptr;
    }
}

void ViewGroup::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    Ref<ViewContext> keep = context;
    View::onAttach(keep);
    Ref<ViewList> list = children;
    for (int32_t i = 0; i < list->getSize(); ++i) {
        Ref<View> child = list->get(i);
        child->onAttach(keep);
    }
}

void ViewGroup::onDetach() {
    VX_FRAME();
    View::onDetach();
    Ref<ViewList> list = children;
    for (int32_t i = 0; i < list->getSize(); ++i) {
        Ref<View> child = list->get(i);
        child->onDetach();
    }
}

void ViewGroup::paintAll(Graphics& g) {
    VX_FRAME();
    if (!visible) return;
    bool full = g.shouldRepaintAll();
    bool paintSelf = full || repaintRequested;
    if (!paintSelf && !repaintPending && !hasDirtyRects()) return;
    // Cleared before the children paint, so that a request raised during their painting can mark
    // the group again.
    repaintPending = false;

    double px = paintedX(), py = paintedY(), pw = paintedWidth(), ph = paintedHeight();
    ClipRect own = narrowedToDirty(g, g.getCurrentClipRect().createInnerClipRect(px, py, pw, ph));
    bool dirty = paintSelf && own.width > 0.0 && own.height > 0.0;
    {
        // Clips without moving the origin, because `px` and `py` still count from the parent's
        // corner. The scope ends before the children paint, so their clip isn't narrowed to `own`.
        PaintScope clipOnly(g, own, 0.0, 0.0);
        if (dirty) beginPaintCycle();
        if (dirty && paintsSelf()) {
            PaintScope translated(g, px, py);
            paint(g);
            reportPaintedBounds(g, pw, ph);
        }
        markAsPainted();
    }

    // The children get the whole outer box as their clip, since one may wait for a repaint outside
    // the group's own dirty part.
    PaintScope scope(g, g.getCurrentClipRect().createInnerClipRect(x, y, width, height), x, y);
    if (dirty) {
        // The group's fill covered whatever of its children lies in `own`; a group that paints
        // nothing of its own is dirty only through them (a dialog layer that a change beneath
        // it asks to repaint).
        Ref<ViewList> list = children;
        for (int32_t i = 0; i < list->getSize(); ++i) list->get(i)->repaintWhereCovered(g, own);
    }
    paintChildren(g);
}

void ViewGroup::paintChildren(Graphics& g) {
    VX_FRAME();
    ClipRect clip = g.getCurrentClipRect();
    Ref<ViewList> list = children;
    for (int32_t i = 0; i < list->getSize(); ++i) {
        Ref<View> child = list->get(i);
        // The child's box is cut with the clip in absolute pixels. With a clip from 0 to 100,
        // origin 20 and a child at 90 that is 30 wide, left is 110 and right 100, so it is
        // skipped; so is one that only touches the edge.
        double left = std::max(clip.x, clip.originX + child->x);
        double top = std::max(clip.y, clip.originY + child->y);
        double right = std::min(clip.x + clip.width, clip.originX + child->x + child->width);
        double bottom = std::min(clip.y + clip.height, clip.originY + child->y + child->height);
        if (right > left && bottom > top) child->paintAll(g);
    }
}

void ViewGroup::invalidateOverlapping(const Ref<Rectangle>& rect) {
    VX_FRAME();
    Ref<Rectangle> keep = rect;
    // A miss ends the walk for the whole subtree, so a child reaching outside the group's box
    // isn't asked.
    if (!rectsOverlap(computeWindowRect(), keep)) return;
    View::invalidateOverlapping(keep);
    Ref<ViewList> list = children;
    for (int32_t i = 0; i < list->getSize(); ++i) {
        Ref<View> child = list->get(i);
        child->invalidateOverlapping(keep);
    }
}

void ViewGroup::collectFocusable(const Ref<ViewList>& list) {
    VX_FRAME();
    if (isFocusable()) list->add(Ref<View>(this));
    Ref<ViewList> kids = children;
    int32_t n = kids->getSize();
    for (int32_t i = 0; i < n; ++i) {
        Ref<View> child = kids->get(i);
        child->collectFocusable(list);
    }
}

bool ViewGroup::hasDirtyOverlapping(const Ref<Rectangle>& rect) {
    VX_FRAME();
    // The group's whole box counts here, even when only some rectangles of it are dirty.
    if (repaintRequested) return rectsOverlap(computeWindowRect(), rect);
    if (!repaintPending) return false;
    if (!rectsOverlap(computeWindowRect(), rect)) return false;
    Ref<ViewList> kids = children;
    int32_t n = kids->getSize();
    for (int32_t i = 0; i < n; ++i) {
        Ref<View> child = kids->get(i);
        if (child->hasDirtyOverlapping(rect)) return true;
    }
    return false;
}

void ViewGroup::setRepaintFlagsTree() {
    VX_FRAME();
    View::setRepaintFlagsTree();
    Ref<ViewList> list = children;
    for (int32_t i = 0; i < list->getSize(); ++i) {
        Ref<View> child = list->get(i);
        child->setRepaintFlagsTree();
    }
}

void ViewGroup::applyScrollOffset(double dy) {
    // Only direct children move; deeper views follow because their positions are relative to their
    // parent.
    for (const Ref<View>& child : children) child->y += dy;
}

void ViewGroup::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    layoutChildren();
}

bool ViewGroup::buildHitTree(const Ref<ViewList>& list, double px, double py) {
    VX_FRAME();
    if (!hitTest(px, py)) return false;
    // Added before the children are asked, which keeps the path outermost first. The first child
    // hit from the top ends the search, so siblings beneath it stay out of the path.
    list->add(Ref<View>(this));
    Ref<ViewList> kids = children;
    for (int32_t i = kids->getSize() - 1; i >= 0; --i) {
        Ref<View> child = kids->get(i);
        if (child->buildHitTree(list, px - child->x, py - child->y)) return true;
    }
    return true;
}

Ref<View> ViewGroup::findViewAt(double px, double py) {
    VX_FRAME();
    if (!contains(px, py)) return nullptr;
    Ref<ViewList> kids = children;
    // Where children overlap, the lowest one wins here, unlike in buildHitTree.
    for (int32_t i = 0; i < kids->getSize(); ++i) {
        Ref<View> child = kids->get(i);
        Ref<View> found = child->findViewAt(px - child->x, py - child->y);
        if (found) return found;
    }
    return Ref<View>(this);
}

bool ViewGroup::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    Ref<ViewList> kids = children;
    for (int32_t i = 0; i < kids->getSize(); ++i) {
        Ref<View> child = kids->get(i);
        if (child->onKeyboardEvent(type, code, character)) return true;
    }
    return false;
}

bool ViewGroup::onMouseWheel(double delta, double px, double py) {
    VX_FRAME();
    if (!contains(px, py)) return false;
    Ref<ViewList> kids = children;
    for (int32_t i = kids->getSize() - 1; i >= 0; --i) {
        Ref<View> child = kids->get(i);
        if (child->onMouseWheel(delta, px - child->x, py - child->y)) return true;
    }
    return false;
}

bool ViewGroup::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (!visible) return false;
    Ref<ViewList> kids = children;
    if (type == MouseEventType::Move) {
        for (int32_t i = kids->getSize() - 1; i >= 0; --i) {
            Ref<View> child = kids->get(i);
            double cx = px - child->x, cy = py - child->y;
            // The topmost child hit gives the final answer; even when it declines, nothing beneath
            // it sees the move.
            if (child->hitTest(cx, cy)) return child->onMouseEvent(type, button, cx, cy);
        }
        return false;
    }
    // A button-up outside still reaches the children, so that a press that began inside can
    // finish there.
    if (!contains(px, py) && type != MouseEventType::ButtonUp) return false;
    // No hit test is made here, so each child has to check the point itself: a press at x 5
    // reaches a child placed at 30 as -25.
    for (int32_t i = 0; i < kids->getSize(); ++i) {
        Ref<View> child = kids->get(i);
        if (child->onMouseEvent(type, button, px - child->x, py - child->y)) return true;
    }
    return false;
}

void ViewGroup::layoutChildren() {}

bool ViewGroup::paintsSelf() { return true; }

void ViewGroup::addChild(const Ref<View>& child) {
    VX_FRAME();
    Ref<View> keep = child;
    children->add(keep);
    // Linked before attaching, so that the child's onAttach can already reach its ancestors.
    keep->parentView = this;
    if (viewContext) keep->onAttach(viewContext);
}

void ViewGroup::removeChild(const Ref<View>& child) {
    VX_FRAME();
    // The argument may be a reference into the list itself.
    Ref<View> keep = child;
    children->remove(keep);
    keep->parentView = nullptr;
    keep->onDetach();
}

void ViewGroup::removeChildren() {
    VX_FRAME();
    Ref<ViewList> list = children;
    for (int32_t i = 0; i < list->getSize(); ++i) {
        Ref<View> child = list->get(i);
        child->parentView = nullptr;
        child->onDetach();
    }
    // A new list replaces the old one instead of emptying it, so a walk that still holds the old
    // list keeps its entries.
    children = make<ViewList>();
}

}  // namespace Vx::Uix
