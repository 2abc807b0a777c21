// Vx::Js::JsEventListener: a receiver of the events scripts send with `emit`.
#pragma once

#include "foundation/lang/AnyInterface.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsTracer.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsEventListener : public virtual Lang::AnyInterface {
public:
    // The payload may point into the runtime's heap: it is valid during the call. A listener
    // that keeps it (or other script values) hands them to the collector in traceValues.
    virtual void onEvent(const Ref<Lang::String>& name, const JsValue& payload) = 0;
    virtual void traceValues(JsTracer& tracer) { (void)tracer; }
};

}  // namespace Vx::Js
