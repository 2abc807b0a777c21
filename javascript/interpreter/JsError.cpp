/*
 * Builds the error objects that script code catches; the two shorthand makers both use the name
 * Error and end in build.
 */
#include "javascript/interpreter/JsError.h"

#include "javascript/interpreter/JsRuntimeException.h"
#include "javascript/runtime/JsObject.h"

namespace Vx::Js {

using Lang::String;

JsValue JsError::build(JsHeap& heap, const Ref<String>& name, const Ref<String>& message, const Ref<String>& stack) {
    // Until the caller stores the result, nothing but this local refers to the object.
    JsObject* error = heap.make<JsObject>(heap.shapes());
    error->set(VX_STR("name"), JsValue::fromString(name));
    error->set(VX_STR("message"), JsValue::fromString(message));
    Ref<String> head = String::concat({name.get(), VX_STR(": ").get(), message.get()});
    Ref<String> text =
        String::isNullOrEmpty(stack) ? head : String::concat({head.get(), VX_STR("\n").get(), stack.get()});
    error->set(VX_STR("stack"), JsValue::fromString(text));
    return JsValue::fromObject(error);
}

JsValue JsError::fromRuntimeException(JsHeap& heap, const JsRuntimeException& error, const Ref<String>& stack) {
    // For an error raised by the interpreter's fail, the message already begins with its place, as
    // in "at a.js:3: ".
    return build(heap, VX_STR("Error"), error.getMessage(), stack);
}

JsValue JsError::fromMessage(JsHeap& heap, const Ref<String>& message, const Ref<String>& stack) {
    return build(heap, VX_STR("Error"), message, stack);
}

}  // namespace Vx::Js
