// Vx::Js::JsCallFrame: one script call in progress, for stack texts: the callee and the line of
// the call site. A frame lives only while its call runs.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace Vx::Js {

class JsFunction;

struct JsCallFrame {
    // Borrowed: the script function called, which its caller keeps while the call runs; the
    // label of stack texts comes from it when one is made.
    JsFunction* function;
    int32_t line;
};

}  // namespace Vx::Js
