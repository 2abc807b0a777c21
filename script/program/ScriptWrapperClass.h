// Vx::Script::ScriptWrapperClass: the base of the host classes through which scripts reach
// the host. A host class describes its methods once and then carries out calls by method
// index (the signature's position in its description).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptClassDesc.h"
#include "script/program/ScriptValue.h"

namespace Vx::Script {

class WrappedObject;

class ScriptWrapperClass : public Lang::Object {
    VX_OBJECT(ScriptWrapperClass, "Vx.Script.ScriptWrapperClass", Lang::Object)
public:
    virtual Ref<ScriptClassDesc> describe();
    virtual ScriptValue invokeStatic(int32_t methodIndex, const std::vector<ScriptValue>& args);
    virtual ScriptValue invoke(WrappedObject& target, int32_t methodIndex, const std::vector<ScriptValue>& args);
};

}  // namespace Vx::Script
