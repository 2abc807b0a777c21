// Vx::Script::ScriptMethodSig: one method a host class offers to scripts.
#pragma once

#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptType.h"

namespace Vx::Script {

// Describes a host method by its name, static flag and types. A new signature has no parameters
// and returns Void until whoever builds it fills in the public fields.
class ScriptMethodSig : public Lang::Object {
    VX_OBJECT(ScriptMethodSig, "Vx.Script.ScriptMethodSig", Lang::Object)
public:
    ScriptMethodSig(Ref<Lang::String> name, bool isStatic) noexcept : name(std::move(name)), isStatic(isStatic) {}

    Ref<Lang::String> name;
    bool isStatic;
    std::vector<Ref<ScriptType>> paramTypes;
    Ref<ScriptType> returnType = ScriptType::simple("Void");
};

}  // namespace Vx::Script
