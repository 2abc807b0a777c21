#include "toolkit/text/TextSelectionGroup.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

namespace {

int32_t lineLength(const Ref<Lang::String>& line) { return line ? line->length() : 0; }

}  // namespace

TextSelectionGroup::TextSelectionGroup() : views(make<Collections::List<Ref<WrappedTextView>>>()) {}

void TextSelectionGroup::reset() {
    VX_FRAME();
    clearSelection();
    views = make<Collections::List<Ref<WrappedTextView>>>();
}

void TextSelectionGroup::registerView(const Ref<WrappedTextView>& view) {
    VX_FRAME();
    if (!view) return;
    view->groupIndex = views->getSize();
    views->add(view);
}

void TextSelectionGroup::clearSelection() {
    VX_FRAME();
    if (paintedFrom >= 0) repaintRange(paintedFrom, paintedTo);
    anchorView = nullptr;
    endView = nullptr;
    paintedFrom = -1;
    paintedTo = -1;
}

int32_t TextSelectionGroup::indexOf(const WrappedTextView* view) const {
    if (!view || view->groupIndex < 0) return -1;
    return view->groupIndex < views->getSize() ? view->groupIndex : -1;
}

void TextSelectionGroup::repaintRange(int32_t from, int32_t to) {
    VX_FRAME();
    to = std::min(to, views->getSize() - 1);
    for (int32_t i = std::max(from, 0); i <= to; i++) views->get(i)->requestRepaint();
}

void TextSelectionGroup::beginAt(WrappedTextView* view, int32_t line, int32_t col, Window* inWindow) {
    VX_FRAME();
    Ref<WrappedTextView> started(view);
    clearSelection();
    anchorView = started;
    endView = started;
    anchorLine = endLine = line;
    anchorCol = endCol = col;
    dragging = true;
    paintedFrom = paintedTo = indexOf(view);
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
        bool scrolled = autoScroll(event->y);
        bool changed = updateEndFromWindow(event->x, event->y);
        if (changed && !scrolled) showNow();
    } else if (event->type == MouseEventType::ButtonUp) {
        dragging = false;
    }
}

bool TextSelectionGroup::autoScroll(double wy) {
    VX_FRAME();
    if (!scrollView) return false;
    Ref<Rectangle> r = scrollView->computeWindowRect();
    if (wy < r->y + AUTO_SCROLL_MARGIN) return scrollView->scrollByPixels(-AUTO_SCROLL_STEP);
    if (wy > r->y + r->height - AUTO_SCROLL_MARGIN) return scrollView->scrollByPixels(AUTO_SCROLL_STEP);
    return false;
}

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
    if (!dragging) return false;
    if (indexOf(view.get()) == indexOf(endView.get()) && line == endLine && col == endCol) return false;
    endView = view;
    endLine = line;
    endCol = col;
    int32_t a = indexOf(anchorView.get()), v = indexOf(view.get());
    int32_t lo = std::min(a, v), hi = std::max(a, v);
    int32_t from = paintedFrom == -1 ? lo : std::min(paintedFrom, lo);
    repaintRange(from, std::max(paintedTo, hi));
    paintedFrom = lo;
    paintedTo = hi;
    return true;
}

void TextSelectionGroup::selectAll() {
    VX_FRAME();
    int32_t n = views->getSize();
    if (n == 0) return;
    anchorView = views->get(0);
    anchorLine = 0;
    anchorCol = 0;
    endView = views->get(n - 1);
    endLine = std::max(0, endView->lineCount() - 1);
    endCol = lineLength(endView->lineTextAt(endLine));
    dragging = false;
    paintedFrom = 0;
    paintedTo = n - 1;
    repaintRange(0, n - 1);
    showNow();
}

bool TextSelectionGroup::hasSelection() const {
    if (!anchorView || !endView) return false;
    if (indexOf(anchorView.get()) == indexOf(endView.get()))
        return anchorLine != endLine || anchorCol != endCol;
    return true;
}

bool TextSelectionGroup::anchorIsStart() const {
    int32_t a = indexOf(anchorView.get()), e = indexOf(endView.get());
    if (a != e) return a < e;
    if (anchorLine == endLine) return endCol >= anchorCol;
    return anchorLine < endLine;
}

Ref<TextSelRange> TextSelectionGroup::rangeFor(const WrappedTextView* view) const {
    VX_FRAME();
    if (!hasSelection()) return nullptr;
    bool forward = anchorIsStart();
    const Ref<WrappedTextView>& startView = forward ? anchorView : endView;
    const Ref<WrappedTextView>& finishView = forward ? endView : anchorView;
    int32_t startLine = forward ? anchorLine : endLine, startCol = forward ? anchorCol : endCol;
    int32_t finishLine = forward ? endLine : anchorLine, finishCol = forward ? endCol : anchorCol;
    int32_t s = indexOf(startView.get()), f = indexOf(finishView.get()), i = indexOf(view);
    if (i < 0 || i < s || i > f) return nullptr;
    int32_t fromLine = 0, fromCol = 0;
    if (i == s) {
        fromLine = startLine;
        fromCol = startCol;
    }
    int32_t toLine, toCol;
    if (i == f) {
        toLine = finishLine;
        toCol = finishCol;
    } else {
        toLine = std::max(0, view->lineCount() - 1);
        toCol = lineLength(view->lineTextAt(toLine));
    }
    return make<TextSelRange>(fromLine, fromCol, toLine, toCol);
}

void TextSelectionGroup::copySelectionToClipboard(Window* target) {
    VX_FRAME();
    if (!target || !hasSelection()) return;
    bool forward = anchorIsStart();
    int32_t s = indexOf((forward ? anchorView : endView).get());
    int32_t f = indexOf((forward ? endView : anchorView).get());
    if (s < 0 || f < 0) return;
    Lang::StringBuilder text;
    const WrappedTextView* previous = nullptr;
    for (int32_t i = s; i <= f; i++) {
        const Ref<WrappedTextView>& view = views->get(i);
        Ref<TextSelRange> part = rangeFor(view.get());
        if (!part) continue;
        if (previous) {
            if (previous->joinAfter == WrappedTextView::JOIN_SPACE)
                text.add(" ");
            else if (previous->joinAfter != WrappedTextView::JOIN_NONE)
                text.add("\n");
        }
        previous = view.get();
        text.add(view->selectedTextForRange(part->startLine, part->startCol, part->endLine, part->endCol));
    }
    target->copyToClipboard(text.toString());
}

}  // namespace Vx::Uix
