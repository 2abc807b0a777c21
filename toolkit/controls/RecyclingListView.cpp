/*
 * Shows a long list through a small pool of child rows that are moved and bound again as the
 * offset changes. Scrolling and layout both end in syncRows, which grows the pool, works out the
 * first visible item, binds when that range moved and places the rows in list coordinates. The
 * invalidating methods reset the bookkeeping that syncRows compares against and ask for a repaint.
 * A thumb drag starts in onMouseEvent and is then driven by the window listener, which turns
 * pointer travel into an offset for scrollTo.
 */
#include "toolkit/controls/RecyclingListView.h"

#include <algorithm>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "toolkit/view/PaintScope.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::Double;

RecyclingListView::RecyclingListView() = default;

// A list released without being detached (a replaced child of a panel keeps its context) still
// has its listener registered with the window, which must not call into the freed list.
RecyclingListView::~RecyclingListView() { disarmWindowListener(); }

Ref<View> RecyclingListView::createRow() { return nullptr; }

void RecyclingListView::bindRow(const Ref<View>&, int32_t) {}

// --- Invalidation. ---

void RecyclingListView::reload() {
    VX_FRAME();
    // The first index that syncRows computes is at least 0, so -1 can match none and the next
    // synchronisation binds the rows in use.
    boundFirst = -1;
    boundCount = 0;
    scrollY = 0.0;
    requestRepaintTree();
}

void RecyclingListView::rebind() {
    VX_FRAME();
    boundFirst = -1;
    requestRepaintTree();
}

void RecyclingListView::remeasureRows() {
    VX_FRAME();
    rowHeightMeasured = false;
    boundFirst = -1;
    requestRepaintTree();
}

void RecyclingListView::resetRows() {
    VX_FRAME();
    // With the pool emptied, the next synchronisation calls createRow again and measures a fresh
    // row; until one is tall enough, the old rowHeight stays in force.
    removeChildren();
    boundFirst = -1;
    boundCount = 0;
    rowHeightMeasured = false;
    requestRepaintTree();
}

// --- Scrolling and geometry. ---

void RecyclingListView::scrollTo(double newScrollY) {
    VX_FRAME();
    double old = scrollY;
    scrollY = newScrollY;
    clampScroll();
    // Compared after clamping, so a request past the end while already at the end costs no
    // synchronisation or repaint.
    if (scrollY == old) return;
    syncRows();
    requestRepaintTree();
}

void RecyclingListView::scrollToItem(int32_t index) {
    VX_FRAME();
    // Moves by the least that brings the item into view. With 16 pixel rows, an inner height of
    // 100 and offset 0, item 10 spans 160 to 176, so the offset becomes 76. An item already wholly
    // visible changes nothing, and an index out of range ends at the nearest limit through
    // clampScroll.
    double top = rowHeight * index;
    if (top < scrollY) {
        scrollY = top;
    } else {
        double bottom = top + rowHeight;
        if (bottom > scrollY + innerHeight())
            scrollY = bottom - innerHeight();
        else
            return;
    }
    clampScroll();
    syncRows();
    requestRepaintTree();
}

double RecyclingListView::maxScrollY() const {
    return std::max(0.0, contentHeight() - innerHeight());
}

void RecyclingListView::clampScroll() {
    double m = maxScrollY();
    if (scrollY > m) scrollY = m;
    if (scrollY < 0.0) scrollY = 0.0;
}

int32_t RecyclingListView::visibleRowCount() const {
    if (rowHeight <= 0.0) return 0;
    // The two extra rows cover those cut off at the top and bottom edges: an inner height of 100
    // with 16 pixel rows gives 6 + 2 = 8. The floor of -1 keeps the result at 1 or more for a
    // negative inner height.
    return std::max(Double::toInt(innerHeight() / rowHeight), -1) + 2;
}

double RecyclingListView::thumbHeight() const {
    int64_t a = Double::toInt(innerHeight());
    int64_t b = Double::toInt(contentHeight());
    if (b <= 0) return minThumbHeight;
    // The thumb takes the share of the track that the view takes of the content: 100 of 400 pixels
    // gives 100 * 100 / 400 = 25. It is held at 16 or more, but not above the inner height, so it
    // fits a very short list.
    int64_t t = a * a / b;
    if (t < 16) t = 16;
    return static_cast<double>(std::min(t, a));
}

double RecyclingListView::thumbY() const {
    int64_t range = Double::toInt(maxScrollY());
    if (range < 1) return 0.0;
    int64_t travel = Double::toInt(innerHeight() - thumbHeight());
    if (travel < 1) return 0.0;
    // Multiplies before dividing to keep precision. With range 300, travel 75 and offset 150 the
    // thumb sits at 150 * 75 / 300 = 37, the fraction dropped.
    return static_cast<double>(static_cast<int64_t>(Double::toInt(scrollY)) * travel / range);
}

// --- The pool. ---

void RecyclingListView::ensurePool(int32_t wanted) {
    VX_FRAME();
    while (children->getSize() < wanted) {
        Ref<View> row = createRow();
        if (!row) return;
        addChild(row);
        // The first created row that reaches minMeasuredRowHeight sets the height for the whole
        // list; a shorter one leaves rowHeight alone and lets the next new row try.
        if (measureRowHeight && !rowHeightMeasured) {
            double h = row->minHeight();
            if (h >= minMeasuredRowHeight) {
                rowHeight = h;
                rowHeightMeasured = true;
            }
        }
    }
}

void RecyclingListView::syncRows() {
    VX_FRAME();
    if (rowHeight <= 0.0) return;
    // One row is made first because measuring it can change rowHeight, on which visibleRowCount
    // depends. At an inner height of 160, 16 pixel rows would ask for 12 views, while a measured
    // height of 32 needs just 7.
    if (itemCount >= 1) ensurePool(1);
    int32_t count = std::max(0, std::min(visibleRowCount(), itemCount));
    ensurePool(count);
    int32_t first = Double::toInt(scrollY / rowHeight);
    // Keeps the bound range inside the items. With 20 items of 16 pixels, an inner height of 100
    // and the largest offset of 220, the division gives 13, but 8 rows in use pull it back to 12,
    // so items 12 to 19 are bound.
    first = std::max(std::min(first, itemCount - count), 0);
    bool changed = first != boundFirst || count != boundCount;
    double rowX = borderWidths->left + padding->left;
    double rowWidth = innerWidth() - (needsScrollbar() ? scrollbarWidth : 0.0);
    double top = borderWidths->top + padding->top;
    int32_t pooled = children->getSize();
    // The pool can be smaller than count when createRow returned null, hence the second bound.
    for (int32_t i = 0; i < count && i < pooled; i++) {
        Ref<View> row = children->get(i);
        int32_t index = first + i;
        if (changed) bindRow(row, index);
        row->visible = true;
        // The row's own y carries the scroll offset: item 12 at offset 220 lands at 192 - 220 =
        // -28 plus the top inset, so painting and hit testing need no further shift.
        row->layout(rowX, rowHeight * index - scrollY + top, rowWidth, rowHeight);
    }
    for (int32_t i = count; i < pooled; i++) {
        Ref<View> row = children->get(i);
        row->visible = false;
        row->layout(rowX, height + rowHeight, rowWidth, rowHeight);
    }
    // Recorded after the loop, so when bindRow raises, the next synchronisation of the same range
    // binds again.
    boundFirst = first;
    boundCount = count;
}

void RecyclingListView::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    ViewGroup::layout(newX, newY, newWidth, newHeight);
    // A list that grew taller has a smaller largest offset, so the offset is brought into range
    // before rows are placed by it.
    clampScroll();
    syncRows();
}

// Asks for the height of one row, whatever itemCount is, so the request does not grow with the
// data.
double RecyclingListView::minHeight() { return rowHeight + View::minHeight(); }

// --- Attaching and the window-wide listener. ---

void RecyclingListView::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    ViewGroup::onAttach(context);
    Window* window = context ? context->getWindow() : nullptr;
    // An existing listener is kept, so attaching twice does not register the list twice.
    if (!window || windowMouseListener) return;
    // A plain back link: the listener leaves the window when the list detaches, and is
    // disarmed when the list goes.
    RecyclingListView* self = this;
    windowMouseListener = make<MouseEventListener>();
    windowMouseListener->handler = [self](const Ref<MouseEvent>& event) {
        self->onWindowMouse(event);
        return false;
    };
    window->addMouseEventListener(windowMouseListener);
}

void RecyclingListView::onDetach() {
    VX_FRAME();
    // Goes before the base detaches, because removal finds the window through getWindow().
    dropWindowListener();
    ViewGroup::onDetach();
}

void RecyclingListView::dropWindowListener() noexcept {
    if (!windowMouseListener) return;
    Ref<MouseEventListener> listener = std::move(windowMouseListener);
    try {
        if (Window* window = getWindow()) window->removeMouseEventListener(listener);
    } catch (RaisedBase&) {
        // Left in the window's list, it is disarmed when the list goes.
        windowMouseListener = listener;
    }
}

void RecyclingListView::disarmWindowListener() noexcept {
    // A dispatch under way holds its own list of the listeners, so taking this one out of
    // the window's list is not enough once the list is gone: its handler must go too.
    if (windowMouseListener) windowMouseListener->handler = nullptr;
    dropWindowListener();
}

void RecyclingListView::onWindowMouse(const Ref<MouseEvent>& event) {
    VX_FRAME();
    if (event->type == MouseEventType::Move) {
        if (draggingThumb) updateDragFromWindow(event->x, event->y);
        onWindowMouseMove(event->x, event->y);
    } else if (event->type == MouseEventType::ButtonUp && draggingThumb) {
        // Cleared before the hover update, which returns early during a drag and would leave the
        // hover state stale.
        draggingThumb = false;
        onWindowMouseMove(event->x, event->y);
        requestRepaint();
    }
}

void RecyclingListView::updateDragFromWindow(double, double wy) {
    VX_FRAME();
    Ref<Rectangle> r = computeWindowRect();
    // Travel is taken from the press point, not from the last event, so rounding does not add up
    // over a long drag. With range 300 and track travel 75, a pull of 10 pixels moves the content
    // by 40; scrollTo cuts off any excess.
    int64_t d = Double::toInt(wy - r->y - dragStartY);
    int64_t travel = Double::toInt(innerHeight() - thumbHeight());
    if (travel < 1) return;
    int64_t range = Double::toInt(maxScrollY());
    scrollTo(static_cast<double>(d * range / travel + Double::toInt(dragStartScrollY)));
}

bool RecyclingListView::inLane(double px, double py) const {
    return width - scrollbarWidth <= px && px < width && 0.0 <= py && py < innerHeight();
}

void RecyclingListView::onWindowMouseMove(double wx, double wy) {
    VX_FRAME();
    if (!needsScrollbar()) {
        // Content that shrank until it fits has no thumb left to hover.
        setThumbHovered(false);
        return;
    }
    if (draggingThumb) return;
    Ref<Rectangle> r = computeWindowRect();
    double lx = wx - r->x, ly = wy - r->y;
    double ty = thumbY();
    setThumbHovered(inLane(lx, ly) && ty <= ly && ly < ty + thumbHeight());
}

void RecyclingListView::setThumbHovered(bool hovered) {
    VX_FRAME();
    if (hovered == thumbHovered) return;
    thumbHovered = hovered;
    repaintScrollbarLane();
}

void RecyclingListView::repaintScrollbarLane() {
    VX_FRAME();
    requestRepaint(width - scrollbarWidth, 0.0, scrollbarWidth, innerHeight());
}

void RecyclingListView::onMouseExit() {
    VX_FRAME();
    if (!draggingThumb) setThumbHovered(false);
}

// --- Painting. ---

void RecyclingListView::paint(Graphics& g) {
    VX_FRAME();
    if (!paintBackground) return;
    g.setForegroundPen(backgroundPen);
    g.fillRect(0.0, 0.0, paintedWidth() - 1.0, paintedHeight() - 1.0);
}

void RecyclingListView::paintAll(Graphics& g) {
    VX_FRAME();
    if (!visible) return;
    // Taken before the base class paints, so the choice does not depend on what that painting does
    // to the flags. A whole repaint fills over the rows, so they are flagged to paint again; the
    // scroll bar comes last and lies over them.
    bool whole = g.shouldRepaintAll() || repaintRequested;
    if (whole)
        for (int32_t i = 0; i < children->getSize(); i++) children->get(i)->setRepaintFlagsTree();
    bool scrollbarDue = whole || hasDirtyRects();
    ViewGroup::paintAll(g);
    if (!scrollbarDue || !needsScrollbar()) return;
    PaintScope scope(g, g.getCurrentClipRect().createInnerClipRect(x, y, width, height), x, y);
    paintScrollbar(g);
    reportPaintedBounds(g, width, height);
}

void RecyclingListView::paintScrollbar(Graphics& g) {
    VX_FRAME();
    double lane = width - scrollbarWidth;
    g.setForegroundPen(trackPen);
    g.fillRect(lane, 0.0, width - 1.0, innerHeight() - 1.0);
    g.setForegroundPen(thumbHovered || draggingThumb ? thumbActivePen : thumbPen);
    double ty = thumbY();
    g.fillRect(lane + thumbInset, ty, width - thumbInset - 1.0, ty + thumbHeight() - 1.0);
}

// --- Input. ---

bool RecyclingListView::onMouseWheel(double delta, double px, double py) {
    VX_FRAME();
    if (!contains(px, py) || !needsScrollbar()) return false;
    double old = scrollY;
    scrollY = old + delta * wheelStep;
    clampScroll();
    // At either end the wheel is left unhandled, so a ScrollView holding the list as its child
    // scrolls itself instead.
    if (scrollY == old) return false;
    syncRows();
    requestRepaintTree();
    return true;
}

bool RecyclingListView::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (draggingThumb) {
        // Swallowed without scrolling, since the window listener follows the drag.
        if (type == MouseEventType::Move) return true;
        if (type == MouseEventType::ButtonUp) {
            draggingThumb = false;
            requestRepaint();
            return true;
        }
    }
    if (needsScrollbar() && inLane(px, py)) {
        if (type == MouseEventType::ButtonDown && button == MouseButton::Left) {
            double ty = thumbY();
            if (ty <= py && py < ty + thumbHeight()) {
                draggingThumb = true;
                dragStartY = py;
                dragStartScrollY = scrollY;
            } else if (py < ty) {
                scrollTo(scrollY - innerHeight());
            } else {
                scrollTo(scrollY + innerHeight());
            }
        }
        // Any event in the lane stops here, other buttons included, so rows lying under the scroll
        // bar do not react to it.
        return true;
    }
    // Pooled rows reach past the list's bottom edge; a release outside the list still reaches
    // them, so that their press state ends, but it stays the release of whatever lies there.
    if (type == MouseEventType::ButtonUp && !contains(px, py)) {
        ViewGroup::onMouseEvent(type, button, px, py);
        return false;
    }
    return ViewGroup::onMouseEvent(type, button, px, py);
}

}  // namespace Vx::Uix
