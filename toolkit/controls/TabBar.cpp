/*
 * Keeps a strip of tabs known by their ids, with one of them active, and scrolls it by whole tabs
 * when they do not fit. Opening, renaming, activating and dirty marks change the tab state first,
 * then lay the strip out again if it has a width, then ask for a repaint. Activation only notes
 * which tab to reveal; the next layout turns that into a scroll offset. While the tabs overflow,
 * arrows are painted over both ends and take the clicks there before the tabs do.
 */
#include "toolkit/controls/TabBar.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Exception.h"
#include "toolkit/view/PaintScope.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace Vx::Uix {

using Lang::String;

namespace {

bool sameId(const Ref<String>& a, const Ref<String>& b) {
    if (!a) return !b;
    return a->equals(b.get());
}

bool isEmptyId(const Ref<String>& id) { return !id || id->isEmpty(); }

}  // namespace

TabBar::TabBar()
    : tabs(make<TabList>()), activeId(String::empty()), pendingRevealId(String::empty()) {}

// --- Tabs by id. ---

void TabBar::openTab(const Ref<String>& id, const Ref<String>& title) {
    VX_FRAME();
    // An id that is already open is only activated; the title passed in is ignored.
    if (indexOf(id) >= 0) {
        setActive(id);
        return;
    }
    auto tab = make<TabView>(id, title);
    // The pens and the font are taken over at this moment, so a later change to the bar's fields
    // does not by itself reach this tab.
    tab->activeBackgroundPen = activeBackgroundPen;
    tab->inactiveBackgroundPen = inactiveBackgroundPen;
    tab->hoverBackgroundPen = hoverBackgroundPen;
    tab->activeIndicatorPen = activeIndicatorPen;
    tab->textPen = textPen;
    tab->closePen = closePen;
    tab->separatorPen = separatorPen;
    tab->font = font;
    wireTab(tab);
    // The tab must be in the list before setActive, which walks the list to mark the active tab
    // and to lay the tabs out.
    tabs->add(tab);
    addChild(tab);
    setActive(id);
}

void TabBar::wireTab(const Ref<TabView>& tab) {
    // The tabs are the bar's own children, so they hold it by a plain back link.
    TabBar* bar = this;
    // The handlers capture the id as it is now, so a tab whose id changes must be wired again.
    Ref<String> id = tab->id;
    tab->onSelect = [bar, id]() {
        bar->setActive(id);
        return true;
    };
    tab->onClose = [bar, id]() {
        bar->requestClose(id);
        return true;
    };
}

void TabBar::requestClose(const Ref<String>& argument) {
    VX_FRAME();
    // The argument may be the id captured in the tab's own close handler, which can go away with
    // the tab.
    Ref<String> id = argument;
    if (indexOf(id) < 0) return;
    // With a handler set, the bar closes nothing itself: the handler decides and calls closeTab
    // when the tab should go.
    if (onTabCloseRequested) {
        IdCallback ask = onTabCloseRequested;
        ask(id);
        return;
    }
    closeTab(id);
}

bool TabBar::renameTab(const Ref<String>& oldId, const Ref<String>& newId, const Ref<String>& title) {
    VX_FRAME();
    // If the caller passes the tab's own id field, the assignment below would change `oldId` too,
    // and the comparisons with the active and pending ids would miss.
    Ref<String> from = oldId;
    Ref<String> to = newId;
    Ref<TabView> tab = findTab(from);
    if (!tab || isEmptyId(to)) return false;
    // Renaming a tab to its own id is allowed, which lets a caller change the title alone; the id
    // of another tab is refused so that ids stay unique.
    if (!sameId(from, to) && indexOf(to) >= 0) return false;
    tab->id = to;
    // A null title keeps the old one.
    if (title) tab->title = title;
    wireTab(tab);
    if (sameId(activeId, from)) activeId = to;
    if (sameId(pendingRevealId, from)) pendingRevealId = to;
    if (width > 0.0) layoutChildren();
    requestStripRepaint();
    return true;
}

void TabBar::setActive(const Ref<String>& id) {
    VX_FRAME();
    // The id may be a field of a tab that the callback below replaces; keep the text.
    Ref<String> wanted = id ? id : String::empty();
    activeId = wanted;
    for (const Ref<TabView>& tab : *tabs) tab->active = sameId(tab->id, activeId);
    // Without a width there is no layout yet, so the request waits here until the first one.
    pendingRevealId = activeId;
    if (width > 0.0) layoutChildren();
    requestStripRepaint();
    // The callback comes last, when the bar's state is complete, and it runs even if the tab was
    // already active. An empty id deselects all tabs without a call.
    if (onTabActivated && !isEmptyId(wanted)) {
        IdCallback run = onTabActivated;
        run(wanted);
    }
}

void TabBar::closeTab(const Ref<String>& argument) {
    VX_FRAME();
    // The id may be the closing tab's own field, which goes with the tab.
    Ref<String> id = argument;
    // The callbacks below may drop the last outside reference to the bar, so this one keeps it
    // alive to the end of the method.
    Ref<TabBar> self(this);
    int32_t i = indexOf(id);
    if (i < 0) return;
    Ref<TabView> tab = tabs->removeAt(i);
    removeChild(tab);
    // The tab that moves into the gap becomes active, or the new last one: of A, B and C, closing
    // B (i = 1) activates C, closing C (i = 2) gives min(2, 1) = 1 and activates B. The activation
    // is therefore reported before the close.
    if (sameId(activeId, id)) {
        if (tabs->getSize() > 0)
            setActive(tabs->get(std::min(i, tabs->getSize() - 1))->id);
        else
            activeId = String::empty();
    }
    if (onTabClosed) {
        IdCallback run = onTabClosed;
        run(id);
    }
    requestStripRepaint();
}

void TabBar::setDirty(const Ref<String>& id, bool dirty) {
    VX_FRAME();
    Ref<TabView> tab = findTab(id);
    if (!tab || tab->dirty == dirty) return;
    tab->dirty = dirty;
    // The mark changes the tab's width, so the tabs after it move and the overflow may change.
    if (width > 0.0) layoutChildren();
    requestStripRepaint();
}

bool TabBar::isDirty(const Ref<String>& id) {
    Ref<TabView> tab = findTab(id);
    return tab ? tab->dirty : false;
}

Ref<TabView> TabBar::findTab(const Ref<String>& id) {
    int32_t i = indexOf(id);
    return i < 0 ? nullptr : tabs->get(i);
}

int32_t TabBar::indexOf(const Ref<String>& id) {
    // openTab and renameTab refuse an id already in use, so the first match is the only one.
    for (int32_t i = 0; i < tabs->getSize(); i++)
        if (sameId(tabs->get(i)->id, id)) return i;
    return -1;
}

void TabBar::requestStripRepaint() {
    VX_FRAME();
    requestRepaint();
    for (int32_t i = 0; i < tabs->getSize(); i++) tabs->get(i)->requestRepaint();
}

// --- Overflow and scrolling by whole tabs. ---

double TabBar::totalTabWidth() {
    VX_FRAME();
    double total = 0.0;
    for (int32_t i = 0; i < tabs->getSize(); i++) total += tabs->get(i)->minWidth();
    return total;
}

bool TabBar::isOverflowing() {
    VX_FRAME();
    // The comparison uses the full width, because the arrows take room only once the tabs no
    // longer fit.
    return totalTabWidth() > width;
}

double TabBar::maxScrollOffset() {
    VX_FRAME();
    return std::max(0.0, totalTabWidth() - scrollableAreaWidth());
}

double TabBar::maxSnappedOffset() {
    VX_FRAME();
    double m = maxScrollOffset();
    double start = 0.0;
    for (int32_t i = 0; i < tabs->getSize(); i++) {
        // The furthest offset is the first tab start that reaches the raw maximum, so it may leave
        // a gap after the last tab: five tabs of 100 in a 230-pixel area have a raw maximum of 270
        // and stop at 300. The last tab's start is the upper bound, even if that tab is wider than
        // the area.
        if (start >= m || i == tabs->getSize() - 1) return start;
        start += tabs->get(i)->minWidth();
    }
    return 0.0;
}

double TabBar::snapOffset(bool towardLarger, double offset) {
    VX_FRAME();
    int32_t n = tabs->getSize();
    if (n == 0) return 0.0;
    double limit = maxSnappedOffset();
    double t = std::min(std::max(offset, 0.0), limit);
    double start = 0.0, result = 0.0;
    bool found = false;
    for (int32_t i = 0; i < n; i++) {
        // Upward the first tab start at or past the target wins, downward the last one at or
        // before it: with tabs of 100 and a limit of 300, offset 130 becomes 200 or 100. The
        // downward walk has no break, since a later start may still fit.
        if (towardLarger) {
            if (start >= t) {
                result = start;
                found = true;
                break;
            }
        } else if (start <= t) {
            result = start;
            found = true;
        }
        start += tabs->get(i)->minWidth();
    }
    if (!found) result = limit;
    return std::min(result, limit);
}

void TabBar::revealPending() {
    VX_FRAME();
    if (isEmptyId(pendingRevealId)) return;
    Ref<String> wanted = pendingRevealId;
    // The request is used up before the search, so later layouts do not pull the strip back after
    // the user has scrolled away.
    pendingRevealId = String::empty();
    double start = 0.0;
    for (int32_t i = 0; i < tabs->getSize(); i++) {
        Ref<TabView> tab = tabs->get(i);
        double w = tab->minWidth();
        if (sameId(tab->id, wanted)) {
            double end = start + w, viewport = scrollableAreaWidth();
            // A tab cut off on the left is brought to the left edge. One cut off on the right
            // rounds upward so that its end fits: for a tab from 300 to 400 in a 230-pixel area,
            // 170 becomes 200. A tab already in full view moves nothing.
            if (start < scrollOffset)
                scrollOffset = snapOffset(true, start);
            else if (end > scrollOffset + viewport)
                scrollOffset = snapOffset(true, end - viewport);
            return;
        }
        start += w;
    }
}

void TabBar::scrollBy(double delta) {
    VX_FRAME();
    // Rounding follows the direction of travel, so a step shorter than a tab still moves one: with
    // tabs of 100 at offset 100, +40 leads to 200 and -40 to 0.
    double t = snapOffset(delta > 0.0, scrollOffset + delta);
    if (t == scrollOffset)
        t = delta > 0.0 ? snapOffset(true, scrollOffset + 1.0) : snapOffset(false, scrollOffset - 1.0);
    if (t == scrollOffset) return;
    scrollOffset = t;
    layoutChildren();
    requestStripRepaint();
}

void TabBar::layoutChildren() {
    VX_FRAME();
    double h = innerHeight();
    double cx = 0.0;
    if (isOverflowing()) {
        // Tab widths may have changed since the last layout, so the old offset is first brought
        // into range, then moved for a pending reveal, and finally set back to a tab start.
        if (scrollOffset < 0.0) scrollOffset = 0.0;
        double limit = maxSnappedOffset();
        if (scrollOffset > limit) scrollOffset = limit;
        revealPending();
        scrollOffset = snapOffset(false, scrollOffset);
        // The first visible tab begins right of the left arrow; tabs scrolled past lie to its
        // left, partly under the arrow.
        cx = arrowWidth - scrollOffset;
    } else {
        // All tabs are in view now, so there is nothing left to reveal.
        scrollOffset = 0.0;
        pendingRevealId = String::empty();
    }
    for (int32_t i = 0; i < tabs->getSize(); i++) {
        Ref<TabView> tab = tabs->get(i);
        double w = tab->minWidth();
        tab->layout(cx, 0.0, w, h);
        cx += w;
    }
}

double TabBar::minHeight() {
    VX_FRAME();
    double tallest = 0.0;
    for (int32_t i = 0; i < tabs->getSize(); i++) tallest = std::max(tallest, tabs->get(i)->minHeight());
    // An empty bar still keeps the height of a strip.
    if (tallest == 0.0) tallest = 18.0;
    return tallest + View::minHeight();
}

// --- Painting. ---

void TabBar::paint(Graphics& g) {
    VX_FRAME();
    ViewGroup::paint(g);
    g.setForegroundPen(backgroundPen);
    g.fillRect(0.0, 0.0, width - 1.0, height - 1.0);
}

void TabBar::paintAll(Graphics& g) {
    VX_FRAME();
    // The arrows must follow the children, since scrolled tabs reach under them and would
    // otherwise paint over them.
    ViewGroup::paintAll(g);
    if (!visible || !isOverflowing()) return;
    ClipRect box = g.getCurrentClipRect().createInnerClipRect(paintedX(), paintedY(), paintedWidth(),
                                                             paintedHeight());
    PaintScope scope(g, box, paintedX(), paintedY());
    paintArrows(g);
}

void TabBar::paintArrows(Graphics& g) {
    VX_FRAME();
    double w = width, h = height;
    // `hoveredArrow` is 0 for none, 1 for the left arrow and 2 for the right one.
    g.setForegroundPen(hoveredArrow == 1 ? arrowHoverPen : backgroundPen);
    g.fillRect(0.0, 0.0, arrowWidth - 1.0, h - 1.0);
    g.setForegroundPen(hoveredArrow == 2 ? arrowHoverPen : backgroundPen);
    g.fillRect(w - arrowWidth, 0.0, w - 1.0, h - 1.0);
    g.setForegroundPen(arrowSeparatorPen);
    g.fillRect(arrowWidth - 1.0, 0.0, arrowWidth - 1.0, h - 1.0);
    g.fillRect(w - arrowWidth, 0.0, w - arrowWidth, h - 1.0);
    paintLeftArrow(g, scrollOffset <= 0.0 ? arrowDisabledPen : arrowPen, 9.0, h / 2.0);
    // The end is the snapped limit, the largest offset that scrolling can reach, not the raw
    // maximum.
    paintRightArrow(g, scrollOffset >= maxSnappedOffset() ? arrowDisabledPen : arrowPen, w - 10.0,
                    h / 2.0);
}

void TabBar::paintLeftArrow(Graphics& g, uint8_t pen, double cx, double cy) {
    VX_FRAME();
    g.setForegroundPen(pen);
    int32_t half = static_cast<int32_t>(arrowGlyphHalfHeight);
    // Each row is two pixels wide and shifts right by its distance from the middle: row 0 starts
    // at cx - 2 and forms the tip, rows -2 and 2 start at cx.
    for (int32_t r = -half; r <= half; r++) {
        double a = std::abs(r);
        g.fillRect(cx - 2.0 + a, cy + r, cx - 1.0 + a, cy + r);
    }
}

void TabBar::paintRightArrow(Graphics& g, uint8_t pen, double cx, double cy) {
    VX_FRAME();
    g.setForegroundPen(pen);
    int32_t half = static_cast<int32_t>(arrowGlyphHalfHeight);
    // The mirror image of the left arrow: the rows shift left instead, so the tip points right.
    for (int32_t r = -half; r <= half; r++) {
        double a = std::abs(r);
        g.fillRect(cx + 1.0 - a, cy + r, cx + 2.0 - a, cy + r);
    }
}

// --- Mouse. ---

void TabBar::repaintArrowBox(int32_t arrow) {
    VX_FRAME();
    if (arrow == 1)
        requestRepaint(0.0, 0.0, arrowWidth, height);
    else if (arrow == 2)
        requestRepaint(width - arrowWidth, 0.0, arrowWidth, height);
}

bool TabBar::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    Ref<TabBar> self(this);
    bool inside = contains(px, py);
    if (type == MouseEventType::Move) {
        int32_t state = 0;
        if (isOverflowing() && inside) {
            if (px < arrowWidth)
                state = 1;
            else if (px >= width - arrowWidth)
                state = 2;
        }
        if (state != hoveredArrow) {
            int32_t old = hoveredArrow;
            hoveredArrow = state;
            // Going straight from one arrow to the other changes both boxes, so the whole strip is
            // repainted; otherwise one box is enough.
            if (old != 0 && state != 0)
                requestStripRepaint();
            else
                repaintArrowBox(old != 0 ? old : state);
        }
        if (!inside) {
            // Tabs get moves outside the bar as well, in their own coordinates, so that they can
            // notice that the pointer has left.
            for (int32_t i = 0; i < tabs->getSize(); i++) {
                Ref<TabView> tab = tabs->get(i);
                tab->onMouseEvent(type, button, px - tab->x, py - tab->y);
            }
            return false;
        }
    } else if (type == MouseEventType::ButtonDown && button == MouseButton::Left && inside &&
               isOverflowing()) {
        // Arrow presses end here, before the base class could pass them to a tab lying under the
        // arrow.
        if (px < arrowWidth) {
            scrollBy(-scrollStep);
            return true;
        }
        if (px >= width - arrowWidth) {
            scrollBy(scrollStep);
            return true;
        }
    }
    return ViewGroup::onMouseEvent(type, button, px, py);
}

}  // namespace Vx::Uix
