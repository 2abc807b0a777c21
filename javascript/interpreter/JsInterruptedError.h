// Vx::Js::JsInterruptedError: the run was stopped from outside, at a loop back-edge or a call,
// because it passed its deadline. Like every internal error it ends the run whole: a script
// that catches everything must not be able to keep itself running.
#pragma once

#include "javascript/interpreter/JsInternalError.h"

namespace Vx::Js {

class JsInterruptedError : public JsInternalError {
    VX_EXCEPTION(JsInterruptedError, "Vx.Js.JsInterruptedError", JsInternalError)
public:
    explicit JsInterruptedError(Ref<Lang::String> message) : JsInternalError(std::move(message)) {}
};

}  // namespace Vx::Js
