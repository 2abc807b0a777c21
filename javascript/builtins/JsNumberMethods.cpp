/*
 * Dispatches method calls on number and boolean values by name and formats the numbers.
 * invokeNumberMethod brings the script's radix or digit count into range before it calls
 * numberToRadix or numberToFixed, which do not check their arguments themselves.
 */
#include "javascript/builtins/JsNumberMethods.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/lang/Double.h"

namespace Vx::Js {

using Lang::String;

std::optional<JsValue> JsNumberMethods::invokeNumberMethod(const Ref<String>& name, const std::vector<JsValue>& arguments,
                                                           double value) {
    std::string_view method = name->view();
    if (method == "toString") {
        if (!arguments.empty()) {
            int32_t radix = Lang::Double::toInt(arguments[0].toNumber());
            // Radix 10 and radices outside 2 to 36 go on to formatNumber, so toString(1) gives the
            // decimal text.
            if (radix >= 2 && radix <= 36 && radix != 10) return JsValue::fromString(numberToRadix(radix, value));
        }
        return JsValue::fromString(JsValue::formatNumber(value));
    }
    if (method == "toFixed") {
        int32_t digits = arguments.empty() ? 0 : Lang::Double::toInt(arguments[0].toNumber());
        return JsValue::fromString(numberToFixed(std::clamp(digits, 0, 100), value));
    }
    if (method == "valueOf") return JsValue::fromNumber(value);
    return std::nullopt;
}

std::optional<JsValue> JsNumberMethods::invokeBoolMethod(bool value, const Ref<String>& name) {
    std::string_view method = name->view();
    if (method == "toString") return JsValue::fromString(value ? VX_STR("true") : VX_STR("false"));
    if (method == "valueOf") return JsValue::fromBool(value);
    return std::nullopt;
}

Ref<String> JsNumberMethods::numberToRadix(int32_t radix, double value) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    int64_t v = Lang::Double::toLong(value);
    if (v == 0) return VX_STR("0");
    // The magnitude as unsigned, so that the most negative Long has one too.
    uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string text;
    // Digits come out lowest first and the sign last, then the text is reversed: -10 in radix 2
    // builds "0101-" and ends as "-1010".
    do {
        text.push_back(digits[a % static_cast<uint64_t>(radix)]);
        a /= static_cast<uint64_t>(radix);
    } while (a != 0);
    if (v < 0) text.push_back('-');
    std::reverse(text.begin(), text.end());
    return String::fromUtf8(text);
}

Ref<String> JsNumberMethods::numberToFixed(int32_t digits, double value) {
    // The half carries the value's sign, so that cutting off the fraction rounds away from zero:
    // with one digit, 1.25 scales to 12.5 and gives 1.3, and -1.25 gives -1.3.
    double half = value >= 0 ? 0.5 : -0.5;
    if (digits == 0) return JsValue::formatNumber(static_cast<double>(Lang::Double::toLong(value + half)));
    double scale = 1;
    for (int32_t i = 0; i < digits; i++) scale *= 10;
    int64_t v = Lang::Double::toLong(value * scale + half);
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string t = std::to_string(magnitude);
    // At least one digit must stand before the point: 0.05 with two digits scales to "5", is
    // padded to "005" and becomes "0.05".
    if (t.size() <= static_cast<size_t>(digits)) t.insert(0, static_cast<size_t>(digits) + 1 - t.size(), '0');
    t.insert(t.size() - static_cast<size_t>(digits), 1, '.');
    if (v < 0) t.insert(0, 1, '-');
    return String::fromUtf8(t);
}

}  // namespace Vx::Js
