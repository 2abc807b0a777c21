// Vx::Js::JsHostObject: an object of host code that scripts read, write and call methods on.
//
// The embedder owns host objects; a runtime keeps a reference to each one a script can reach,
// and script values point at them. The collector reaches the values a host object keeps
// through traceValues, for every host object a script can still reach and every one the
// runtime registered. An absent answer (std::nullopt) reads as undefined.
#pragma once

#include <optional>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/AnyInterface.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsTracer.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsHostObject : public virtual Lang::AnyInterface {
public:
    virtual std::optional<JsValue> getProperty(const Ref<Lang::String>& name) = 0;
    virtual void setProperty(const Ref<Lang::String>& name, const JsValue& value) = 0;
    // A method the host does not offer raises an exception naming the object and the method.
    virtual std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) = 0;
    virtual Ref<Collections::List<Ref<Lang::String>>> listPropertyNames() = 0;
    // Hands the collector every script value the object keeps (callbacks, stored properties):
    // a value kept only here is otherwise freed at the next collection.
    virtual void traceValues(JsTracer& tracer) { (void)tracer; }
};

}  // namespace Vx::Js
