/*
 * Turns a script's call into an event for the runtime's listeners, all of which run before the
 * script gets undefined back.
 */
#include "javascript/engine/EmitBridge.h"

#include "javascript/engine/JsRuntime.h"

namespace Vx::Js {

std::optional<JsValue> EmitBridge::call(const std::vector<JsValue>& arguments) {
    Ref<Lang::String> name = arguments.empty() ? VX_STR("event") : arguments[0].toJsString();
    JsValue payload = arguments.size() >= 2 ? arguments[1] : JsValue::fromUndefined();
    runtime->dispatchEvent(name, payload);
    return JsValue::fromUndefined();
}

}  // namespace Vx::Js
