// Vx::Js::JsRuntimeException: an engine runtime error, "at NAME:LINE: MESSAGE", with the stack
// text of the script calls in progress when it was made.
#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Js {

class JsRuntimeException : public Lang::Exception {
    VX_EXCEPTION(JsRuntimeException, "Vx.Js.JsRuntimeException", Lang::Exception)
public:
    explicit JsRuntimeException(Ref<Lang::String> text) : Exception(text), text(text) {}

    Ref<Lang::String> text;
    Ref<Lang::String> stack = Lang::String::empty();
};

}  // namespace Vx::Js
