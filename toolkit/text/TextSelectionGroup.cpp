/*
 * Tracks one text selection as two ends, each a part index and an offset, and turns them into
 * repaints, per-view ranges and copied text. A press enters through beginAt, which sets both ends
 * and makes the window listener; mouse moves then run through autoScroll, updateEndFromWindow and
 * extendTo, which moves the free end while the anchor stays. The parts come from the document if
 * one is set, otherwise from the registered views, and partText, joinAfter and indexOf hide that
 * difference from the rest. Views must be registered top to bottom, since hit testing above and
 * below takes the first and last entries as the outer edges.
 */
#include "toolkit/text/TextSelectionGroup.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

namespace {

int32_t lineLength(const Ref<Lang::String>& line) { return line ? line->length() : 0; }

}  // namespace

TextSelectionGroup::TextSelectionGroup() : views(make<Collections::List<Ref<WrappedTextView>>>()) {}

// The selection is cleared while the old views are still listed, because repaintRange walks that
// list to reach the views that showed it.
void TextSelectionGroup::reset() {
    VX_FRAME();
    clearSelection();
    views = make<Collections::List<Ref<WrappedTextView>>>();
}

// The painted range and the drag survive as well, so views registered later under the same parts
// are covered by the next repaintRange.
void TextSelectionGroup::forgetViews() { views = make<Collections::List<Ref<WrappedTextView>>>(); }

void TextSelectionGroup::registerView(const Ref<WrappedTextView>& view) { registerView(view, views->getSize()); }

void TextSelectionGroup::registerView(const Ref<WrappedTextView>& view, int32_t part) {
    VX_FRAME();
    if (!view) return;
    // Read before the add, the size is the index the view is about to take, which keeps part i
    // equal to views[i] without a document.
    view->groupIndex = document ? part : views->getSize();
    views->add(view);
}

void TextSelectionGroup::clearSelection() {
    VX_FRAME();
    // Must come before the painted bounds are set to -1, as they tell which views to repaint.
    if (paintedFrom >= 0) repaintRange(paintedFrom, paintedTo);
    anchorPart = endPart = -1;
    anchorOffset = endOffset = 0;
    paintedFrom = -1;
    paintedTo = -1;
}

int32_t TextSelectionGroup::partCount() const { return document ? document->partCount() : views->getSize(); }

Ref<Lang::String> TextSelectionGroup::partText(int32_t part) const {
    if (part < 0 || part >= partCount()) return Lang::String::empty();
    Ref<Lang::String> text = document ? document->partText(part) : views->get(part)->text;
    return text ? text : Lang::String::empty();
}

int32_t TextSelectionGroup::joinAfter(int32_t part) const {
    if (part < 0 || part >= partCount()) return WrappedTextView::JOIN_NEWLINE;
    return document ? document->joinAfter(part) : views->get(part)->joinAfter;
}

int32_t TextSelectionGroup::indexOf(const WrappedTextView* view) const {
    if (!view || view->groupIndex < 0) return -1;
    // An index can outlast its part when the parts become fewer: a view registered as part 5
    // yields -1 once only 4 remain.
    return view->groupIndex < partCount() ? view->groupIndex : -1;
}

void TextSelectionGroup::repaintRange(int32_t from, int32_t to) {
    VX_FRAME();
    for (const Ref<WrappedTextView>& view : *views) {
        int32_t part = indexOf(view.get());
        // Raising `from` to 0 keeps out views whose indexOf is -1.
        if (part >= std::max(from, 0) && part <= to) view->requestRepaint();
    }
}

void TextSelectionGroup::beginAt(WrappedTextView* view, int32_t line, int32_t col, Window* inWindow) {
    VX_FRAME();
    // Holds a reference to the view until the repaint request at the end, since the caller passes
    // a bare pointer.
    Ref<WrappedTextView> started(view);
    clearSelection();
    int32_t part = indexOf(view);
    if (part < 0) return;
    anchorPart = endPart = part;
    anchorOffset = endOffset = view->offsetAt(line, col);
    dragging = true;
    paintedFrom = paintedTo = part;
    ensureWindowListener(inWindow);
    started->requestRepaint();
}

void TextSelectionGroup::ensureWindowListener(Window* inWindow) {
    VX_FRAME();
    if (!inWindow || listener) return;
    window = inWindow;
    auto made = make<MouseEventListener>();
    Ref<TextSelectionGroup> self(this);
    made->handler = [self](const Ref<MouseEvent>& event) {
        self->onWindowMouse(event);
        return false;
    };
    listener = made.get();
    inWindow->addMouseEventListener(made);
}

void TextSelectionGroup::showNow() {
    VX_FRAME();
    if (scrollView)
        scrollView->refreshNow();
    else if (window)
        window->repaint();
}

void TextSelectionGroup::onWindowMouse(const Ref<MouseEvent>& event) {
    VX_FRAME();
    if (!dragging) return;
    if (event->type == MouseEventType::Move) {
        // Scrolling comes first so that the end is looked up after the content has moved. One step
        // is made per move event, so a pointer at rest does not scroll.
        bool scrolled = autoScroll(event->y);
        bool changed = updateEndFromWindow(event->x, event->y);
        if (changed && !scrolled) showNow();
    } else if (event->type == MouseEventType::ButtonUp) {
        dragging = false;
    }
}

// For a scroll view at y 100 with height 300, a pointer above 126 scrolls up and one below 374
// scrolls down, also when it is outside the view.
bool TextSelectionGroup::autoScroll(double wy) {
    VX_FRAME();
    if (!scrollView) return false;
    Ref<Rectangle> r = scrollView->computeWindowRect();
    if (wy < r->y + AUTO_SCROLL_MARGIN) return scrollView->scrollByPixels(-AUTO_SCROLL_STEP);
    if (wy > r->y + r->height - AUTO_SCROLL_MARGIN) return scrollView->scrollByPixels(AUTO_SCROLL_STEP);
    return false;
}

// Only the vertical position picks the view: one at y 50 with height 20 takes 50 up to but not
// including 70. A pointer in a gap between views leaves the end as it was.
bool TextSelectionGroup::updateEndFromWindow(double wx, double wy) {
    VX_FRAME();
    int32_t n = views->getSize();
    if (n == 0) return false;
    Ref<WrappedTextView> target;
    Ref<Rectangle> r;
    for (int32_t i = 0; i < n && !target; i++) {
        Ref<Rectangle> candidate = views->get(i)->computeWindowRect();
        if (wy - candidate->y >= 0.0 && wy - candidate->y < candidate->height) {
            target = views->get(i);
            r = candidate;
        }
    }
    if (!target) {
        Ref<Rectangle> first = views->get(0)->computeWindowRect();
        Ref<Rectangle> last = views->get(n - 1)->computeWindowRect();
        if (wy < first->y) {
            target = views->get(0);
            r = first;
        } else if (wy >= last->y + last->height) {
            target = views->get(n - 1);
            r = last;
        } else {
            return false;
        }
    }
    int32_t line = target->yToLine(wy - r->y);
    int32_t col = target->xToCol(line, wx - r->x);
    return extendTo(target, line, col);
}

bool TextSelectionGroup::extendTo(const Ref<WrappedTextView>& view, int32_t line, int32_t col) {
    VX_FRAME();
    if (!dragging || anchorPart < 0) return false;
    int32_t part = indexOf(view.get());
    if (part < 0) return false;
    int32_t offset = view->offsetAt(line, col);
    if (part == endPart && offset == endOffset) return false;
    endPart = part;
    endOffset = offset;
    int32_t lo = std::min(anchorPart, part), hi = std::max(anchorPart, part);
    // Repaints the old and new ranges together so that views dropped from the selection lose their
    // highlight. With the anchor in part 2 and 2 to 5 painted, moving the end to part 3 repaints 2
    // to 5 and records 2 to 3.
    int32_t from = paintedFrom == -1 ? lo : std::min(paintedFrom, lo);
    repaintRange(from, std::max(paintedTo, hi));
    paintedFrom = lo;
    paintedTo = hi;
    return true;
}

void TextSelectionGroup::selectAll() {
    VX_FRAME();
    int32_t n = partCount();
    if (n == 0) return;
    anchorPart = 0;
    anchorOffset = 0;
    endPart = n - 1;
    endOffset = partText(n - 1)->length();
    // Ends any drag, so later mouse moves cannot pull the end back.
    dragging = false;
    paintedFrom = 0;
    paintedTo = n - 1;
    repaintRange(0, n - 1);
    showNow();
}

bool TextSelectionGroup::hasSelection() const {
    // Equal ends count as no selection, so a press without movement selects nothing.
    if (anchorPart < 0 || endPart < 0) return false;
    return anchorPart != endPart || anchorOffset != endOffset;
}

bool TextSelectionGroup::anchorIsStart() const {
    if (anchorPart != endPart) return anchorPart < endPart;
    return anchorOffset <= endOffset;
}

// Dragging upwards from part 3, offset 4, to part 1, offset 7, gives s = 1 and f = 3: view 1 is
// selected from offset 7 to its last line's end, view 2 whole, and view 3 from its start to offset
// 4.
Ref<TextSelRange> TextSelectionGroup::rangeFor(const WrappedTextView* view) const {
    VX_FRAME();
    if (!hasSelection()) return nullptr;
    bool forward = anchorIsStart();
    int32_t s = forward ? anchorPart : endPart, f = forward ? endPart : anchorPart;
    int32_t i = indexOf(view);
    if (i < 0 || i < s || i > f) return nullptr;
    int32_t fromLine = 0, fromCol = 0;
    if (i == s) view->positionOf(forward ? anchorOffset : endOffset, fromLine, fromCol);
    int32_t toLine = 0, toCol = 0;
    if (i == f) {
        view->positionOf(forward ? endOffset : anchorOffset, toLine, toCol);
    } else {
        toLine = std::max(0, view->lineCount() - 1);
        toCol = lineLength(view->lineTextAt(toLine));
    }
    return make<TextSelRange>(fromLine, fromCol, toLine, toCol);
}

Ref<Lang::String> TextSelectionGroup::selectedText() const {
    VX_FRAME();
    if (!hasSelection()) return Lang::String::empty();
    bool forward = anchorIsStart();
    int32_t s = forward ? anchorPart : endPart, f = forward ? endPart : anchorPart;
    int32_t startOffset = forward ? anchorOffset : endOffset, finishOffset = forward ? endOffset : anchorOffset;
    // The parts may have become fewer since the ends were set; if the start lies past the last
    // part, the loop does not run and the result is empty.
    f = std::min(f, partCount() - 1);
    Lang::StringBuilder text;
    for (int32_t part = s; part <= f; part++) {
        Ref<Lang::String> whole = partText(part);
        // Ends left from an earlier text are clamped to what the part holds now.
        int32_t from = part == s ? TextUnits::floorBoundary(*whole, startOffset) : 0;
        int32_t to = part == f ? TextUnits::floorBoundary(*whole, finishOffset) : whole->length();
        if (from == 0 && to == whole->length())
            text.add(whole);
        else if (from < to)
            text.add(TextUnits::range(*whole, from, to));
        // Leaves before the join, so nothing follows the last part.
        if (part == f) break;
        int32_t join = joinAfter(part);
        if (join == WrappedTextView::JOIN_SPACE)
            text.add(" ");
        else if (join != WrappedTextView::JOIN_NONE)
            text.add("\n");
    }
    return text.toString();
}

void TextSelectionGroup::copySelectionToClipboard(Window* target) {
    VX_FRAME();
    // Without a selection the clipboard keeps its content instead of receiving an empty string.
    if (!target || !hasSelection()) return;
    target->copyToClipboard(selectedText());
}

}  // namespace Vx::Uix
