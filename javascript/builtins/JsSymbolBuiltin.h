// Vx::Js::JsSymbolBuiltin: the global `Symbol`. There are no symbol values: its one member,
// `iterator`, is the string key under which iteration looks for an object's iterator method,
// and it offers no way to make new symbols.
#pragma once

#include "foundation/lang/Object.h"
#include "javascript/runtime/JsHostObject.h"

namespace Vx::Js {

class JsSymbolBuiltin : public Lang::Object, public JsHostObject {
    VX_OBJECT(JsSymbolBuiltin, "Vx.Js.JsSymbolBuiltin", Lang::Object)
    VX_IMPLEMENTS()
public:
    static const Ref<Lang::String>& iteratorKey();

    std::optional<JsValue> getProperty(const Ref<Lang::String>& name) override;
    void setProperty(const Ref<Lang::String>& name, const JsValue& value) override;
    // Every method call fails with the no-method message.
    std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) override;
    Ref<Collections::List<Ref<Lang::String>>> listPropertyNames() override;
};

}  // namespace Vx::Js
