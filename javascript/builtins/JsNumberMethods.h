// Vx::Js::JsNumberMethods: the built-in methods of number values (toString with a radix,
// toFixed, valueOf) and of booleans (toString, valueOf). Like the array methods they are
// dispatched by the interpreter's member call before any property read; a name that is no
// method of the kind answers nothing.
//
// The conversions work through 64-bit integers rather than digit generation on the double:
// radix text drops the fraction, and toFixed rounds the scaled value half away from zero.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsNumberMethods {
public:
    static std::optional<JsValue> invokeNumberMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments,
                                                     double value);
    static std::optional<JsValue> invokeBoolMethod(bool value, const Ref<Lang::String>& name);
    // For a radix from 2 to 36 other than 10.
    static Ref<Lang::String> numberToRadix(int32_t radix, double value);
    // For 0 to 100 digits.
    static Ref<Lang::String> numberToFixed(int32_t digits, double value);

    JsNumberMethods() = delete;
};

}  // namespace Vx::Js
