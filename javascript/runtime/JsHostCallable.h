// Vx::Js::JsHostCallable: a function of host code; it never receives a this value.
#pragma once

#include <optional>
#include <vector>

#include "foundation/lang/AnyInterface.h"
#include "javascript/runtime/JsTracer.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsHostCallable : public virtual Lang::AnyInterface {
public:
    virtual std::optional<JsValue> call(const std::vector<JsValue>& arguments) = 0;
    // Hands the collector every script value the function keeps (as JsHostObject::traceValues).
    virtual void traceValues(JsTracer& tracer) { (void)tracer; }
};

}  // namespace Vx::Js
