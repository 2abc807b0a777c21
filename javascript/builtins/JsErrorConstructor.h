// Vx::Js::JsErrorConstructor: the globals Error, TypeError, RangeError and ReferenceError, one
// instance per name. Called with or without `new` they make the same plain object: "name",
// "message" and "stack" (the name, the message and the script calls in progress).
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsHostCallable.h"

namespace Vx::Js {

class JsInterpreter;

class JsErrorConstructor : public Lang::Object, public JsHostCallable {
    VX_OBJECT(JsErrorConstructor, "Vx.Js.JsErrorConstructor", Lang::Object)
    VX_IMPLEMENTS()
public:
    // Without an interpreter the stack holds no trace.
    JsErrorConstructor(Ref<Lang::String> name, JsHeap& heap, JsInterpreter* interpreter) noexcept
        : name(std::move(name)), heap_(heap), interpreter_(interpreter) {}

    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override;

    const Ref<Lang::String> name;

private:
    JsHeap& heap_;
    JsInterpreter* interpreter_;
};

}  // namespace Vx::Js
