// Vx::Script::ScriptHeap: the cells of one runtime.
//
// A doubly linked list of every live cell made for the runtime. `releaseAll` (also run when
// the heap goes) empties each cell in turn, which breaks every cycle between instances, lists
// and maps, so nothing a script made outlives its runtime with contents. A cell a host still
// holds stays valid but empty and no longer belongs to a heap.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "script/program/ScriptCell.h"

namespace Vx::Script {

class ScriptHeap : public Lang::Object {
    VX_OBJECT(ScriptHeap, "Vx.Script.ScriptHeap", Lang::Object)
public:
    ScriptHeap() = default;
    ~ScriptHeap() override { releaseAll(); }
    ScriptHeap(const ScriptHeap&) = delete;
    ScriptHeap& operator=(const ScriptHeap&) = delete;

    void releaseAll() noexcept;
    int32_t liveCount() const noexcept { return live_; }

private:
    friend class ScriptCell;
    void adopt(ScriptCell* cell) noexcept;
    void forget(ScriptCell* cell) noexcept;

    ScriptCell* first_ = nullptr;
    int32_t live_ = 0;
};

}  // namespace Vx::Script
