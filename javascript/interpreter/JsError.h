// Vx::Js::JsError: the Error objects a script's catch receives for engine and host failures:
// plain objects with "name", "message" and "stack", in that order.
#pragma once

#include "foundation/lang/String.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsRuntimeException;

class JsError {
public:
    // "stack" is NAME: MESSAGE, followed by a line feed and the stack text when there is one.
    static JsValue build(JsHeap& heap, const Ref<Lang::String>& name, const Ref<Lang::String>& message,
                         const Ref<Lang::String>& stack);
    static JsValue fromRuntimeException(JsHeap& heap, const JsRuntimeException& error, const Ref<Lang::String>& stack);
    static JsValue fromMessage(JsHeap& heap, const Ref<Lang::String>& message, const Ref<Lang::String>& stack);

    JsError() = delete;
};

}  // namespace Vx::Js
