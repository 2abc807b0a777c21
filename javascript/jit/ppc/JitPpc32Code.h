// Vx::Js::Jit::JitPpc32Code: bounds-checked reads of a compiled function's code and constant
// pool, and the constant tests the PowerPC back end makes, in one place.
//
// A number constant is a constant of kind number; a string constant one of kind string with its
// text set. "Within 32 bits" is two comparisons that both must fail, so NaN and fractions pass
// it; "integral" also asks that the number survive a round trip through a 64-bit integer.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"

namespace Vx::Js::Jit {

struct JitPpc32Code {
    const JsCompiledFunction& fn;

    static constexpr int32_t op(JsOp o) noexcept { return static_cast<int32_t>(o); }

    int32_t size() const noexcept { return static_cast<int32_t>(fn.code.size()); }
    bool has(int32_t i) const noexcept { return i >= 0 && i < size(); }
    // code[i], or a value that is no op and no valid index when i lies outside the code.
    int32_t at(int32_t i) const noexcept { return has(i) ? fn.code[static_cast<size_t>(i)] : INT32_MIN; }
    // i, or past the line mark that begins there: the compiler puts one before a call, an element
    // read or a return whose statement has not marked its line yet, inside the runs the folds
    // and fused forms match (never two in a row).
    int32_t skipLine(int32_t i) const noexcept { return at(i) == op(JsOp::LINE) && has(i + 1) ? i + 2 : i; }

    bool constInRange(int32_t k) const noexcept { return k >= 0 && static_cast<size_t>(k) < fn.constants.size(); }
    const JsValue& constant(int32_t k) const { return fn.constants[static_cast<size_t>(k)]; }
    bool isStringConst(int32_t k) const noexcept {
        return constInRange(k) && constant(k).isString() && constant(k).stringValue;
    }
    bool isStringConstText(int32_t k, std::string_view text) const noexcept {
        return isStringConst(k) && constant(k).stringValue->view() == text;
    }
    bool isNumberConst(int32_t k) const noexcept { return constInRange(k) && constant(k).kind == JsValueType::NUMBER; }
    bool within32(int32_t k) const noexcept {
        if (!constInRange(k)) return false;
        double x = constant(k).toNumber();
        return !(x < -2147483648.0) && !(x > 2147483647.0);
    }
    bool isIntegral(int32_t k) const noexcept {
        if (!isNumberConst(k) || !within32(k)) return false;
        double x = constant(k).numberValue;
        return std::isfinite(x) && static_cast<double>(static_cast<int64_t>(x)) == x;
    }
    // Double to Long to Int, for a constant within 32 bits (NaN gives 0).
    int32_t value(int32_t k) const noexcept {
        double x = constant(k).toNumber();
        if (std::isnan(x)) return 0;
        return static_cast<int32_t>(static_cast<int64_t>(x));
    }
};

}  // namespace Vx::Js::Jit
