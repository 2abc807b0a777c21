// Vx::Js::JsUserThrowException: a script `throw` on its way to a catch, the thrown value
// unchanged. The value may point into the runtime's heap: it is valid while the runtime lives.
#pragma once

#include "foundation/lang/Exception.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsUserThrowException : public Lang::Exception {
    VX_EXCEPTION(JsUserThrowException, "Vx.Js.JsUserThrowException", Lang::Exception)
public:
    explicit JsUserThrowException(JsValue value) : Exception("__js_throw__"), value(std::move(value)) {}

    JsValue value;
};

}  // namespace Vx::Js
