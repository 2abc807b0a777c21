/*
 * Gives views their default behaviour: box geometry, painting of what has become dirty, mouse
 * clicks and the shared tooltip. A repaint request sets repaintRequested on the view, perhaps with
 * rectangles in dirtyRects, sets repaintPending on its ancestors and tells the window. The next
 * pass comes through paintAll or paintAllWithContent, which clip to the union of those rectangles,
 * call paint, report the painted bounds and then empty the list. layout marks the old and the new
 * place dirty, taking the old one from lastPaintedRect. Steps that need the window work between
 * onAttach and onDetach.
 */
#include "toolkit/view/View.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/PaintScope.h"
#include "toolkit/view/TooltipPresenter.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

View* View::tooltipOwner = nullptr;
TooltipPresenter* View::tooltipPresenter = nullptr;


View::View()
    : padding(make<Insets>(0.0, 0.0, 0.0, 0.0)),
      margin(make<Insets>(0.0, 0.0, 0.0, 0.0)),
      borderWidths(make<Insets>(0.0, 0.0, 0.0, 0.0)) {}

// tooltipOwner is a raw pointer, so it must not outlive the view it points to.
View::~View() {
    if (tooltipOwner == this) tooltipOwner = nullptr;
}

// --- Virtual operations: the base behaviour. ---

double View::minWidth() {
    // The margin counts too, because width also includes it; layOutAgainInContainer compares the
    // two directly.
    return margin->left + margin->right + padding->left + padding->right + borderWidths->left +
           borderWidths->right;
}

double View::minHeight() {
    return margin->top + margin->bottom + padding->top + padding->bottom + borderWidths->top +
           borderWidths->bottom;
}

void View::setDefaultPadding() { setPadding(0.0); }

void View::setDefaultBorder() { setBorderWidths(0.0); }

// A second attach without an onDetach in between fails, so a view cannot slip from one window's
// context to another while the first window still knows it.
void View::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    if (viewContext) VX_FAIL("View already attached");
    viewContext = context;
}

// The context goes last: getWindow reads it, and without it the window could not be told to forget
// this view.
void View::onDetach() {
    VX_FRAME();
    if (tooltipOwner == this) hideTooltip();
    if (Window* window = getWindow()) window->forgetView(this);
    viewContext = nullptr;
}

void View::paint(Graphics&) {}

// Paints a view that has no content view of its own. The drawing origin becomes the corner of the
// painted box, inside the margin, so paint works from (0, 0).
void View::paintAll(Graphics& g) {
    VX_FRAME();
    if (!visible) return;
    if (!g.shouldRepaintAll() && !repaintRequested) return;
    double px = paintedX(), py = paintedY(), pw = paintedWidth(), ph = paintedHeight();
    // Only the dirty part is drawn: a view that leaves its background alone (a plain label)
    // would otherwise draw its glyphs again over pixels that nothing cleared.
    ClipRect clip = narrowedToDirty(g, g.getCurrentClipRect().createInnerClipRect(px, py, pw, ph));
    PaintScope scope(g, clip, px, py);
    // Cleared before paint, so that a request made while painting survives. markAsPainted drops a
    // rectangle queued in that time, but the flag stays and the next pass then paints the whole
    // view.
    repaintRequested = false;
    paint(g);
    reportPaintedBounds(g, pw, ph);
    markAsPainted();
}

// Shrinks the clip to the union of the dirty rectangles, unless everything is to be repainted or
// no rectangle is queued. The result starts as a copy of own and takes over just the four bounds,
// so whatever else the clip carries stays that of the view's box.
ClipRect View::narrowedToDirty(Graphics& g, const ClipRect& own) const {
    if (g.shouldRepaintAll() || !hasDirtyRects()) return own;
    Ref<Rectangle> u = dirtyRectUnion();
    ClipRect dirty = own.createInnerClipRect(u->x, u->y, u->width, u->height);
    ClipRect narrowed = own;
    narrowed.x = dirty.x;
    narrowed.y = dirty.y;
    narrowed.width = dirty.width;
    narrowed.height = dirty.height;
    return narrowed;
}

// Paints the view's own box under the given clip and tells whether that could have covered pixels:
// with an empty clip paint still runs, but the answer is false. The clip is pushed even when the
// view itself has nothing to paint.
bool View::paintOwnBox(Graphics& g, const ClipRect& clip, bool paintSelf) {
    VX_FRAME();
    g.pushClipRect(clip);
    // Pops the clip also when paint raises. The PaintScope below ends first, so the translation is
    // undone before the clip.
    struct PopClip {
        Graphics& g;
        ~PopClip() { g.popClipRect(); }
    } popClip{g};
    bool painted = paintSelf && clip.width > 0.0 && clip.height > 0.0;
    if (paintSelf) {
        double bx = paintedX(), by = paintedY(), bw = paintedWidth(), bh = paintedHeight();
        PaintScope scope(g, bx, by);
        beginPaintCycle();
        paint(g);
        reportPaintedBounds(g, bw, bh);
    }
    markAsPainted();
    return painted;
}

// Paints the view's own box first and its content over it. The box is clipped to the area inside
// the margin, while the content gets the full rectangle and its origin at (x, y), margin included.
void View::paintAllWithContent(Graphics& g, const Ref<View>& content) {
    VX_FRAME();
    if (!visible) return;
    bool repaintSelf = g.shouldRepaintAll() || repaintRequested;
    // repaintPending alone is enough to go on: the view has nothing to paint itself, but something
    // below it has.
    if (!repaintSelf && !repaintPending && !hasDirtyRects()) return;
    // Reset before the content paints, so that a request from a descendant during this pass marks
    // the view again for the next one.
    repaintPending = false;
    ClipRect entry = g.getCurrentClipRect();
    double bx = paintedX(), by = paintedY(), bw = paintedWidth(), bh = paintedHeight();
    ClipRect own = narrowedToDirty(g, entry.createInnerClipRect(bx, by, bw, bh));
    bool painted = paintOwnBox(g, own, repaintSelf);
    if (content) {
        PaintScope scope(g, entry.createInnerClipRect(x, y, width, height), x, y);
        // The box has just been drawn over the content's pixels there, so content that was
        // otherwise up to date must be drawn again. This has to run inside the scope, because it
        // finds the content's place from the translation.
        if (painted) content->repaintWhereCovered(g, own);
        content->paintAll(g);
    }
}

void View::requestRepaint() {
    VX_FRAME();
    repaintRequested = true;
    // Old rectangles would narrow the clip in narrowedToDirty, and a part of the view would stay
    // unpainted.
    if (dirtyRects) dirtyRects->clear();
    Window* window = getWindow();
    if (window) window->requestRepaint();
    bubbleRepaintPending();
    if (window) window->markDirty(computeWindowRect(), this);
}

bool View::isOpaque() { return true; }

double View::childScrollY() { return 0.0; }

// Takes a rectangle in window coordinates and queues the part that lies over this view, shifted to
// the view's own coordinates. For a view at (100, 50) sized 200 by 100, the rectangle (250, 40,
// 100, 30) queues (150, 0, 50, 20). Rectangles that merely touch queue nothing.
void View::invalidateOverlapping(const Ref<Rectangle>& rect) {
    VX_FRAME();
    invalidateCount++;
    Ref<Rectangle> w = computeWindowRect();
    double left = std::max(w->x, rect->x);
    double top = std::max(w->y, rect->y);
    double right = std::min(w->x + w->width, rect->x + rect->width);
    double bottom = std::min(w->y + w->height, rect->y + rect->height);
    if (right > left && bottom > top) queueDirtyRect(left - w->x, top - w->y, right - left, bottom - top);
}

void View::propagateDirty(const Ref<Rectangle>&, View*, bool) {}

void View::onScrollOffsetChanged(double) {}

bool View::isFocusable() { return false; }
bool View::requestInitialFocus() { return false; }
bool View::canCopy() { return false; }
bool View::canCut() { return false; }
bool View::canPaste() { return false; }
bool View::canSelectAll() { return false; }
bool View::canToggleSelectMode() { return false; }
bool View::editCopy() { return false; }
bool View::editCut() { return false; }
bool View::editPaste() { return false; }
bool View::editSelectAll() { return false; }
bool View::editToggleSelectMode() { return false; }
void View::onIdleTick() {}

int64_t View::nextIdleTickMillis() const { return -1; }
bool View::canUndo() { return false; }
bool View::canRedo() { return false; }
bool View::editUndo() { return false; }
bool View::editRedo() { return false; }

void View::collectFocusable(const Ref<ViewList>& list) {
    VX_FRAME();
    if (isFocusable()) list->add(Ref<View>(this));
}

bool View::hasDirtyOverlapping(const Ref<Rectangle>& rect) {
    VX_FRAME();
    return rectsOverlap(computeWindowRect(), rect) && repaintRequested;
}

Ref<Rectangle> View::getPaintedBounds() { return make<Rectangle>(0.0, 0.0, width, height); }

void View::requestRepaintTree() {
    VX_FRAME();
    repaintTreeCount++;
    setRepaintFlagsTree();
    if (Window* window = getWindow()) {
        window->requestRepaint();
        window->markDirty(computeWindowRect(), this);
    }
    bubbleRepaintPending();
}

void View::setRepaintFlagsTree() {
    repaintRequested = true;
    repaintPending = true;
    if (dirtyRects) dirtyRects->clear();
}

void View::applyScrollOffset(double) {}

// Stores the new rectangle before marking anything dirty, since the repaint request computes the
// window rectangle from these fields; the old place comes from lastPaintedRect. A layout with the
// same four numbers causes no repaint.
void View::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    bool moved = newX != x || newY != y;
    bool changed = moved || newWidth != width || newHeight != height;
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    if (changed) dirtyOldFootprint(lastPaintedRect);
}

// The right and bottom edges are outside: with width 100, 99.5 is in and 100 is not. Neighbours
// that share an edge therefore never both claim a point, and a view without area contains none.
bool View::contains(double px, double py) {
    return px >= 0.0 && px < width && py >= 0.0 && py < height;
}

bool View::hitTest(double px, double py) {
    VX_FRAME();
    return visible && !mouseTransparent && contains(px, py);
}

bool View::buildHitTree(const Ref<ViewList>& list, double px, double py) {
    VX_FRAME();
    if (!hitTest(px, py)) return false;
    list->add(Ref<View>(this));
    return true;
}

void View::onMouseEnter() {}

void View::onMouseExit() {}

Ref<View> View::findViewAt(double px, double py) {
    VX_FRAME();
    return hitTest(px, py) ? Ref<View>(this) : nullptr;
}

bool View::onKeyboardEvent(int32_t, int32_t, int32_t) { return false; }

bool View::onMouseWheel(double, double, double) { return false; }

bool View::claimsControlKey(int32_t, int32_t) { return false; }

bool View::keepsKeysInside() { return false; }

// False also when there is no window or when nothing has the focus.
bool View::focusIsElsewhere() const {
    Window* window = getWindow();
    return window && window->getKeyboardFocus() && window->getKeyboardFocus().get() != this;
}

// Answers false for a hidden view or a point outside it, and otherwise true, unless a click
// handler ran and answered differently. A click is a release over the view that also took the
// press; the right button runs onSecondaryClick and other buttons run onClick.
bool View::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (!visible) return false;
    if (!contains(px, py)) return false;
    if (type == MouseEventType::ButtonUp && pressedHere()) {
        // A copy, so that a callback that replaces the handler does not free itself mid-call.
        ClickHandler handler = button == MouseButton::Right ? onSecondaryClick : onClick;
        if (!handler) return true;
        return handler(Ref<View>(this));
    }
    return true;
}

// --- Geometry. ---

namespace {
void setEdges(Insets& insets, double horizontal, double vertical) noexcept {
    insets.left = horizontal;
    insets.right = horizontal;
    insets.top = vertical;
    insets.bottom = vertical;
}
}  // namespace

// These setters write the edges in place and ask for neither a layout nor a repaint.
void View::setPadding(double all) { setEdges(*padding, all, all); }
void View::setPadding(double horizontal, double vertical) { setEdges(*padding, horizontal, vertical); }
void View::setBorderWidths(double all) { setEdges(*borderWidths, all, all); }
void View::setBorderWidths(double horizontal, double vertical) {
    setEdges(*borderWidths, horizontal, vertical);
}
void View::setMargin(double all) { setEdges(*margin, all, all); }
void View::setMargin(double horizontal, double vertical) { setEdges(*margin, horizontal, vertical); }

// In the parent's coordinates, as x is: with x 10, margin 2, padding 3 and border 1 the content
// starts at 16.
double View::innerX() const { return x + margin->left + padding->left + borderWidths->left; }

double View::innerY() const { return y + margin->top + padding->top + borderWidths->top; }

// Not held at zero: insets wider than the view give a negative width.
double View::innerWidth() const {
    return width - (margin->left + margin->right + padding->left + padding->right +
                    borderWidths->left + borderWidths->right);
}

double View::innerHeight() const {
    return height - (margin->top + margin->bottom + padding->top + padding->bottom +
                     borderWidths->top + borderWidths->bottom);
}

// The painted box leaves out the margin but includes border and padding.
double View::paintedX() const { return x + margin->left; }
double View::paintedY() const { return y + margin->top; }
double View::paintedWidth() const { return width - margin->left - margin->right; }
double View::paintedHeight() const { return height - margin->top - margin->bottom; }

// Adds up the offsets of the ancestors and takes off what each has scrolled its children. A view
// at y 30 in a top-level parent at y 100 that is scrolled by 20 gets window y 110. The walk ends
// after maxAncestorWalk parents at the latest.
Ref<Rectangle> View::computeWindowRect() {
    VX_FRAME();
    double wx = x, wy = y;
    View* p = parentView;
    for (int32_t walked = 0; p && walked < maxAncestorWalk; ++walked, p = p->parentView) {
        wx += p->x;
        wy += p->y - p->childScrollY();
    }
    return make<Rectangle>(wx, wy, width, height);
}

Window* View::getWindow() const { return viewContext ? viewContext->getWindow() : nullptr; }

// --- Repaint bookkeeping. ---

void View::requestRepaint(double rx, double ry, double rw, double rh) {
    VX_FRAME();
    Window* window = getWindow();
    if (rw <= 0.0 || rh <= 0.0) {
        repaintRequested = true;
        if (window) window->requestRepaint();
        bubbleRepaintPending();
        return;
    }
    queueDirtyRect(rx, ry, rw, rh);
    if (window) {
        // The queued rectangle stays in the view's coordinates, while the window needs its own:
        // (5, 5) in a view at window position (100, 50) becomes (105, 55).
        Ref<Rectangle> w = computeWindowRect();
        window->markDirty(make<Rectangle>(w->x + rx, w->y + ry, rw, rh), this);
    }
}

void View::queueDirtyRect(double rx, double ry, double rw, double rh) {
    VX_FRAME();
    if (rw <= 0.0 || rh <= 0.0) return;
    // A view that waits to repaint as a whole stays whole: a rectangle would narrow it.
    if (!repaintRequested || hasDirtyRects()) {
        if (!dirtyRects) dirtyRects = make<RectList>();
        dirtyRects->add(make<Rectangle>(rx, ry, rw, rh));
    }
    // Set after the test above, which needs the old value; set earlier, the first rectangle would
    // be taken for a whole repaint and not queued.
    repaintRequested = true;
    if (Window* window = getWindow()) window->requestRepaint();
    bubbleRepaintPending();
}

// Lets a pass find its way down: paintAllWithContent returns early on an ancestor that has neither
// this mark nor anything dirty of its own.
void View::bubbleRepaintPending() {
    for (View* p = parentView; p; p = p->parentView) p->repaintPending = true;
}

void View::markAsPainted() {
    if (dirtyRects) dirtyRects->clear();
}

// Must run while the view's translation is in force and before markAsPainted, since it reads both
// the translation and the queued rectangles. Without rectangles the whole box counts as painted.
void View::reportPaintedBounds(Graphics& g, double paintedW, double paintedH) {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return;
    double tx = g.getTranslateX(), ty = g.getTranslateY();
    if (g.shouldRepaintAll() || !hasDirtyRects()) {
        window->expandDirtyBounds(tx, ty, paintedW, paintedH);
    } else {
        Ref<RectList> rects = dirtyRects;
        for (int32_t i = 0; i < rects->getSize(); ++i) {
            Ref<Rectangle> d = rects->get(i);
            window->expandDirtyBounds(tx + d->x, ty + d->y, d->width, d->height);
        }
    }
    // The whole box is recorded even after a partial paint, because a later move has to clear all
    // of the old place.
    lastPaintedRect = make<Rectangle>(tx, ty, paintedW, paintedH);
}

bool View::hasDirtyRects() const { return dirtyRects && !dirtyRects->isEmpty(); }

// The smallest rectangle around all queued ones; (0, 0, 10, 10) and (50, 20, 10, 10) give (0, 0,
// 60, 30), with the gap between them included. The list must hold at least one rectangle, so
// callers ask hasDirtyRects first.
Ref<Rectangle> View::dirtyRectUnion() const {
    VX_FRAME();
    if (!dirtyRects) Lang::Failures::nullReference("dirtyRects", &vxStaticClass());
    const Ref<Rectangle>& first = dirtyRects->get(0);
    double left = first->x, top = first->y;
    double right = first->x + first->width, bottom = first->y + first->height;
    for (int32_t i = 1; i < dirtyRects->getSize(); ++i) {
        const Ref<Rectangle>& r = dirtyRects->get(i);
        left = std::min(left, r->x);
        top = std::min(top, r->y);
        right = std::max(right, r->x + r->width);
        bottom = std::max(bottom, r->y + r->height);
    }
    return make<Rectangle>(left, top, right - left, bottom - top);
}

// Marks the part of this view that its container has just painted over. Both areas are compared in
// the translated coordinates of g, and the overlap is stored relative to the painted box, which is
// where narrowedToDirty starts from.
void View::repaintWhereCovered(Graphics& g, const ClipRect& area) {
    if (!visible) return;
    // Already dirty as a whole.
    if (repaintRequested && !hasDirtyRects()) return;
    double ax = g.getTranslateX() + paintedX(), ay = g.getTranslateY() + paintedY();
    double left = std::max(area.x, ax), top = std::max(area.y, ay);
    double right = std::min(area.x + area.width, ax + paintedWidth());
    double bottom = std::min(area.y + area.height, ay + paintedHeight());
    if (right <= left || bottom <= top) return;
    if (!dirtyRects) dirtyRects = make<RectList>();
    dirtyRects->add(make<Rectangle>(left - ax, top - ay, right - left, bottom - top));
    // The flag is enough here: paintAllWithContent paints this view right afterwards in the same
    // pass, so the window need not be asked for another.
    repaintRequested = true;
}

// The comparisons are strict, so rectangles that share just an edge do not overlap.
bool View::rectsOverlap(const Ref<Rectangle>& a, const Ref<Rectangle>& b) {
    // The size tests keep a degenerate rectangle lying inside the other from counting.
    return a->width > 0.0 && a->height > 0.0 && b->width > 0.0 && b->height > 0.0 &&
           a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height &&
           b->y < a->y + a->height;
}

// Marks the view at its new place and then the place it was last painted, where the parent gets
// the chance to redraw what the view used to cover. A view that was never painted has no old
// place. Nothing happens without a window that tracks dirty areas.
void View::dirtyOldFootprint(const Ref<Rectangle>& oldRect) {
    VX_FRAME();
    Window* window = getWindow();
    if (!window || !window->dirtyTracking) return;
    // Held across the calls: the repaint may run code that replaces lastPaintedRect.
    Ref<Rectangle> old = oldRect;
    requestRepaint();
    if (old) {
        window->markDirty(old, this);
        if (parentView) parentView->invalidateOverlapping(old);
    }
}

// Draws a border of fixed thickness whatever borderWidths holds: one line at top and bottom, two
// at the left and right. With a painted width of 100, r is 99 and the right side takes columns 98
// and 99. The order matters where sides meet, since a later pen covers an earlier one.
void View::paintNativeBorder(Graphics& g, const Ref<BorderPens>& pens) {
    VX_FRAME();
    if (!pens) Lang::Failures::nullReference("pens", &vxStaticClass());
    double r = paintedWidth() - 1.0;
    double b = paintedHeight() - 1.0;
    g.setForegroundPen(pens->top);
    g.drawLine(0.0, 0.0, r - 1.0, 0.0);
    g.setForegroundPen(pens->left);
    g.drawLine(0.0, 0.0, 0.0, b);
    g.drawLine(1.0, 0.0, 1.0, b - 1.0);
    g.setForegroundPen(pens->right);
    g.drawLine(r, 0.0, r, b);
    g.drawLine(r - 1.0, 1.0, r - 1.0, b);
    g.setForegroundPen(pens->bottom);
    g.drawLine(1.0, b, r, b);
}

// Unlike paintNativeBorder, takes the thickness of each side from borderWidths. The bottom is
// filled last and so keeps the lower corners, while left and right cover the ends of the top.
void View::paintBorder(Graphics& g, const Ref<BorderPens>& pens) {
    VX_FRAME();
    if (!pens) Lang::Failures::nullReference("pens", &vxStaticClass());
    double r = paintedWidth() - 1.0;
    double b = paintedHeight() - 1.0;
    g.setForegroundPen(pens->top);
    g.fillRect(0.0, 0.0, r, borderWidths->top);
    g.setForegroundPen(pens->left);
    g.fillRect(0.0, 0.0, borderWidths->left, b);
    g.setForegroundPen(pens->right);
    g.fillRect(r - borderWidths->right, 0.0, r, b);
    g.setForegroundPen(pens->bottom);
    g.fillRect(0.0, b - borderWidths->bottom, r, b);
}

// Climbs from the parent to the nearest container that still has room for its own minimum size,
// and lays that one out again. A parent 100 high that now needs 120 is passed over, so that its
// own container can give it more. A container without a parent is taken without the test.
void View::layOutAgainInContainer() {
    VX_FRAME();
    View* box = parentView;
    for (int32_t i = 0; box && box->parentView && i < maxAncestorWalk; i++) {
        if (box->minWidth() <= box->width && box->minHeight() <= box->height) break;
        box = box->parentView;
    }
    // The container keeps its place and size; the call is there for how it arranges its content.
    if (box) box->layout(box->x, box->y, box->width, box->height);
}

// --- Input. ---

bool View::pressedHere() {
    VX_FRAME();
    Window* window = getWindow();
    // Without a window nobody has recorded the press, so a release alone counts as a click.
    return !window || window->wasPressed(this);
}

// --- The shared tooltip. ---

void View::showTooltip(double tx, double ty) {
    VX_FRAME();
    showTooltipText(tooltip, tx, ty);
}

void View::showTooltipText(const Ref<Lang::String>& text, double tx, double ty) {
    VX_FRAME();
    if (tooltipPresenter) tooltipPresenter->showTooltipText(this, text, tx, ty);
}

// Leaves a tooltip alone that another view has put up; hideTooltip itself takes down whichever is
// shown.
void View::hideOwnTooltip() {
    VX_FRAME();
    if (tooltipOwner == this) hideTooltip();
}

void View::hideTooltip() {
    VX_FRAME();
    if (tooltipPresenter) tooltipPresenter->hideTooltip();
    // Cleared even without a presenter, so that no view goes on counting as the owner.
    tooltipOwner = nullptr;
}

// The owner test matters when the pointer passes between views: if the new view's tooltip is
// already up when the old view hears of the exit, it stays.
void View::updateTooltipHover(bool inside, double tx, double ty) {
    VX_FRAME();
    if (!tooltip) return;
    if (inside)
        showTooltip(tx, ty);
    else if (tooltipOwner == this)
        hideTooltip();
}

}  // namespace Vx::Uix
