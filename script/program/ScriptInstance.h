// Vx::Script::ScriptInstance: an object of a script class, its fields in declaration order.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptCell.h"
#include "script/program/ScriptValue.h"

namespace Vx::Script {

class ScriptInstance : public ScriptCell {
    VX_OBJECT(ScriptInstance, "Vx.Script.ScriptInstance", ScriptCell)
public:
    ScriptInstance(ScriptHeap* heap, Ref<Lang::String> className, int32_t classIndex, int32_t fieldCount);
    ~ScriptInstance() override {
        for (const auto& slot : slots) freeLater(slot);
    }

    // Every field starts NULL, whatever its declared type.
    static Ref<ScriptInstance> create(ScriptHeap* heap, Ref<Lang::String> className, int32_t classIndex,
                                      int32_t fieldCount);

    const ScriptValue& getSlot(int32_t index) const;
    void setSlot(int32_t index, ScriptValue value);

    Ref<Lang::String> className;
    int32_t classIndex;
    std::vector<ScriptValue> slots;

protected:
    void clearContents() noexcept override;
};

}  // namespace Vx::Script
