// Vx::Json::JsonValueType: the six kinds of JSON value, as Int constants.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Json {

class JsonValueType : public Lang::Object {
    VX_OBJECT(JsonValueType, "Vx.Json.JsonValueType", Lang::Object)
public:
    static constexpr int32_t STRING = 1;
    static constexpr int32_t NUMBER = 2;
    static constexpr int32_t BOOL = 3;
    // NULL itself is the C library's macro.
    static constexpr int32_t NULL_ = 4;
    static constexpr int32_t OBJECT = 5;
    static constexpr int32_t ARRAY = 6;

    static constexpr int32_t getValue(int32_t constant) noexcept { return constant; }

    JsonValueType() = delete;
};

}  // namespace Vx::Json
