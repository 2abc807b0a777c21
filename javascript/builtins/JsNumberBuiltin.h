// Vx::Js::JsNumberBuiltin: the global `Number`, callable as a conversion, with four constants
// and six static tests and conversions. Every number here comes from JsValue::toNumber, so a
// missing argument reads as 0 and text that does not convert reads as 0, never NaN. An unknown
// property or method answers undefined, not an error.
#pragma once

#include "foundation/lang/Object.h"
#include "javascript/runtime/JsHostCallableObject.h"

namespace Vx::Js {

class JsNumberBuiltin : public Lang::Object, public JsHostCallableObject {
    VX_OBJECT(JsNumberBuiltin, "Vx.Js.JsNumberBuiltin", Lang::Object)
    VX_IMPLEMENTS()
public:
    static constexpr double maxSafeInteger = 9007199254740991.0;
    static constexpr double minSafeInteger = -9007199254740991.0;
    static constexpr double epsilon = 2.220446049250313e-16;

    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override;
    std::optional<JsValue> getProperty(const Ref<Lang::String>& name) override;
    void setProperty(const Ref<Lang::String>& name, const JsValue& value) override;
    std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) override;
    Ref<Collections::List<Ref<Lang::String>>> listPropertyNames() override;
};

}  // namespace Vx::Js
