// Vx::Js::JsGlobalNumberFns and the global functions parseInt, parseFloat, isNaN and isFinite.
//
// They read their one argument as JsValue::toNumber does (missing, undefined and text that
// does not convert all read as 0), so parseInt truncates the conversion's number and ignores
// any radix, and none of them ever gives NaN for a text.
#pragma once

#include "foundation/lang/Object.h"
#include "javascript/runtime/JsHostCallable.h"

namespace Vx::Js {

class JsGlobalNumberFns {
public:
    // Argument i as a number; 0 when it is missing.
    static double argNum(const std::vector<JsValue>& arguments, size_t index) noexcept;
    // Truncation toward zero through a saturating 64-bit integer.
    static double truncate(double n) noexcept;

    JsGlobalNumberFns() = delete;
};

class JsParseIntFn : public Lang::Object, public JsHostCallable {
    VX_OBJECT(JsParseIntFn, "Vx.Js.JsParseIntFn", Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override;
};

class JsParseFloatFn : public Lang::Object, public JsHostCallable {
    VX_OBJECT(JsParseFloatFn, "Vx.Js.JsParseFloatFn", Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override;
};

class JsIsNaNFn : public Lang::Object, public JsHostCallable {
    VX_OBJECT(JsIsNaNFn, "Vx.Js.JsIsNaNFn", Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override;
};

class JsIsFiniteFn : public Lang::Object, public JsHostCallable {
    VX_OBJECT(JsIsFiniteFn, "Vx.Js.JsIsFiniteFn", Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override;
};

}  // namespace Vx::Js
