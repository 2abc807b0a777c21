/*
 * Backs the script's `Math` object with two constants read as properties and a set of numeric
 * functions picked by comparing the method name. A call converts its first argument to a number
 * before the name is matched, runs one branch, and returns that branch's double as a script
 * number. No state is kept here between calls. An unknown method name or a non-integer exponent
 * ends in an exception instead of a value.
 */
#include "javascript/builtins/JsMath.h"

#include <cfloat>
#include <cmath>
#include <string_view>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/Math.h"
#include "foundation/util/Random.h"

namespace Vx::Js {

using Lang::String;

namespace {

// A missing argument counts as 0, so a one-argument pow gets exponent 0 and yields 1.
double argument(const std::vector<JsValue>& arguments, size_t i) noexcept {
    return i < arguments.size() ? arguments[i].toNumber() : 0.0;
}

double truncated(double x) noexcept { return static_cast<double>(Lang::Double::toLong(x)); }

}  // namespace

std::optional<JsValue> JsMath::getProperty(const Ref<String>& name) {
    if (name->view() == "PI") return JsValue::fromNumber(Util::Math::PI);
    if (name->view() == "E") return JsValue::fromNumber(2.718281828459045);
    return std::nullopt;
}

// Writes are dropped without an error, so a script cannot change PI or E.
void JsMath::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Collections::List<Ref<String>>> JsMath::listPropertyNames() {
    auto names = make<Collections::List<Ref<String>>>();
    names->add(VX_STR("PI"));
    names->add(VX_STR("E"));
    return names;
}

double JsMath::integralPower(double x, double y) {
    int64_t n = Lang::Double::toLong(y);
    // The round trip through int64_t detects a fraction: 2.5 becomes 2, which differs from y, and
    // the call fails.
    if (static_cast<double>(n) != y) VX_FAIL("Math.pow with non-integer exponent not supported yet");
    if (n == 0) return 1;
    double r = 1;
    // Negating in unsigned arithmetic keeps the smallest int64_t from overflowing.
    uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // Squares x once per exponent bit and multiplies it into r where the bit is set. For x = 2, n
    // = -3: m = 3 gives r = 2, x = 4, then m = 1 gives r = 8, and the result is 1 / 8 = 0.125.
    for (;;) {
        if (m & 1) r = x * r;
        if (m <= 1) break;
        m >>= 1;
        x = x * x;
    }
    if (n > 0) return r;
    // A zero power, as from base 0, gives DBL_MAX rather than an infinity.
    return r == 0 ? DBL_MAX : 1 / r;
}

std::optional<JsValue> JsMath::invokeMethod(const Ref<String>& name, const std::vector<JsValue>& arguments) {
    std::string_view method = name->view();
    double x = argument(arguments, 0);
    double result;
    if (method == "floor") {
        double t = truncated(x);
        // Truncation goes toward zero, so negative fractions need a step down: -2.5 truncates to
        // -2 and becomes -3.
        result = x < t ? t - 1 : t;
    } else if (method == "ceil") {
        double t = truncated(x);
        result = t < x ? t + 1 : t;
    } else if (method == "round") {
        // Floor of x + 0.5, so halves go up: 2.5 gives 3 and -2.5 gives -2.
        double y = x + 0.5;
        double t = truncated(y);
        result = y < t ? t - 1 : t;
    } else if (method == "abs") {
        result = x < 0 ? -x : x;
    } else if (method == "sign") {
        result = x > 0 ? 1 : x < 0 ? -1 : 0;
    } else if (method == "min" || method == "max") {
        bool min = method == "min";
        if (arguments.empty()) {
            // With no arguments the result is the opposite finite extreme, not an infinity.
            result = min ? DBL_MAX : -DBL_MAX;
        } else {
            result = x;
            for (size_t i = 1; i < arguments.size(); i++) {
                double next = arguments[i].toNumber();
                if (min ? next < result : next > result) result = next;
            }
        }
    } else if (method == "sqrt") {
        result = std::sqrt(x);
    } else if (method == "sin") {
        result = Util::Math::sin(x);
    } else if (method == "cos") {
        result = Util::Math::cos(x);
    } else if (method == "tan") {
        result = Util::Math::tan(x);
    } else if (method == "asin") {
        result = Util::Math::asin(x);
    } else if (method == "acos") {
        result = Util::Math::acos(x);
    } else if (method == "atan") {
        result = Util::Math::atan(x);
    } else if (method == "atan2") {
        result = Util::Math::atan2(x, argument(arguments, 1));
    } else if (method == "pow") {
        result = integralPower(x, argument(arguments, 1));
    } else if (method == "random") {
        result = static_cast<double>(Util::Random::randomInt(1000000000)) / 1e9;
    } else {
        VX_FAIL(String::concat({VX_STR("Math has no method '").get(), name.get(), VX_STR("'").get()}));
    }
    return JsValue::fromNumber(result);
}

}  // namespace Vx::Js
