// Vx::Js::JsMath: the global `Math`, two constants and seventeen functions on doubles.
//
// A missing or undefined argument reads as 0, not NaN. floor, ceil and round truncate through
// a 64-bit integer (so Math.floor of infinity is 2^63), pow takes integral exponents only, and
// random draws from the C library's generator.
#pragma once

#include "foundation/lang/Object.h"
#include "javascript/runtime/JsHostObject.h"

namespace Vx::Js {

class JsMath : public Lang::Object, public JsHostObject {
    VX_OBJECT(JsMath, "Vx.Js.JsMath", Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<JsValue> getProperty(const Ref<Lang::String>& name) override;
    // The constants cannot be changed: every write is ignored.
    void setProperty(const Ref<Lang::String>& name, const JsValue& value) override;
    std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) override;
    Ref<Collections::List<Ref<Lang::String>>> listPropertyNames() override;

    // x to the integral power y by squaring; raises for an exponent that is not a whole
    // number within the 64-bit range.
    static double integralPower(double x, double y);
};

}  // namespace Vx::Js
