#include "ide/chat/ChatTranscriptView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/lang/LogLine.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/TextSelectionGroup.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Panel;
using Vx::Uix::View;
using Vx::Uix::WrappedTextView;

ChatTranscriptView::ChatTranscriptView()
    : rows(make<Vx::Collections::List<Ref<ChatRow>>>()),
      userPool(make<ViewList>()),
      assistantPool(make<ViewList>()),
      otherPool(make<ViewList>()),
      mountedViews(make<ViewList>()),
      mountedRows(make<Vx::Collections::List<int32_t>>()) {}

// ---- Header and footer ---------------------------------------------------------------------

void ChatTranscriptView::setHeader(const ViewRef& view) {
    if (header) removeChild(header);
    header = view;
    if (header) {
        header->visible = false;
        addChild(header);
    }
}

void ChatTranscriptView::setFooter(const ViewRef& view) {
    if (footer) removeChild(footer);
    footer = view;
    if (footer) {
        footer->visible = false;
        addChild(footer);
    }
}

namespace {
void showView(const Ref<View>& view, bool show, View* owner) {
    if (!view || view->visible == show) return;
    view->visible = show;
    if (Vx::Uix::Window* window = owner->getWindow()) {
        window->layout();
        window->requestFullRepaint();
    }
}
}  // namespace

void ChatTranscriptView::showHeader(bool show) { showView(header, show, this); }
void ChatTranscriptView::showFooter(bool show) { showView(footer, show, this); }
bool ChatTranscriptView::isHeaderVisible() const { return header && header->visible; }
double ChatTranscriptView::headerHeight() { return header && header->visible ? header->minHeight() + rowGap : 0.0; }
double ChatTranscriptView::footerHeight() { return footer && footer->visible ? footer->minHeight() + rowGap : 0.0; }

// ---- Rows and estimates ----------------------------------------------------------------------

double ChatTranscriptView::contentWidth() const { return std::max(innerWidth(), 1.0); }

double ChatTranscriptView::lineHeight() const { return (font ? double(font->getSize()) : 8.0) + lineSpacing; }

double ChatTranscriptView::avgCharWidth() {
    if (cachedCharWidth > 0 && cachedCharWidthFont == font) return cachedCharWidth;
    double width = 6.0;
    Vx::Uix::Window* window = getWindow();
    if (font && window) {
        static const Ref<String> sample = String::fromUtf8(charWidthSample);
        double measured = window->calculateStringWidth(font, sample);
        if (measured > 0 && sample->length() > 0) width = measured / sample->length();
    }
    width = std::max(width, 1.0);
    cachedCharWidth = width;
    cachedCharWidthFont = font;
    return width;
}

double ChatTranscriptView::estimateHeight(const Ref<ChatRow>& row, double width) {
    if (row->isUser()) width = maxUserBubbleWidth - 2 * bubblePadding;
    double perLine = std::max(std::max(width, 8.0) / avgCharWidth(), 1.0);
    int32_t lines = 0;
    const Ref<String>& text = row->text;
    int32_t n = text ? text->length() : 0;
    int32_t segment = 0;
    auto close = [&] { lines += segment == 0 ? 1 : std::max(1, int32_t(double(segment) / perLine + 0.999)); };
    // Walking the UTF-8 bytes: every byte that starts a code point counts its UTF-16 units.
    if (text) {
        std::string_view bytes = text->view();
        for (size_t i = 0; i < bytes.size(); i++) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == '\n') {
                close();
                segment = 0;
            } else if ((c & 0xC0) != 0x80) {
                segment += c >= 0xF0 ? 2 : 1;
            }
        }
    }
    (void)n;
    close();
    lines = std::max(lines, 1);
    double padding = row->isUser() ? bubbleVerticalPadding : plainVerticalPadding;
    return lines * lineHeight() + 2 * padding + rowGap;
}

void ChatTranscriptView::addRow(int32_t kind, const Ref<String>& text) {
    auto row = make<ChatRow>(kind, text ? text : String::empty());
    row->top = totalHeight;
    double w = std::max(innerWidth(), 1.0);
    if (w <= minUsableWidth) {
        row->height = lineHeight() + rowGap;
        row->estimateWidth = -1.0;
    } else {
        row->height = estimateHeight(row, w);
        row->estimateWidth = w;
    }
    rows->add(row);
    totalHeight += row->height;
}

void ChatTranscriptView::updateLastRow(const Ref<String>& text) {
    if (rows->getSize() == 0) return;
    Ref<ChatRow> row = rows->get(rows->getSize() - 1);
    double old = row->height;
    double w = std::max(innerWidth(), 1.0);
    row->text = text ? text : String::empty();
    row->measured = false;
    row->height = estimateHeight(row, w);
    row->estimateWidth = w;
    totalHeight += row->height - old;
    // A mounted widget of the row shows the new text at once; the next pass measures it.
    for (int32_t i = 0; i < mountedRows->getSize(); i++)
        if (mountedRows->get(i) == rows->getSize() - 1)
            if (WrappedTextView* t = textOf(mountedViews->get(i).get())) t->setText(row->text);
}

void ChatTranscriptView::clearRows() {
    releaseAll();
    rows = make<Vx::Collections::List<Ref<ChatRow>>>();
    totalHeight = 0.0;
}

// ---- Width -----------------------------------------------------------------------------------

double ChatTranscriptView::rowWidth() const {
    return layoutWidth > minUsableWidth ? layoutWidth : std::max(innerWidth(), 1.0);
}

void ChatTranscriptView::noteWidth(double x) {
    if (x == layoutWidth) return;
    if (layoutWidth <= minUsableWidth && x > minUsableWidth) {
        reflow(x);
        layoutWidth = x;
        pendingWidth = -1.0;
        pendingWidthCount = 0;
        return;
    }
    if (x == pendingWidth) {
        pendingWidthCount++;
        if (pendingWidthCount < widthSettleCount) return;
        bool atBottom = isAtBottom();
        reflow(x);
        layoutWidth = x;
        pendingWidth = -1.0;
        pendingWidthCount = 0;
        if (atBottom) requestRepaint();
        return;
    }
    pendingWidth = x;
    pendingWidthCount = 0;
}

void ChatTranscriptView::reflow(double width) {
    if (width <= minUsableWidth) return;
    double top = 0.0;
    for (int32_t i = 0; i < rows->getSize(); i++) {
        const Ref<ChatRow>& row = rows->get(i);
        if (row->estimateWidth != width) {
            row->height = estimateHeight(row, width);
            row->estimateWidth = width;
            row->measured = false;
        }
        row->top = top;
        top += row->height;
    }
    totalHeight = top;
}

void ChatTranscriptView::applyMeasured(int32_t index, double h) {
    const Ref<ChatRow>& row = rows->get(index);
    double delta = h - row->height;
    if (delta == 0 && row->measured) return;
    row->height = h;
    row->measured = true;
    double top = row->top + h;
    for (int32_t i = index + 1; i < rows->getSize(); i++) {
        rows->get(i)->top = top;
        top += rows->get(i)->height;
    }
    const Ref<ChatRow>& last = rows->get(rows->getSize() - 1);
    totalHeight = last->top + last->height;
    if (delta != 0 && scrollView && viewTop() >= row->top + h) scrollView->adjustScrollY(delta);
}

// ---- Layout ----------------------------------------------------------------------------------

double ChatTranscriptView::minWidth() { return 0.0; }
double ChatTranscriptView::minHeight() { return headerHeight() + totalHeight + footerHeight(); }

void ChatTranscriptView::paint(Vx::Uix::Graphics& g) {
    if (width <= 0 || height <= 0) return;
    g.setForegroundPen(backgroundPen);
    g.fillRect(0, 0, width - 1, height - 1);
}

void ChatTranscriptView::layout(double newX, double newY, double newWidth, double newHeight) {
    ViewGroup::layout(newX, newY, newWidth, newHeight);
    noteWidth(std::max(innerWidth(), 1.0));
    layoutChildren();
}

double ChatTranscriptView::viewTop() const { return scrollView ? scrollView->getScrollY() : 0.0; }

double ChatTranscriptView::viewHeight() const {
    return scrollView && scrollView->height > 0 ? scrollView->height : totalHeight;
}

void ChatTranscriptView::layoutChildren() {
    double top = viewTop();
    double H = viewHeight();
    lastLayoutTop = top;
    double hh = headerHeight();
    double overscan = H >= 200 ? H : 200;
    double lo = top - hh - overscan;
    double hi = top + H - hh + overscan;
    int32_t first = -1;
    int32_t last = -1;
    // Rows are stacked in order, so the span is one run: stop at the first row past it.
    for (int32_t i = 0; i < rows->getSize(); i++) {
        const Ref<ChatRow>& row = rows->get(i);
        if (row->top > hi) break;
        if (row->top + row->height >= lo) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) {
        releaseAll();
        return;
    }
    for (int32_t i = 0; i < mountedRows->getSize();) {
        int32_t index = mountedRows->get(i);
        if (index < first || index > last) {
            recycle(mountedViews->get(i), index);
            mountedViews->removeAt(i);
            mountedRows->removeAt(i);
        } else {
            i++;
        }
    }
    for (int32_t index = first; index <= last; index++) {
        if (isBound(index)) continue;
        ViewRef view = acquire(rows->get(index)->kind);
        bind(view, index);
        mountedViews->add(view);
        mountedRows->add(index);
    }
    double w = rowWidth();
    for (int32_t i = 0; i < mountedViews->getSize(); i++) {
        int32_t index = mountedRows->get(i);
        if (rows->get(index)->measured) continue;
        const ViewRef& view = mountedViews->get(i);
        view->layout(0, 0, w, std::max(rows->get(index)->height - rowGap, 0.0));
        applyMeasured(index, view->minHeight() + rowGap);
    }
    double headerSpace = headerHeight();
    for (int32_t i = 0; i < mountedViews->getSize(); i++) {
        const Ref<ChatRow>& row = rows->get(mountedRows->get(i));
        const ViewRef& view = mountedViews->get(i);
        double y = headerSpace + row->top + rowGap;
        double h = std::max(row->height - rowGap, 0.0);
        if (view->y != y || view->height != h) needsResync = true;
        view->layout(0, y, w, h);
    }
    double full = std::max(innerWidth(), 1.0);
    if (header && header->visible) {
        double h = header->minHeight();
        if (header->y != 0 || header->height != h) needsResync = true;
        header->layout(0, 0, full, h);
    }
    if (footer && footer->visible) {
        double y = headerSpace + totalHeight + rowGap;
        double h = footer->minHeight();
        if (footer->y != y || footer->height != h) needsResync = true;
        footer->layout(0, y, full, h);
    }
    if (needsResync) {
        needsResync = false;
        resyncSelectionGroup();
        if (scrollView) scrollView->requestRepaintTree();
        requestRepaintTree();
    }
}

// ---- Pools -----------------------------------------------------------------------------------

Ref<ChatTranscriptView::ViewList>& ChatTranscriptView::poolFor(int32_t kind) {
    if (kind == ChatRow::USER) return userPool;
    if (kind == ChatRow::ASSISTANT) return assistantPool;
    return otherPool;
}

ChatTranscriptView::ViewRef ChatTranscriptView::acquire(int32_t kind) {
    Ref<ViewList>& pool = poolFor(kind);
    if (pool->getSize() == 0) {
        ViewRef view = createRow(kind);
        addChild(view);
        return view;
    }
    return pool->removeAt(pool->getSize() - 1);
}

ChatTranscriptView::ViewRef ChatTranscriptView::createRow(int32_t kind) {
    auto text = make<WrappedTextView>();
    text->font = font;
    text->selectionBackgroundPen = selectionPen;
    text->lineSpacing = lineSpacing;
    if (kind == ChatRow::USER) {
        auto row = make<Vx::Uix::HStack>(0.0);
        row->growX = 1;
        auto spacer = make<View>();
        spacer->growX = 1;
        auto bubble = make<Panel>();
        bubble->growX = 0;
        bubble->drawBorder = false;
        bubble->setPadding(0.0);
        bubble->backgroundPen = bubblePen;
        text->textPen = userTextPen;
        text->backgroundPen = bubblePen;
        text->setPadding(bubblePadding, bubbleVerticalPadding);
        bubble->setChild(text);
        row->addChild(spacer);
        row->addChild(bubble);
        return row;
    }
    text->growX = 1;
    text->textPen = kind == ChatRow::ASSISTANT ? assistantTextPen : systemTextPen;
    text->backgroundPen = rowBackgroundPen;
    text->setPadding(0.0, plainVerticalPadding);
    return text;
}

void ChatTranscriptView::bind(const ViewRef& view, int32_t index) {
    view->visible = true;
    WrappedTextView* text = textOf(view.get());
    if (!text) return;
    const Ref<ChatRow>& row = rows->get(index);
    text->setText(row->text);
    if (row->isUser()) {
        text->textPen = userTextPen;
        if (auto* bubble = dynamic_cast<Panel*>(text->parentView)) bubble->preferredWidth = bubbleWidthFor(row->text);
    } else {
        text->textPen = row->kind == ChatRow::ASSISTANT ? assistantTextPen : systemTextPen;
    }
    if (selectionGroup) text->selectionGroup = selectionGroup;
    needsResync = true;
}

double ChatTranscriptView::bubbleWidthFor(const Ref<String>& text) {
    double width = maxUserBubbleWidth;
    Vx::Uix::Window* window = getWindow();
    if (font && window) width = std::min(width, window->calculateStringWidth(font, text) + 2 * bubblePadding);
    return std::max(width, minUserBubbleWidth);
}

void ChatTranscriptView::recycle(const ViewRef& view, int32_t index) {
    needsResync = true;
    view->visible = false;
    if (index >= 0 && index < rows->getSize()) poolFor(rows->get(index)->kind)->add(view);
    else if (dynamic_cast<WrappedTextView*>(view.get())) assistantPool->add(view);
    else userPool->add(view);
}

void ChatTranscriptView::releaseAll() {
    for (int32_t i = 0; i < mountedViews->getSize(); i++) recycle(mountedViews->get(i), mountedRows->get(i));
    mountedViews = make<ViewList>();
    mountedRows = make<Vx::Collections::List<int32_t>>();
}

bool ChatTranscriptView::isBound(int32_t index) const {
    for (int32_t i = 0; i < mountedRows->getSize(); i++)
        if (mountedRows->get(i) == index) return true;
    return false;
}

WrappedTextView* ChatTranscriptView::textOf(View* view) {
    if (!view) return nullptr;
    if (auto* text = dynamic_cast<WrappedTextView*>(view)) return text;
    if (auto* panel = dynamic_cast<Panel*>(view)) return dynamic_cast<WrappedTextView*>(panel->getChild().get());
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
        for (const auto& child : *group->getChildren())
            if (WrappedTextView* found = textOf(child.get())) return found;
    }
    return nullptr;
}

// ---- Styling ---------------------------------------------------------------------------------

void ChatTranscriptView::applyPens(const ViewRef& view) {
    WrappedTextView* text = textOf(view.get());
    if (!text) return;
    text->font = font;
    text->selectionBackgroundPen = selectionPen;
    if (auto* bubble = dynamic_cast<Panel*>(text->parentView)) {
        text->backgroundPen = bubblePen;
        bubble->backgroundPen = bubblePen;
        text->textPen = userTextPen;
    } else {
        text->backgroundPen = rowBackgroundPen;
    }
}

void ChatTranscriptView::restylePool(const Ref<ViewList>& pool) {
    for (int32_t i = 0; i < pool->getSize(); i++) applyPens(pool->get(i));
}

void ChatTranscriptView::restyleRows() {
    for (int32_t i = 0; i < mountedViews->getSize(); i++) applyPens(mountedViews->get(i));
    restylePool(userPool);
    restylePool(assistantPool);
    restylePool(otherPool);
    requestRepaintTree();
}

// ---- Scrolling -------------------------------------------------------------------------------

bool ChatTranscriptView::isAtBottom() {
    if (!scrollView) return true;
    double end = headerHeight() + totalHeight + footerHeight() - scrollView->height;
    if (end < 0) return true;
    return scrollView->getScrollY() >= end - 1;
}

void ChatTranscriptView::scrollToBottom() {
    if (!scrollView) return;
    double end = headerHeight() + totalHeight + footerHeight() - scrollView->height;
    scrollView->scrollByPixels(std::max(end, 0.0) - scrollView->getScrollY());
}

void ChatTranscriptView::onScrollOffsetChanged(double offset) {
    if (offset == lastLayoutTop) return;
    layoutChildren();
    if (isAtBottom()) dbgExtent("bottom");
    requestRepaintTree();
}

void ChatTranscriptView::resyncSelectionGroup() {
    if (!selectionGroup) return;
    selectionGroup->reset();
    std::vector<int32_t> order;
    for (int32_t i = 0; i < mountedRows->getSize(); i++) order.push_back(mountedRows->get(i));
    std::sort(order.begin(), order.end());
    for (int32_t index : order)
        for (int32_t i = 0; i < mountedRows->getSize(); i++)
            if (mountedRows->get(i) == index) {
                if (WrappedTextView* text = textOf(mountedViews->get(i).get()))
                    selectionGroup->registerView(Ref<WrappedTextView>(text));
                break;
            }
}

double ChatTranscriptView::mountedSpan() const {
    if (mountedRows->getSize() == 0) return 0.0;
    double lo = 1e300;
    double hi = -1e300;
    for (int32_t i = 0; i < mountedRows->getSize(); i++) {
        const Ref<ChatRow>& row = rows->get(mountedRows->get(i));
        lo = std::min(lo, row->top);
        hi = std::max(hi, row->top + row->height);
    }
    return hi - lo;
}

namespace {
std::string number(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(int64_t(value)) + ".0";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}
}  // namespace

void ChatTranscriptView::dbgExtent(const char* tag) {
    if (!scrollView) return;
    int32_t measuredRows = 0;
    for (int32_t i = 0; i < rows->getSize(); i++) measuredRows += rows->get(i)->measured ? 1 : 0;
    double content = headerHeight() + totalHeight + footerHeight();
    double lastEnd = rows->getSize() ? rows->get(rows->getSize() - 1)->top + rows->get(rows->getSize() - 1)->height : 0.0;
    std::string line = std::string("[ext] ") + tag + " scrollY=" + number(scrollView->getScrollY()) +
                       " maxY=" + number(std::max(content - scrollView->height, 0.0)) +
                       " svH=" + number(scrollView->height) + " content=" + number(content) +
                       " total=" + number(totalHeight) + " lastRowEnd=" + number(lastEnd) +
                       " hdr=" + number(headerHeight()) + " ftr=" + number(footerHeight()) +
                       " rows=" + std::to_string(rows->getSize()) + " meas=" + std::to_string(measuredRows) +
                       " est=" + std::to_string(rows->getSize() - measuredRows) +
                       " mounted=" + std::to_string(mountedViews->getSize()) + " covers=" + number(mountedSpan());
    Vx::Lang::LogLine::print(String::fromUtf8(line));
}

}  // namespace RiDir
