// Vx::Script::ScriptFunction: a resolved method handle (class index, method index, static flag).
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Script {

class ScriptFunction : public Lang::Object {
    VX_OBJECT(ScriptFunction, "Vx.Script.ScriptFunction", Lang::Object)
public:
    ScriptFunction(int32_t classIndex, int32_t methodIndex, bool isStatic) noexcept
        : classIndex(classIndex), methodIndex(methodIndex), isStatic(isStatic) {}

    int32_t classIndex;
    int32_t methodIndex;
    bool isStatic;
};

}  // namespace Vx::Script
