// Vx::Js::JsHostCallableObject: a host object that scripts can also call.
#pragma once

#include "javascript/runtime/JsHostCallable.h"
#include "javascript/runtime/JsHostObject.h"

namespace Vx::Js {

class JsHostCallableObject : public JsHostObject, public JsHostCallable {};

}  // namespace Vx::Js
