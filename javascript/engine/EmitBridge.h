// Vx::Js::EmitBridge: the global `emit` (name, payload): hands an event to the listeners of its
// runtime. The runtime owns its bridge.
#pragma once

#include "foundation/lang/Object.h"
#include "javascript/runtime/JsHostCallable.h"

namespace Vx::Js {

class JsRuntime;

class EmitBridge : public Lang::Object, public JsHostCallable {
    VX_OBJECT(EmitBridge, "Vx.Js.EmitBridge", Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit EmitBridge(JsRuntime& runtime) noexcept : runtime(&runtime) {}

    // The name is "event" without arguments, else the text form of the first; the payload is
    // the second argument, or undefined.
    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override;

    JsRuntime* runtime;
};

}  // namespace Vx::Js
