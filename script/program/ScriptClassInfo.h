// Vx::Script::ScriptClassInfo: one class of a compiled program, host or script.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptMethodInfo.h"
#include "script/program/ScriptType.h"

namespace Vx::Script {

class ScriptClassInfo : public Lang::Object {
    VX_OBJECT(ScriptClassInfo, "Vx.Script.ScriptClassInfo", Lang::Object)
public:
    ScriptClassInfo(Ref<Lang::String> name, int32_t index) noexcept : name(std::move(name)), index(index) {}

    // Computes the int flags of the fields once and hands the one list to every method.
    void attachFieldKinds();
    int32_t fieldSlot(std::string_view fieldName) const;
    ScriptMethodInfo* findMethod(std::string_view methodName) const;
    void addMethod(Ref<ScriptMethodInfo> method) { methods.push_back(std::move(method)); }

    Ref<Lang::String> name;
    int32_t index;
    bool isHost = false;
    int32_t hostIndex = -1;
    std::vector<Ref<Lang::String>> fieldNames;
    std::vector<Ref<ScriptType>> fieldTypes;
    int32_t ctorParamCount = 0;
    std::vector<Ref<ScriptMethodInfo>> methods;
    Ref<ScriptMethodInfo> initMethod;
};

}  // namespace Vx::Script
