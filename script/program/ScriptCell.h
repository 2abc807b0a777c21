// Vx::Script::ScriptCell: an object a script made (instance, list, map), kept by its heap.
//
// Cells are counted like every object, so one that nothing holds goes at once; the heap knows
// every cell still alive so that, when the runtime goes, it can empty them all and so free
// cycles that counting alone would keep.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Script {

class ScriptHeap;

class ScriptCell : public Lang::Object {
    VX_OBJECT(ScriptCell, "Vx.Script.ScriptCell", Lang::Object)
public:
    ~ScriptCell() override;
    ScriptHeap* heap() const noexcept { return heap_; }

protected:
    explicit ScriptCell(ScriptHeap* heap) noexcept;
    // Drops every value the cell holds (what the heap does at its end).
    virtual void clearContents() noexcept = 0;

private:
    friend class ScriptHeap;
    ScriptHeap* heap_ = nullptr;
    ScriptCell* prev_ = nullptr;
    ScriptCell* next_ = nullptr;
};

}  // namespace Vx::Script
