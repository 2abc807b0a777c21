// Vx::Js::JsValueType: the eleven kinds of script value, as Int constants compared by value.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Js {

class JsValueType : public Lang::Object {
    VX_OBJECT(JsValueType, "Vx.Js.JsValueType", Lang::Object)
public:
    static constexpr int32_t UNDEFINED = 0;
    // NULL itself is the C library's macro.
    static constexpr int32_t NULL_ = 1;
    static constexpr int32_t BOOL = 2;
    static constexpr int32_t NUMBER = 3;
    static constexpr int32_t STRING = 4;
    static constexpr int32_t OBJECT = 5;
    static constexpr int32_t ARRAY = 6;
    static constexpr int32_t FUNCTION = 7;
    static constexpr int32_t HOST_FUNCTION = 8;
    static constexpr int32_t HOST_OBJECT = 9;
    static constexpr int32_t CLASS = 10;

    static constexpr int32_t getValue(int32_t constant) noexcept { return constant; }

    JsValueType() = delete;
};

}  // namespace Vx::Js
