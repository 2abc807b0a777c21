// Vx::Js::JsEventListener: a receiver of the events scripts send with `emit`.
#pragma once

#include "foundation/lang/AnyInterface.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsEventListener : public virtual Lang::AnyInterface {
public:
    // The payload may point into the runtime's heap: it is valid while the runtime lives.
    virtual void onEvent(const Ref<Lang::String>& name, const JsValue& payload) = 0;
};

}  // namespace Vx::Js
