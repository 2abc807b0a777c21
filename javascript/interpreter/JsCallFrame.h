// Vx::Js::JsCallFrame: one script call in progress, for stack texts: the callee's label and the
// line of the call site. A frame lives only while its call runs.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace Vx::Js {

struct JsCallFrame {
    // Borrowed: the callee's name (or a constant label), which outlives the call.
    const Lang::String* label;
    int32_t line;
};

}  // namespace Vx::Js
