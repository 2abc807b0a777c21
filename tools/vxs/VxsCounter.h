// VxsCounter: the driver's host class "Counter", an instance class over a host-side tally:
// add(n) adds to it, value() reads it.
#pragma once

#include "script/program/ScriptWrapperClass.h"
#include "script/program/WrappedObject.h"

namespace Vxs {

class VxsCounter : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(VxsCounter, "Vxs.VxsCounter", Vx::Script::ScriptWrapperClass)
public:
    class Tally : public Vx::Lang::Object {
        VX_OBJECT(Tally, "Vxs.VxsCounter.Tally", Vx::Lang::Object)
    public:
        explicit Tally(int32_t start) noexcept : total(start) {}
        int32_t total;
    };

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override {
        auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Counter"));
        desc->addMethod("add", "(n: Int)", "Void");
        desc->addMethod("value", "()", "Int");
        return desc;
    }
    Vx::Script::ScriptValue invoke(Vx::Script::WrappedObject& target, int32_t methodIndex,
                                   const std::vector<Vx::Script::ScriptValue>& args) override {
        auto* tally = static_cast<Tally*>(target.payload.get());
        // Wraps like the scripts' own Int.
        if (methodIndex == 0 && !args.empty())
            tally->total = static_cast<int32_t>(static_cast<uint32_t>(tally->total) + static_cast<uint32_t>(args[0].asInt()));
        if (methodIndex == 1) return Vx::Script::ScriptValue::ofInt(tally->total);
        return Vx::Script::ScriptValue::voidValue();
    }
};

}  // namespace Vxs
