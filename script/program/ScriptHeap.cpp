#include "script/program/ScriptHeap.h"

#include "script/program/ScriptInstance.h"
#include "script/program/ScriptList.h"
#include "script/program/ScriptMap.h"

namespace Vx::Script {

namespace {

// The cells waiting to be freed on this thread, each holding one count taken by freeLater,
// and whether a destructor further out is already freeing them.
thread_local ScriptCell* queuedHead = nullptr;
thread_local bool freeingQueue = false;

}  // namespace

ScriptCell::ScriptCell(ScriptHeap* heap) noexcept {
    if (heap) heap->adopt(this);
}

ScriptCell::~ScriptCell() {
    if (heap_) heap_->forget(this);
    // The derived parts are gone by now, so every cell they queued holds its last count.
    if (freeingQueue) return;
    freeingQueue = true;
    while (ScriptCell* cell = queuedHead) {
        queuedHead = cell->next_;
        cell->next_ = nullptr;
        cell->vxRelease();
    }
    freeingQueue = false;
}

void ScriptCell::freeLater(const ScriptValue& value) noexcept {
    ScriptCell* cell = nullptr;
    switch (value.kind()) {
    case ScriptKind::INSTANCE: cell = value.instanceValue(); break;
    case ScriptKind::LIST: cell = value.listValue(); break;
    case ScriptKind::MAP: cell = value.mapValue(); break;
    default: return;
    }
    // Only a cell that dies with this value matters; the queue's own count keeps it alive
    // past the destructor that drops the value. It leaves its heap now, its link being the
    // queue's.
    if (!cell || cell->vxRefCount() != 1) return;
    cell->vxRetain();
    if (cell->heap_) cell->heap_->forget(cell);
    cell->next_ = queuedHead;
    queuedHead = cell;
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
