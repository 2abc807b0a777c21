// Vx::Script::ScriptCell: an object a script made (instance, list, map), kept by its heap.
//
// Cells are counted like every object, so one that nothing holds goes at once; the heap knows
// every cell still alive so that, when the runtime goes, it can empty them all and so free
// cycles that counting alone would keep.
//
// Freeing never nests: a dying cell hands the cells that only it kept to a queue of its
// thread instead of freeing them inside its own destructor, and the outermost dying cell
// frees the queue in a loop. A chain a script built (a linked list of a million instances)
// thus goes at a constant native stack depth, however long it is.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Script {

class ScriptHeap;
class ScriptValue;

class ScriptCell : public Lang::Object {
    VX_OBJECT(ScriptCell, "Vx.Script.ScriptCell", Lang::Object)
public:
    ~ScriptCell() override;
    ScriptHeap* heap() const noexcept { return heap_; }

protected:
    explicit ScriptCell(ScriptHeap* heap) noexcept;
    // Drops every value the cell holds (what the heap does at its end).
    virtual void clearContents() noexcept = 0;
    // For a destructor, on each value the cell holds: a cell that this value alone keeps is
    // queued to be freed after this one instead of within it.
    static void freeLater(const ScriptValue& value) noexcept;

private:
    friend class ScriptHeap;
    ScriptHeap* heap_ = nullptr;
    ScriptCell* prev_ = nullptr;
    ScriptCell* next_ = nullptr;  // also the link of the queue of cells to free
};

}  // namespace Vx::Script
