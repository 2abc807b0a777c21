// Vx::Script::ScriptList: the payload of a LIST value.
#pragma once

#include <cstdint>

#include "script/program/ScriptCell.h"
#include "script/program/ScriptValue.h"
#include "script/program/ScriptValueArray.h"

namespace Vx::Script {

class ScriptList : public ScriptCell {
    VX_OBJECT(ScriptList, "Vx.Script.ScriptList", ScriptCell)
public:
    // The most elements a list may hold; an add past it fails instead of exhausting memory.
    static constexpr int32_t maxSize = 1 << 28;

    explicit ScriptList(ScriptHeap* heap) noexcept : ScriptCell(heap) {}
    ~ScriptList() override {
        for (const auto& item : items) freeLater(item);
    }

    int32_t getSize() const noexcept { return static_cast<int32_t>(items.size()); }

    ScriptValueArray items;

protected:
    void clearContents() noexcept override { ScriptValueArray().swap(items); }
};

}  // namespace Vx::Script
