// VxsConsole: the driver's host class "Console": static print(text) writes a line on standard
// output, static counter(start) makes a host object of the class "Counter".
#pragma once

#include <cstdio>

#include "script/program/ScriptWrapperClass.h"
#include "script/vm/ScriptRuntime.h"
#include "tools/vxs/VxsCounter.h"

namespace Vxs {

class VxsConsole : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(VxsConsole, "Vxs.VxsConsole", Vx::Script::ScriptWrapperClass)
public:
    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override {
        auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Console"));
        desc->addStatic("print", "(text: String)", "Void");
        desc->addStatic("counter", "(start: Int)", "Counter");
        return desc;
    }
    Vx::Script::ScriptValue invokeStatic(int32_t methodIndex, const std::vector<Vx::Script::ScriptValue>& args) override {
        if (methodIndex == 0 && !args.empty()) {
            auto text = args[0].asString();
            std::fwrite(text->bytes(), 1, static_cast<size_t>(text->byteLength()), stdout);
            std::fputc('\n', stdout);
        } else if (methodIndex == 1 && !args.empty()) {
            return Vx::Script::ScriptRuntime::wrap(VX_STR("Counter"), Vx::make<VxsCounter::Tally>(args[0].asInt()));
        }
        return Vx::Script::ScriptValue::voidValue();
    }
};

}  // namespace Vxs
