/*
 * Resolves the names scripts use on the global `Number` by comparing them with fixed strings, one
 * chain for constants and one for methods. Calls and methods both read their first argument
 * through argNum, so the same argument gives the same number on either path. A name that matches
 * nothing yields an empty optional.
 */
#include "javascript/builtins/JsNumberBuiltin.h"

#include <cfloat>
#include <cmath>
#include <string_view>

#include "javascript/builtins/JsGlobalNumberFns.h"

namespace Vx::Js {

using Lang::String;

std::optional<JsValue> JsNumberBuiltin::call(const std::vector<JsValue>& arguments) {
    return JsValue::fromNumber(JsGlobalNumberFns::argNum(arguments, 0));
}

std::optional<JsValue> JsNumberBuiltin::getProperty(const Ref<String>& name) {
    std::string_view key = name->view();
    if (key == "MAX_VALUE") return JsValue::fromNumber(DBL_MAX);
    if (key == "MAX_SAFE_INTEGER") return JsValue::fromNumber(maxSafeInteger);
    if (key == "MIN_SAFE_INTEGER") return JsValue::fromNumber(minSafeInteger);
    if (key == "EPSILON") return JsValue::fromNumber(epsilon);
    return std::nullopt;
}

void JsNumberBuiltin::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Collections::List<Ref<String>>> JsNumberBuiltin::listPropertyNames() {
    auto names = make<Collections::List<Ref<String>>>();
    names->add(VX_STR("MAX_VALUE"));
    names->add(VX_STR("MAX_SAFE_INTEGER"));
    names->add(VX_STR("MIN_SAFE_INTEGER"));
    names->add(VX_STR("EPSILON"));
    return names;
}

std::optional<JsValue> JsNumberBuiltin::invokeMethod(const Ref<String>& name, const std::vector<JsValue>& arguments) {
    std::string_view method = name->view();
    double n = JsGlobalNumberFns::argNum(arguments, 0);
    bool finite = !std::isnan(n) && !std::isinf(n);
    // Truncation leaves a whole number as it is: 3 stays 3, while 3.5 becomes 3 and differs. The
    // finite test comes first, so NaN and infinity are not integers.
    bool integer = finite && n == JsGlobalNumberFns::truncate(n);
    if (method == "isNaN") return JsValue::fromBool(std::isnan(n));
    // Infinity minus infinity and NaN minus NaN are both NaN, which does not equal 0, so finite
    // values alone pass.
    if (method == "isFinite") return JsValue::fromBool(n - n == 0);
    if (method == "isInteger") return JsValue::fromBool(integer);
    if (method == "isSafeInteger") return JsValue::fromBool(integer && std::fabs(n) <= maxSafeInteger);
    if (method == "parseInt") return JsValue::fromNumber(JsGlobalNumberFns::truncate(n));
    if (method == "parseFloat") return JsValue::fromNumber(n);
    return std::nullopt;
}

}  // namespace Vx::Js
