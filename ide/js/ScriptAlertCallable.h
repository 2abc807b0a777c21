// RiDir::Js::ScriptAlertCallable: the global function "alert": the "Alert" dialog with the
// first argument's text; the script goes on at once.
#pragma once

#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostCallable.h"

namespace RiDir::Js {

class ScriptAlertCallable : public Vx::Lang::Object, public Vx::Js::JsHostCallable {
    VX_OBJECT(ScriptAlertCallable, "RiDir.Js.ScriptAlertCallable", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<Vx::Js::JsValue> call(const std::vector<Vx::Js::JsValue>& arguments) override;
};

}  // namespace RiDir::Js
