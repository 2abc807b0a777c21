#include "script/program/ScriptHeap.h"

namespace Vx::Script {

ScriptCell::ScriptCell(ScriptHeap* heap) noexcept {
    if (heap) heap->adopt(this);
}

ScriptCell::~ScriptCell() {
    if (heap_) heap_->forget(this);
}

void ScriptHeap::adopt(ScriptCell* cell) noexcept {
    cell->heap_ = this;
    cell->prev_ = nullptr;
    cell->next_ = first_;
    if (first_) first_->prev_ = cell;
    first_ = cell;
    live_++;
}

void ScriptHeap::forget(ScriptCell* cell) noexcept {
    if (cell->prev_)
        cell->prev_->next_ = cell->next_;
    else
        first_ = cell->next_;
    if (cell->next_) cell->next_->prev_ = cell->prev_;
    cell->heap_ = nullptr;
    cell->prev_ = cell->next_ = nullptr;
    live_--;
}

void ScriptHeap::releaseAll() noexcept {
    // Emptying a cell may free others, which unlink themselves: take the head afresh each time.
    while (first_) {
        Ref<ScriptCell> cell(first_);
        forget(first_);
        cell->clearContents();
    }
}

}  // namespace Vx::Script
