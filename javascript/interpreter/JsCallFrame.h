// Vx::Js::JsCallFrame: one script call in progress, for stack texts: the callee's label and the
// line of the call site.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace Vx::Js {

struct JsCallFrame {
    Ref<Lang::String> label;
    int32_t line;
};

}  // namespace Vx::Js
