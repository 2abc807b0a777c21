/*
 * Implements the number globals as thin wrappers that read their first argument through argNum, so
 * they share one conversion.
 */
#include "javascript/builtins/JsGlobalNumberFns.h"

#include <cmath>

#include "foundation/lang/Double.h"

namespace Vx::Js {

double JsGlobalNumberFns::argNum(const std::vector<JsValue>& arguments, size_t index) noexcept {
    // With no argument, the 0 makes isNaN() answer false and isFinite() true.
    return index < arguments.size() ? arguments[index].toNumber() : 0.0;
}

// 2.9 gives 2 and -2.9 gives -2.
double JsGlobalNumberFns::truncate(double n) noexcept { return static_cast<double>(Lang::Double::toLong(n)); }

std::optional<JsValue> JsParseIntFn::call(const std::vector<JsValue>& arguments) {
    return JsValue::fromNumber(JsGlobalNumberFns::truncate(JsGlobalNumberFns::argNum(arguments, 0)));
}

std::optional<JsValue> JsParseFloatFn::call(const std::vector<JsValue>& arguments) {
    return JsValue::fromNumber(JsGlobalNumberFns::argNum(arguments, 0));
}

std::optional<JsValue> JsIsNaNFn::call(const std::vector<JsValue>& arguments) {
    return JsValue::fromBool(std::isnan(JsGlobalNumberFns::argNum(arguments, 0)));
}

std::optional<JsValue> JsIsFiniteFn::call(const std::vector<JsValue>& arguments) {
    double n = JsGlobalNumberFns::argNum(arguments, 0);
    // The difference is 0 for a finite number but NaN for an infinity or NaN, and NaN never equals
    // 0.
    return JsValue::fromBool(n - n == 0);
}

}  // namespace Vx::Js
