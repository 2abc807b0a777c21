/*
 * Marks the cells a script function refers to; its syntax node is held by a Ref instead.
 */
#include "javascript/interpreter/JsFunction.h"

#include "javascript/interpreter/JsClass.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

void JsFunction::trace(JsTracer& tracer) const {
    tracer.markCell(closure);
    tracer.markCell(homeClass);
    if (compiled) compiled->trace(tracer);
}

}  // namespace Vx::Js
