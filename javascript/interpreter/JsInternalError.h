// Vx::Js::JsInternalError: a fault of the engine itself, such as code the bytecode machine
// cannot run (an unknown operation, an operand, slot or stack access out of range). The state
// it leaves is none a script could go on from, so it ends the run: no script catch or finally
// code sees it, in either tier, and it reaches the runtime's caller with its message.
#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Js {

class JsInternalError : public Lang::Exception {
    VX_EXCEPTION(JsInternalError, "Vx.Js.JsInternalError", Lang::Exception)
public:
    explicit JsInternalError(Ref<Lang::String> message) : Exception(std::move(message)) {}
};

}  // namespace Vx::Js
