/*
 * Shows a long list through labels for one contiguous window of rows, where made_[k] is the label
 * of row first_ + k. The total height comes from the row count and one measured row height, so it
 * needs no label per row. showVisible moves the window and has layoutChildren position the labels;
 * layoutChildren in turn queues a showVisible call when rows in sight have none.
 */
#include "ide/git/GitTreeRows.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"

namespace RiDir {

using Vx::Ref;
using Vx::Uix::Label;

GitTreeRows::GitTreeRows(std::vector<Row> rows, Factory factory)
    : rows_(std::move(rows)), factory_(std::move(factory)) {
    growX = 1;
    growY = 0;
}

double GitTreeRows::getRowHeight() {
    VX_FRAME();
    // Measured once and cached, on a temporary label if none is made yet. The result is positive
    // even without rows, because showVisible and layoutChildren divide by it.
    if (rowHeight_ <= 0.0 && !rows_.empty()) {
        // Every row is one label line in the same font and padding: the first one's height.
        Ref<Label> sample = made_.empty() ? factory_(rows_[0]) : made_[0];
        rowHeight_ = std::max(1.0, sample->minHeight());
    }
    return rowHeight_ > 0.0 ? rowHeight_ : 1.0;
}

double GitTreeRows::minWidth() { return View::minWidth(); }

double GitTreeRows::minHeight() {
    VX_FRAME();
    return static_cast<double>(rows_.size()) * getRowHeight() + View::minHeight();
}

Ref<Label> GitTreeRows::rowView(int32_t index) const {
    int32_t at = index - first_;
    if (at < 0 || at >= static_cast<int32_t>(made_.size())) return nullptr;
    return made_[static_cast<size_t>(at)];
}

void GitTreeRows::showVisible(double top, double bottom) {
    VX_FRAME();
    int32_t count = static_cast<int32_t>(rows_.size());
    double h = getRowHeight();
    // With h = 20, top = 400 and bottom = 1000, rows 20 to 49 are in sight and the margin widens
    // that to 12 to 57.
    int32_t from = std::clamp(static_cast<int32_t>(std::floor(top / h)) - margin, 0, count);
    int32_t to = std::clamp(static_cast<int32_t>(std::ceil(bottom / h)) + margin, from, count);
    if (from == first_ && to - from == static_cast<int32_t>(made_.size()) && (to > from || made_.empty())) return;
    // Collected apart, since rowView and both loops below still need the old made_ and first_.
    std::vector<Ref<Label>> next;
    next.reserve(static_cast<size_t>(to - from));
    for (int32_t i = from; i < to; i++) {
        Ref<Label> kept = rowView(i);
        next.push_back(kept ? kept : factory_(rows_[static_cast<size_t>(i)]));
    }
    for (const Ref<Label>& old : made_)
        if (std::find(next.begin(), next.end(), old) == next.end()) removeChild(old);
    for (const Ref<Label>& row : next)
        if (std::find(made_.begin(), made_.end(), row) == made_.end()) addChild(row);
    made_ = std::move(next);
    first_ = from;
    layoutChildren();
    requestRepaint();
}

void GitTreeRows::layoutChildren() {
    VX_FRAME();
    double h = getRowHeight();
    // Children stand in this view's own coordinates.
    double left = innerX() - x, firstTop = innerY() - y;
    for (size_t k = 0; k < made_.size(); k++) {
        double rowTop = firstTop + static_cast<double>(first_ + static_cast<int32_t>(k)) * h;
        made_[k]->layout(left, rowTop, innerWidth(), h);
    }
    if (!sight || rows_.empty()) return;
    auto [top, bottom] = sight();
    int32_t count = static_cast<int32_t>(rows_.size());
    int32_t wantFirst = std::clamp(static_cast<int32_t>(std::floor(top / h)), 0, count);
    int32_t wantEnd = std::clamp(static_cast<int32_t>(std::ceil(bottom / h)), wantFirst, count);
    int32_t madeEnd = first_ + static_cast<int32_t>(made_.size());
    // The margin is not counted here, so a task is queued only when a row in sight lacks a label.
    if (wantFirst >= first_ && wantEnd <= madeEnd) return;
    // Not during the layout itself: children change on the next pass.
    Ref<GitTreeRows> self(this);
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [self]() {
        // The captured Ref keeps the view alive until this runs, but by then sight may be unset or
        // the view out of its window.
        if (!self->sight || !self->getWindow()) return;
        auto [from, to] = self->sight();
        self->showVisible(from, to);
    });
}

}  // namespace RiDir
