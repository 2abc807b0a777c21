/*
 * Remembers the measured sizes of a vertical stack's children, so that a change to a few blocks of
 * a long document does not lay out all the others again. layoutChildren first runs the plain
 * VStack layout and records each child; later calls at the same width measure only entries marked
 * unknown by replaceChildren or childChanged, and place the children from the record. The record
 * counts only while tracking() finds the child list as last stamped; otherwise measuring and
 * layout fall back to VStack. Inside a scroll view, repaint flags go only to children near the
 * visible part.
 */
#include "ide/markdown/MarkdownColumn.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Exception.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/StackShare.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir {

using Vx::Ref;
using Vx::Uix::View;

// The list object, its modification count and its size all have to match the record. A child added
// or removed without replaceChildren therefore turns the record off until the next full layout.
bool MarkdownColumn::tracking() const {
    return stampSet_ && children.get() == listIdentity_ && children->getModificationCount() == listStamp_ &&
           measures_.size() == static_cast<size_t>(children->getSize());
}

void MarkdownColumn::replaceChildren(int32_t from, int32_t count, const std::vector<Ref<View>>& widgets) {
    VX_FRAME();
    // Asked before the list is touched, because the edits below move its modification count away
    // from listStamp_.
    const bool tracked = tracking();
    for (int32_t i = 0; i < count; i++) {
        // Each removal shifts the rest down, so the next child to go is at the same index again.
        // The range has to lie within the list, as nothing here checks it.
        Ref<View> old = children->removeAt(from);
        old->parentView = nullptr;
        old->onDetach();
    }
    for (size_t k = 0; k < widgets.size(); k++) {
        const Ref<View>& widget = widgets[k];
        children->insertAt(from + static_cast<int32_t>(k), widget);
        widget->parentView = this;
        if (viewContext) widget->onAttach(viewContext);
    }
    changed();
    // A record that was already out of step cannot be patched, so it is dropped and the next
    // layout measures everything.
    if (!tracked) {
        measures_.clear();
        stampSet_ = false;
        return;
    }
    // Repeats the list's edit on the record: replacing two children at index 3 by one erases
    // entries 3 and 4 and inserts one unknown entry at 3, so later entries stay matched to their
    // children. The new stamp then makes tracking() accept the edited list.
    measures_.erase(measures_.begin() + from, measures_.begin() + from + count);
    measures_.insert(measures_.begin() + from, widgets.size(), Measure{});
    listStamp_ = children->getModificationCount();
}

// For a child whose content changed in place: only its own entry becomes unknown. An index outside
// the record marks no entry.
void MarkdownColumn::childChanged(int32_t index) {
    changed();
    if (tracking() && index >= 0 && static_cast<size_t>(index) < measures_.size())
        measures_[static_cast<size_t>(index)].known = false;
}

double MarkdownColumn::measuredHeight(int32_t index) {
    Measure& m = measures_[static_cast<size_t>(index)];
    return m.known ? m.height : children->get(index)->minHeight();
}

double MarkdownColumn::measuredWidth(int32_t index) {
    Measure& m = measures_[static_cast<size_t>(index)];
    return m.known ? m.width : children->get(index)->minWidth();
}

double MarkdownColumn::minHeight() {
    VX_FRAME();
    if (!tracking()) return VStack::minHeight();
    // The kept totals cover the children only; the column's own part is added afresh each time.
    if (totalsKnown_) return totalHeight_ + View::minHeight();
    double total = 0.0, widest = 0.0;
    bool first = true, allKnown = true;
    for (int32_t i = 0; i < children->getSize(); i++) {
        const Measure& m = measures_[static_cast<size_t>(i)];
        // An unknown entry says nothing reliable about visibility yet, so the child itself is
        // asked.
        if (m.known ? !m.visible : !children->get(i)->visible) continue;
        if (!first) total += spacing;
        total += measuredHeight(i);
        widest = std::max(widest, measuredWidth(i));
        allKnown = allKnown && measures_[static_cast<size_t>(i)].known;
        first = false;
    }
    // Kept only when every counted child came from the record. Visible heights of 20, 30 and 10
    // with a spacing of 4 give 68.
    if (allKnown) totalsKnown_ = true, totalHeight_ = total, totalWidth_ = widest;
    return total + View::minHeight();
}

double MarkdownColumn::minWidth() {
    VX_FRAME();
    if (!tracking()) return VStack::minWidth();
    // Called for its side effect: it fills both totals when all the measures are known.
    if (!totalsKnown_) minHeight();
    if (totalsKnown_) return totalWidth_ + View::minWidth();
    double largest = 0.0;
    for (int32_t i = 0; i < children->getSize(); i++)
        if (children->get(i)->visible) largest = std::max(largest, measuredWidth(i));
    return largest + View::minWidth();
}

void MarkdownColumn::setRepaintFlagsTree() {
    VX_FRAME();
    auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(parentView);
    if (!scroll) {
        VStack::setRepaintFlagsTree();
        return;
    }
    View::setRepaintFlagsTree();
    // A screen above and below what shows, so a repaint that comes before the offset moves
    // finds its neighbours flagged too.
    const double shown = std::max(scroll->height, 1.0);
    // With an offset of 1000 and a height of 400 this covers 600 to 1800.
    const double from = scroll->getScrollY() - shown, to = scroll->getScrollY() + 2 * shown;
    Ref<ViewList> list = children;
    int32_t low = 0, high = list->getSize();
    // Finds the first child whose bottom edge reaches `from`. The search relies on the children
    // lying in list order from top to bottom, as the layout places them.
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const Ref<View>& child = list->get(mid);
        if (child->y + child->height < from) low = mid + 1;
        else high = mid;
    }
    for (int32_t i = low; i < list->getSize(); i++) {
        Ref<View> child = list->get(i);
        if (child->y > to) break;
        child->setRepaintFlagsTree();
    }
}

MarkdownColumn::Measure MarkdownColumn::measureOf(View& child) {
    Measure m;
    m.height = child.minHeight();
    m.width = child.minWidth();
    m.known = true;
    m.visible = child.visible;
    m.grow = child.growY;
    return m;
}

// Has to follow a layout at the current width, since the height of wrapped text depends on it.
void MarkdownColumn::measureAll() {
    measures_.assign(static_cast<size_t>(children->getSize()), Measure{});
    for (int32_t i = 0; i < children->getSize(); i++) {
        const Ref<View>& child = children->get(i);
        measures_[static_cast<size_t>(i)] = measureOf(*child);
    }
    listIdentity_ = children.get();
    listStamp_ = children->getModificationCount();
    stampSet_ = true;
    totalsKnown_ = false;
}

void MarkdownColumn::layoutChildren() {
    VX_FRAME();
    const double inner = innerWidth();
    // A new width can rewrap any text, so no kept height holds and the whole stack is laid out and
    // measured again.
    if (!tracking() || inner != laidWidth_) {
        VStack::layoutChildren();
        laidWidth_ = inner;
        measureAll();
        return;
    }
    // Laid out at this width already and nothing changed since: only a change of the free
    // space (a column shorter than its frame) moves anything.
    if (laidOut_ && totalsKnown_ && std::max(innerHeight() - totalHeight_, 0.0) == laidExtra_) return;
    const double left = margin->left + borderWidths->left + padding->left;
    const double top = margin->top + borderWidths->top + padding->top;
    // Children new to the column are laid out at the column's width before they are measured:
    // a wrapped text is as tall as its lines at that width, and so is a table of them.
    for (int32_t i = 0; i < children->getSize(); i++) {
        Measure& m = measures_[static_cast<size_t>(i)];
        if (m.known) continue;
        const Ref<View>& child = children->get(i);
        if (child->visible && child->getWindow() && child->isInstanceOf(Vx::Uix::WrappedTextView::vxStaticClass())) {
            auto* text = static_cast<Vx::Uix::WrappedTextView*>(child.get());
            double contentWidth = std::max(inner - (text->margin->left + text->margin->right + text->padding->left +
                                                    text->padding->right + text->borderWidths->left +
                                                    text->borderWidths->right),
                                           0.0);
            // Wrapping is repeated only for a different width or when no lines are cached. An
            // inner width of 600 with a padding of 10 on both sides and no margin or border gives
            // 580.
            if (contentWidth != text->wrapWidth || !text->cachedLines) text->rewrap(contentWidth);
        } else if (child->visible) {
            child->layout(left, child->y, inner, std::trunc(child->minHeight()));
        }
        m = measureOf(*child);
    }
    // The shares of a stack (StackShare::place) over the kept measures.
    const double mainMin = minHeight() - View::minHeight();
    int64_t grow = 0;
    for (const Measure& m : measures_)
        if (m.visible) grow += m.grow;
    // With no growing child the sum is passed on as 1, so that no share is worked out over zero.
    const double growSum = grow == 0 ? 1.0 : static_cast<double>(grow);
    const double extra = std::max(innerHeight() - mainMin, 0.0);
    double position = top;
    for (int32_t i = 0; i < children->getSize(); i++) {
        Measure& m = measures_[static_cast<size_t>(i)];
        if (!m.visible) {
            // A hidden child gets no size and leaves `position` alone, so its neighbours close up
            // with a single spacing between them.
            children->get(i)->layout(left, position, 0.0, 0.0);
            m.laidY = m.laidSize = -1.0;
            continue;
        }
        const double size = Vx::Uix::StackShare::size(m.height, extra, growSum, m.grow);
        if (m.laidY == position && m.laidSize == size) {
            // Where the last layout put it, and nothing changed it since.
            position = spacing + std::trunc(position + size);
            continue;
        }
        const Ref<View>& child = children->get(i);
        // Only a different size needs the child's own layout, which is the costly part.
        if (child->width != inner || child->height != size) {
            child->layout(left, position, inner, size);
        } else if (child->x != left || child->y != position) {
            // Same size: its own layout holds; it only moves.
            child->x = left;
            child->y = position;
        }
        m.laidY = position;
        m.laidSize = size;
        // Must match the step in the shortcut above, or children would land differently depending
        // on the path taken. From 10 with a size of 20.6 and a spacing of 4, the next child starts
        // at 34.
        position = spacing + std::trunc(position + size);
    }
    // The next call compares its free space with this value to decide whether it can return early.
    laidExtra_ = extra;
    laidOut_ = true;
}

}  // namespace RiDir
