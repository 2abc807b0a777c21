/*
 * Shows one child through a box of the view's own size, displaced by scrollY. layoutChildren
 * chooses the child's width, gives it its full height and can hold the view at the bottom as
 * content grows. paintAll picks up offset and height changes made since the last paint, and shifts
 * the child's y just while the child paints; the input methods add scrollY to the point instead.
 * Code that moves the offset clamps it through clampScrollY, which also refreshes the atBottom
 * flag that the next layout reads. Thumb drags begin in onMouseEvent and continue through the
 * window listener, even outside the view.
 */
#include "toolkit/controls/ScrollView.h"

#include <algorithm>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "toolkit/view/PaintScope.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::Double;

namespace {

// Ancestors that a see-through scroll view invalidates at most per forced repaint.
constexpr int32_t maxBackdropWalk = 64;

// Scroll views of this thread laying their content out only to measure it. A scroll view's
// own size never depends on its content (its minimum is 0 either way), so a scroll view that
// such a layout reaches takes its box and leaves its content to the layout that places it:
// scroll views nested n deep then cost n full layouts, where each level measuring the next
// once or twice and placing it once cost 2^n to 3^n.
thread_local int32_t measuringDepth = 0;

// Counts one measuring layout for the lifetime of the object, so the depth is restored even when a
// layout raises. Copying is ruled out because a copy would decrement without having incremented.
struct Measuring {
    Measuring() noexcept { measuringDepth++; }
    ~Measuring() { measuringDepth--; }
    Measuring(const Measuring&) = delete;
    Measuring& operator=(const Measuring&) = delete;
};

}  // namespace

ScrollView::ScrollView() = default;

// Content that outlives the scroll view must not keep a link to it, and neither may the
// window: a view released without being detached (a replaced child of a panel keeps its
// context) still has its listener registered there.
ScrollView::~ScrollView() {
    // The test matters because the child may already have been given to another parent, whose link
    // must stay.
    if (child && child->parentView == this) child->parentView = nullptr;
    disarmWindowListener();
}

void ScrollView::setChild(const Ref<View>& view) {
    VX_FRAME();
    // Setting the same view again skips the detaching. A view that is replaced loses its parent
    // link before its onDetach runs.
    if (child && (!view || child != view)) {
        Ref<View> old = child;
        old->parentView = nullptr;
        old->onDetach();
    }
    child = view;
    if (!view) return;
    view->parentView = this;
    // A child set before the view is attached gets its context later, from onAttach.
    if (viewContext) view->onAttach(viewContext);
}

bool ScrollView::scrollByPixels(double dy) {
    VX_FRAME();
    if (!needsScrollbar()) return false;
    double old = scrollY;
    scrollY += dy;
    clampScrollY();
    if (scrollY == old) return false;
    forceRepaintNow();
    return true;
}

// Moves the offset without asking for a repaint, unlike scrollByPixels; the next paintAll sees the
// difference through notifyScrollOffset.
bool ScrollView::adjustScrollY(double dy) {
    VX_FRAME();
    double old = scrollY;
    scrollY += dy;
    clampScrollY();
    return scrollY != old;
}

void ScrollView::scrollToBottomNow() {
    VX_FRAME();
    double target = maxScrollY();
    if (scrollY == target) return;
    scrollY = target;
    // The offset is already in range here; the call is for atBottom, which a layout with
    // stickToBottom relies on.
    clampScrollY();
}

void ScrollView::refreshNow() {
    VX_FRAME();
    forceRepaintNow();
}

// --- Geometry. ---

double ScrollView::contentHeight() {
    VX_FRAME();
    // Asked afresh each time and not cached, so the scroll bar, the limits and the thumb follow
    // the child's current minimum height, which can depend on the width it was last laid out at.
    return child ? child->minHeight() : 0.0;
}

bool ScrollView::needsScrollbar() {
    VX_FRAME();
    return contentHeight() > height;
}

double ScrollView::viewportWidth() {
    VX_FRAME();
    return needsScrollbar() ? width - scrollbarWidth : width;
}

double ScrollView::maxScrollY() {
    VX_FRAME();
    double m = contentHeight() - height;
    return m < 0.0 ? 0.0 : m;
}

void ScrollView::clampScrollY() {
    VX_FRAME();
    double m = maxScrollY();
    if (scrollY < 0.0) scrollY = 0.0;
    if (scrollY > m) scrollY = m;
    // One pixel of slack lets offsets rounded to whole pixels count as the bottom: with a limit of
    // 300.5, an offset of 300 still qualifies. Content that fits has limit 0 and is at the bottom
    // too.
    atBottom = scrollY >= m - 1.0;
}

double ScrollView::thumbHeight() {
    VX_FRAME();
    int64_t h = Double::toInt(height);
    int64_t c = Double::toInt(contentHeight());
    if (c <= 0) return minThumbHeight;
    // A view of 200 over content of 1000 gets a thumb of 200 * 200 / 1000 = 40. The 64-bit product
    // cannot overflow for 32-bit heights, and the last step keeps the thumb inside a view shorter
    // than 16 pixels.
    int64_t t = h * h / c;
    if (t < 16) t = 16;
    return static_cast<double>(std::min(t, h));
}

double ScrollView::thumbY() {
    VX_FRAME();
    int64_t m = Double::toInt(maxScrollY());
    if (m <= 0) return 0.0;
    int64_t track = Double::toInt(height - thumbHeight());
    if (track <= 0) return 0.0;
    // Maps the offset range onto the free track: at offset 400 of 800 with 160 pixels of track,
    // the thumb sits at 80.
    return static_cast<double>(static_cast<int64_t>(Double::toInt(scrollY)) * track / m);
}

void ScrollView::dragTo(double travel) {
    VX_FRAME();
    int64_t d = Double::toInt(travel);
    int64_t track = Double::toInt(height - thumbHeight());
    if (track < 1) return;
    int64_t range = Double::toInt(maxScrollY());
    // The inverse of thumbY, added to the offset at the press: with range 800 and track 160, a
    // pull of 10 pixels scrolls by 50. Pulling past either end is cut off by the clamp.
    scrollY = static_cast<double>(range * d / track + Double::toInt(dragStartScrollY));
    clampScrollY();
    forceRepaintNow();
}

// --- Layout. ---

void ScrollView::layoutChildren() {
    VX_FRAME();
    if (!child) return;
    double w = width, h = height, narrow = width - scrollbarWidth;
    // atBottom still describes the content before this layout. It has to be read now, because the
    // clamp at the end replaces it, and grown content would no longer count as being at the
    // bottom.
    bool stick = stickToBottom && atBottom;
    double chosen, m1;
    {
        // The layouts that measure the content, down to the next scroll views.
        Measuring measuring;
        // The full width, unless the content is then taller than the view.
        auto fullUnlessTaller = [&] {
            child->layout(0.0, 0.0, w, h);
            if (child->minHeight() <= h) return w;
            child->layout(0.0, 0.0, narrow, h);
            return narrow;
        };
        // Starting from the width chosen last time saves a pass: tall content that stays tall is
        // measured once at the narrow width instead of at both.
        if (narrowedForScrollbar) {
            // A narrowed child stays narrow while it is still taller than the view at that width.
            child->layout(0.0, 0.0, narrow, h);
            chosen = child->minHeight() > h ? narrow : fullUnlessTaller();
        } else {
            chosen = fullUnlessTaller();
        }
        // On each path above the last layout used the chosen width, so this height belongs to it.
        m1 = child->minHeight();
    }
    narrowedForScrollbar = chosen != w;
    // Outside the measuring scope, so scroll views further down now lay out their own content. The
    // child gets at least the view's height: in a view of 200, a minimum of 120 yields 200 and one
    // of 500 yields 500.
    child->layout(0.0, 0.0, chosen, std::max(h, m1));
    // The offset moves to the new bottom and the child is laid out again with it in place. If that
    // changes the child's minimum height, one more layout and a new bottom follow; there is no
    // further round, so the cost stays bounded.
    if (stick) {
        scrollY = maxScrollY();
        child->layout(0.0, 0.0, chosen, std::max(h, m1));
        double m2 = child->minHeight();
        if (m2 != m1) {
            child->layout(0.0, 0.0, chosen, std::max(h, m2));
            scrollY = maxScrollY();
        }
    }
    clampScrollY();
}

void ScrollView::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    // Measured only: the layout that places this view lays its content out.
    if (measuringDepth > 0) return;
    layoutChildren();
}

// --- The offset and the view tree. ---

double ScrollView::childScrollY() { return childShifted ? 0.0 : scrollY; }

bool ScrollView::notifyScrollOffset() {
    VX_FRAME();
    if (!child) return false;
    // Compares with the offset last reported, so several moves between two paints give one notice,
    // and a move there and back gives none.
    if (scrollY == lastNotifiedScrollY) return false;
    // Stored before the callbacks, so one that leads back here at the same offset is not told
    // again.
    lastNotifiedScrollY = scrollY;
    child->onScrollOffsetChanged(scrollY);
    if (onScroll) onScroll();
    return true;
}

void ScrollView::noteTopReached() {
    VX_FRAME();
    // Tests the position and not the arrival, so onTopReached runs again for each call made while
    // the offset is 0, such as further drag moves at the top.
    if (scrollY > 0.0) return;
    if (onTopReached) onTopReached();
}

void ScrollView::forceRepaintNow() {
    VX_FRAME();
    // A see-through view does not cover its own old pixels, so what lies behind it has to be drawn
    // again first.
    if (transparent) repaintBackdrop();
    requestRepaintTree();
    if (Window* window = getWindow()) window->repaint();
}

void ScrollView::repaintBackdrop() {
    VX_FRAME();
    View* ancestor = parentView;
    for (int32_t i = 0; ancestor && i < maxBackdropWalk; i++) {
        // Invalidates the ancestor over its whole rectangle. The walk includes the first opaque
        // ancestor and ends there, since nothing behind that one shows through.
        ancestor->invalidateOverlapping(ancestor->computeWindowRect());
        if (ancestor->isOpaque()) return;
        ancestor = ancestor->parentView;
    }
}

bool ScrollView::isOpaque() { return fillBackground && !transparent; }

void ScrollView::setRepaintFlagsTree() {
    VX_FRAME();
    View::setRepaintFlagsTree();
    // The view holds its child itself, so this walk, like the ones for invalidation, dirt and
    // focus below, has to pass the call on by hand.
    if (child) child->setRepaintFlagsTree();
}

Ref<Rectangle> ScrollView::toChildFrame(const Ref<Rectangle>& rect) {
    VX_FRAME();
    Ref<Rectangle> v = computeWindowRect();
    // Clips to the viewport without the scroll bar lane and stays in window coordinates. For a
    // view at y 50 with height 200, a rectangle from 20 to 80 becomes 50 to 80. A miss gives an
    // empty rectangle, which the callers test for before they go to the child.
    double left = std::max(rect->x, v->x);
    double right = std::min(rect->x + rect->width, v->x + viewportWidth());
    double top = std::max(rect->y, v->y);
    double bottom = std::min(rect->y + rect->height, v->y + height);
    if (left >= right || bottom <= top) return make<Rectangle>(0.0, 0.0, 0.0, 0.0);
    return make<Rectangle>(left, top, right - left, bottom - top);
}

void ScrollView::invalidateOverlapping(const Ref<Rectangle>& rect) {
    VX_FRAME();
    View::invalidateOverlapping(rect);
    if (!child) return;
    Ref<Rectangle> r = toChildFrame(rect);
    if (r->width > 0.0 && r->height > 0.0) child->invalidateOverlapping(r);
}

bool ScrollView::hasDirtyOverlapping(const Ref<Rectangle>& rect) {
    VX_FRAME();
    if (!rectsOverlap(computeWindowRect(), rect)) return false;
    // A pending repaint of the view itself counts for its whole box, without asking the child.
    if (repaintRequested) return true;
    if (!child) return false;
    Ref<Rectangle> r = toChildFrame(rect);
    if (r->width <= 0.0 || r->height <= 0.0) return false;
    return child->hasDirtyOverlapping(r);
}

void ScrollView::collectFocusable(const Ref<ViewList>& list) {
    VX_FRAME();
    // The view is listed ahead of whatever its content adds, so the list runs from the outside in.
    if (isFocusable()) list->add(Ref<View>(this));
    if (child) child->collectFocusable(list);
}

// --- Attaching. ---

double ScrollView::minWidth() { return 0.0; }
double ScrollView::minHeight() { return 0.0; }
void ScrollView::setDefaultPadding() { setPadding(0.0); }
void ScrollView::setDefaultBorder() { setBorderWidths(0.0); }

void ScrollView::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    View::onAttach(context);
    if (child) child->onAttach(context);
    Window* window = context ? context->getWindow() : nullptr;
    if (!window) return;
    // The handler holds a plain back link: the listener is disarmed and removed when the view
    // detaches or goes, so it never outlives the view.
    ScrollView* self = this;
    windowMouseListener = make<MouseEventListener>();
    windowMouseListener->handler = [self](const Ref<MouseEvent>& event) {
        self->onWindowMouse(event);
        return false;
    };
    window->addMouseEventListener(windowMouseListener);
}

void ScrollView::onDetach() {
    VX_FRAME();
    // Taken out first, while getWindow() can still find the window to remove it from.
    dropWindowListener();
    View::onDetach();
    if (child) child->onDetach();
}

void ScrollView::dropWindowListener() noexcept {
    if (!windowMouseListener) return;
    // Moving it out leaves the member null during the removal; the catch puts it back so that the
    // destructor can still disarm it.
    Ref<MouseEventListener> listener = std::move(windowMouseListener);
    try {
        if (Window* window = getWindow()) window->removeMouseEventListener(listener);
    } catch (RaisedBase&) {
        // Left in the window's list, it is disarmed below when the view goes.
        windowMouseListener = listener;
    }
}

void ScrollView::disarmWindowListener() noexcept {
    // A dispatch under way holds its own list of the listeners, so taking this one out of
    // the window's list is not enough once the view is gone: its handler must go too.
    if (windowMouseListener) windowMouseListener->handler = nullptr;
    dropWindowListener();
}

// --- Painting. ---

void ScrollView::paint(Graphics& g) {
    VX_FRAME();
    if (!fillBackground) return;
    // Stops short of the scroll bar lane, which paintScrollbar fills with its own track pen.
    double vw = viewportWidth(), h = height;
    if (vw <= 0.0 || h <= 0.0) return;
    g.setForegroundPen(backgroundPen);
    g.fillRect(0.0, 0.0, vw - 1.0, h - 1.0);
}

void ScrollView::paintAll(Graphics& g) {
    VX_FRAME();
    if (!visible) return;
    // Runs ahead of the height check, so a child that changes its height in answer to the offset
    // is laid out again in the same paint.
    bool changed = notifyScrollOffset();
    if (child) {
        double target = std::max(height, child->minHeight());
        // layoutChildren leaves the child at this height, so a difference means the content
        // changed since. In a view of 200, a child laid out at 500 that now wants 540 is laid out
        // again before it paints.
        if (child->height != target) {
            layoutChildren();
            // That layout may have moved the offset, by clamping it or by sticking to the bottom.
            notifyScrollOffset();
            changed = true;
        }
    }
    // A new offset or layout moves whatever the child shows, so its whole tree has to paint and
    // not just the parts that asked for it.
    if (changed && child) child->setRepaintFlagsTree();
    bool all = g.shouldRepaintAll() || repaintRequested;
    if (!changed && !all && !repaintPending && !hasDirtyRects()) return;
    repaintPending = false;

    double bx = paintedX(), by = paintedY(), bw = paintedWidth(), bh = paintedHeight();
    ClipRect outer = g.getCurrentClipRect();
    ClipRect region = outer.createInnerClipRect(bx, by, bw, bh);
    if (region.width <= 0.0 || region.height <= 0.0) return;
    // Without such a change the dirty parts are enough; after one the full box is kept.
    if (!changed) region = narrowedToDirty(g, region);
    bool painted = paintOwnBox(g, region, all);
    if (child) {
        // This clip ends at the viewport, so the child cannot paint into the scroll bar lane.
        PaintScope scope(g, outer.createInnerClipRect(x, y, viewportWidth(), height), x, y);
        // The child's y carries the offset only for its own paint step; restored even when
        // that step raises, so the next layout and hit test see the unshifted child.
        struct Unshift {
            ScrollView& view;
            Ref<View> child;
            ~Unshift() {
                // Adds back the current scrollY and not a saved copy, so the offset must stay as
                // it is while the child paints.
                child->y += view.scrollY;
                view.childShifted = false;
            }
        };
        // A separate reference, so the view that was shifted is also the one restored if the child
        // is replaced during its own painting.
        Ref<View> shifted = child;
        shifted->y -= scrollY;
        // Makes childScrollY report 0 for as long as the child's y already holds the offset;
        // otherwise it would be counted twice.
        childShifted = true;
        Unshift unshift{*this, shifted};
        // The background fill covered whatever of the child lies in the repainted region.
        if (painted && fillBackground) shifted->repaintWhereCovered(g, region);
        shifted->paintAll(g);
    }
    if (all && needsScrollbar()) {
        // Needs a scope of its own at full width, because the child's clip leaves out the lane.
        PaintScope scope(g, outer.createInnerClipRect(x, y, width, height), x, y);
        paintScrollbar(g);
        reportScrollbarBounds(g);
    }
}

void ScrollView::paintScrollbar(Graphics& g) {
    VX_FRAME();
    double left = width - scrollbarWidth;
    g.setForegroundPen(trackPen);
    g.fillRect(left, 0.0, width - 1.0, height - 1.0);
    g.setForegroundPen(thumbHovered || draggingThumb ? thumbActivePen : thumbPen);
    double ty = thumbY(), th = thumbHeight();
    g.fillRect(left + thumbInset, ty, width - thumbInset - 1.0, ty + th - 1.0);
}

void ScrollView::reportScrollbarBounds(Graphics& g) {
    VX_FRAME();
    // Has to run inside the view's PaintScope: the translation is taken as the view's top left
    // corner in the window.
    if (Window* window = getWindow())
        window->expandDirtyBounds(g.getTranslateX() + width - scrollbarWidth, g.getTranslateY(),
                                  scrollbarWidth, height);
}

// --- Thumb hit tests and hover. ---

bool ScrollView::isPointOverThumb(double px, double py) {
    VX_FRAME();
    if (!needsScrollbar()) return false;
    // Takes view coordinates and sets no right limit, as onMouseEvent has already turned away
    // points outside the view. The window variant below gets points from anywhere and tests both
    // sides.
    if (px < width - scrollbarWidth) return false;
    double ty = thumbY();
    return ty <= py && py < ty + thumbHeight();
}

bool ScrollView::cursorIsOverThumbWindow(double wx, double wy) {
    VX_FRAME();
    if (!needsScrollbar()) return false;
    Ref<Rectangle> r = computeWindowRect();
    double sx = r->x + width - scrollbarWidth;
    if (!(sx <= wx && wx < sx + scrollbarWidth)) return false;
    double ty = r->y + thumbY();
    return ty <= wy && wy < ty + thumbHeight();
}

void ScrollView::setThumbHovered(bool hovered) {
    VX_FRAME();
    if (thumbHovered == hovered) return;
    thumbHovered = hovered;
    forceRepaintNow();
}

void ScrollView::onMouseExit() {
    VX_FRAME();
    // During a drag the thumb keeps its active pen regardless, since paintScrollbar also tests
    // draggingThumb.
    if (thumbHovered) {
        thumbHovered = false;
        forceRepaintNow();
    }
}

// --- Input. ---

bool ScrollView::buildHitTree(const Ref<ViewList>& list, double px, double py) {
    VX_FRAME();
    if (!View::hitTest(px, py)) return false;
    list->add(Ref<View>(this));
    // A point on the scroll bar ends the search at this view, so content reaching under the lane
    // is not hit.
    if (needsScrollbar() && px >= width - scrollbarWidth) return true;
    // Turns a view point into a child point: at offset 300 with the child at y 0, a pointer at 20
    // hits the child's row 320.
    if (child) child->buildHitTree(list, px - child->x, py - child->y + scrollY);
    return true;
}

bool ScrollView::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (draggingThumb) {
        if (type == MouseEventType::Move) {
            // With a listener registered, onWindowMouse drives the drag; this is the fallback for
            // a view that has none.
            if (!windowMouseListener) dragTo(py - dragAnchorY);
            return true;
        }
        if (type == MouseEventType::ButtonUp) {
            draggingThumb = false;
            return true;
        }
    }
    if (!contains(px, py)) {
        if (thumbHovered) {
            thumbHovered = false;
            forceRepaintNow();
        }
        // A release outside still goes to the child, so that a press begun there can end, but it
        // is reported as not handled.
        if (type == MouseEventType::ButtonUp && child)
            child->onMouseEvent(type, button, px - child->x, py - child->y + scrollY);
        return false;
    }
    if (type == MouseEventType::Move) {
        bool over = isPointOverThumb(px, py);
        if (over != thumbHovered) {
            thumbHovered = over;
            forceRepaintNow();
        }
    }
    if (needsScrollbar() && px >= width - scrollbarWidth) {
        // Other events in the lane are declined and do not reach the child either.
        if (type != MouseEventType::ButtonDown || button != MouseButton::Left) return false;
        double ty = thumbY(), th = thumbHeight();
        if (ty <= py && py < ty + th) {
            draggingThumb = true;
            dragAnchorY = py;
            dragStartScrollY = scrollY;
        } else if (py < ty) {
            scrollY -= height;
            clampScrollY();
            noteTopReached();
            forceRepaintNow();
        } else {
            scrollY += height;
            clampScrollY();
            forceRepaintNow();
        }
        return true;
    }
    if (!child) return false;
    double cx = px - child->x, cy = py - child->y + scrollY;
    // Moves that miss the child are dropped, while presses and releases are passed on without this
    // test.
    if (type == MouseEventType::Move && !child->hitTest(cx, cy)) return false;
    return child->onMouseEvent(type, button, cx, cy);
}

void ScrollView::onWindowMouse(const Ref<MouseEvent>& event) {
    VX_FRAME();
    switch (event->type) {
        case MouseEventType::Move:
            if (draggingThumb) updateDragFromWindow(event->y);
            updateHoverFromWindow(event->x, event->y);
            break;
        case MouseEventType::ButtonDown:
            // Ends a drag whose release did not arrive. It needs window listeners to run before
            // the press reaches onMouseEvent, or it would cancel the drag that the same press
            // starts.
            if (draggingThumb) draggingThumb = false;
            updateHoverFromWindow(event->x, event->y);
            break;
        case MouseEventType::ButtonUp:
            if (draggingThumb) draggingThumb = false;
            if (!cursorIsOverThumbWindow(event->x, event->y) && thumbHovered) {
                thumbHovered = false;
                forceRepaintNow();
            }
            break;
        default:
            break;
    }
}

void ScrollView::updateDragFromWindow(double windowY) {
    VX_FRAME();
    Ref<Rectangle> r = computeWindowRect();
    // dragTo would do nothing without track to travel, and leaving here also keeps onTopReached
    // from running for a drag that cannot move.
    if (Double::toInt(height - thumbHeight()) < 1) return;
    // The anchor is in view coordinates, so the view's window position comes off first: a pointer
    // at 90, a view at 50 and an anchor of 10 make a travel of 30.
    dragTo(windowY - r->y - dragAnchorY);
    noteTopReached();
}

void ScrollView::updateHoverFromWindow(double wx, double wy) {
    VX_FRAME();
    bool over = cursorIsOverThumbWindow(wx, wy);
    if (over != thumbHovered) {
        thumbHovered = over;
        forceRepaintNow();
    }
}

bool ScrollView::onMouseWheel(double delta, double px, double py) {
    VX_FRAME();
    if (!contains(px, py)) return false;
    // The child is asked first, so the innermost view that can use the wheel gets it.
    if (child && child->onMouseWheel(delta, px - child->x, py - child->y + scrollY)) return true;
    if (!needsScrollbar()) return false;
    // Adds in 64 bits on whole numbers, so a large delta cannot overflow before the clamp brings
    // the result into range.
    int64_t next = static_cast<int64_t>(Double::toInt(scrollY)) +
                   static_cast<int64_t>(Double::toInt(delta)) * wheelStep;
    scrollY = static_cast<double>(next);
    clampScrollY();
    forceRepaintNow();
    if (delta < 0.0) noteTopReached();
    // Handled even at either end, so a scroll view around this one does not start moving when this
    // one stops.
    return true;
}

bool ScrollView::onKeyboardEvent(int32_t type, int32_t code, int32_t) {
    VX_FRAME();
    if (type != KeyboardEventType::KeyDown) return false;
    if (code != KeyboardEvent::CursorUp && code != KeyboardEvent::CursorDown) return false;
    // The arrow keys act on the view under the pointer, and not while the focus lies in it, which
    // leaves the keys to the focused content. The key counts as handled even when the offset is
    // already at its limit.
    if (!needsScrollbar() || !cursorIsOverMe() || focusIsInsideMe()) return false;
    scrollByPixels(code == KeyboardEvent::CursorUp ? -keyScrollStep : keyScrollStep);
    return true;
}

bool ScrollView::cursorIsOverMe() {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return false;
    double mx = window->getLastMouseX(), my = window->getLastMouseY();
    Ref<Rectangle> r = computeWindowRect();
    return r->x <= mx && mx < r->x + r->width && r->y <= my && my < r->y + r->height;
}

bool ScrollView::focusIsInsideMe() {
    VX_FRAME();
    Window* window = getWindow();
    if (!window || !window->getKeyboardFocus()) return false;
    // Starts at the focused view itself, so focus on the scroll view counts as inside. The climb
    // depends on the parent link that setChild gives the child.
    for (View* v = window->getKeyboardFocus().get(); v; v = v->parentView)
        if (v == this) return true;
    return false;
}

}  // namespace Vx::Uix
