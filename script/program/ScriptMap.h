// Vx::Script::ScriptMap: the payload of a MAP value, keyed by text.
#pragma once

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"
#include "script/program/ScriptCell.h"
#include "script/program/ScriptValue.h"

namespace Vx::Script {

// Holds its entries in a counted table that others may share, and empties it when the heap clears
// the cell.
class ScriptMap : public ScriptCell {
    VX_OBJECT(ScriptMap, "Vx.Script.ScriptMap", ScriptCell)
public:
    explicit ScriptMap(ScriptHeap* heap) : ScriptCell(heap), entries(make<Collections::HashMap<Ref<Lang::String>, ScriptValue>>()) {}
    ~ScriptMap() override {
        // Values are queued only when this map holds the table's last count; otherwise they live
        // on with the other holder.
        if (entries && entries->vxRefCount() == 1)
            entries->forEachInKeyOrder([](const Ref<Lang::String>&, const ScriptValue& value) { freeLater(value); });
    }

    Ref<Collections::HashMap<Ref<Lang::String>, ScriptValue>> entries;

protected:
    void clearContents() noexcept override;
};

}  // namespace Vx::Script
