// Vx::Script::ScriptMethodInfo: one compiled method: signature, code, constant pool, locals.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptType.h"
#include "script/program/ScriptValue.h"

namespace Vx::Script {

class ScriptMethodInfo : public Lang::Object {
    VX_OBJECT(ScriptMethodInfo, "Vx.Script.ScriptMethodInfo", Lang::Object)
public:
    ScriptMethodInfo(Ref<Lang::String> name, int32_t index) noexcept : name(std::move(name)), index(index) {}

    Ref<Lang::String> name;
    // Position in the class's methods; -1 for the constructor "<init>".
    int32_t index;
    bool isStatic = false;
    std::vector<Ref<Lang::String>> paramNames;
    std::vector<Ref<ScriptType>> paramTypes;
    Ref<ScriptType> returnType = ScriptType::simple("Void");
    // Each opcode followed by its operands; jump operands are absolute positions in this list.
    std::vector<int32_t> code;
    std::vector<ScriptValue> constants;
    int32_t localCount = 0;
    std::vector<int32_t> localIntFlags;
    // Shared by every method of the class (one entry per field, 1 for the int family).
    Ref<Lang::Object> fieldIntFlagsOwner;
    const std::vector<int32_t>* fieldIntFlags = nullptr;
    // Set before the one attempt at native code; on linux-x64 no code generator answers, so
    // every method then runs in the interpreter.
    bool nativeTried = false;
    // What that attempt installed (a Jit::ScriptNativeMethod, which this layer does not know),
    // or null.
    Ref<Lang::Object> nativeMethod;
};

}  // namespace Vx::Script
