/*
 * Default behavior of a host class that overrides nothing: its description is named Unnamed, and
 * calls answer a void value whatever the index or arguments.
 */
#include "script/program/ScriptWrapperClass.h"

namespace Vx::Script {

Ref<ScriptClassDesc> ScriptWrapperClass::describe() { return make<ScriptClassDesc>(VX_STR("Unnamed")); }

ScriptValue ScriptWrapperClass::invokeStatic(int32_t, const std::vector<ScriptValue>&) {
    return ScriptValue::voidValue();
}

ScriptValue ScriptWrapperClass::invoke(WrappedObject&, int32_t, const std::vector<ScriptValue>&) {
    return ScriptValue::voidValue();
}

}  // namespace Vx::Script
