/*
 * Builds an error object from the first argument's text, or an empty message without arguments,
 * and the stack trace captured during the call itself.
 */
#include "javascript/builtins/JsErrorConstructor.h"

#include "javascript/interpreter/JsError.h"
#include "javascript/interpreter/JsInterpreter.h"

namespace Vx::Js {

using Lang::String;

std::optional<JsValue> JsErrorConstructor::call(const std::vector<JsValue>& arguments) {
    Ref<String> message = arguments.empty() ? String::empty() : arguments[0].toJsString();
    Ref<String> trace = interpreter_ ? interpreter_->captureStackTrace() : String::empty();
    return JsError::build(heap_, name, message, trace);
}

}  // namespace Vx::Js
