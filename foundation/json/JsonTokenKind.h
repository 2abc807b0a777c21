// Vx::Json::JsonTokenKind: the kinds of the line lexer's tokens, as Int constants.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Json {

class JsonTokenKind : public Lang::Object {
    VX_OBJECT(JsonTokenKind, "Vx.Json.JsonTokenKind", Lang::Object)
public:
    static constexpr int32_t STRING = 0;
    static constexpr int32_t ESCAPE = 1;
    static constexpr int32_t NUMBER = 2;
    static constexpr int32_t BOOL = 3;
    // NULL itself is the C library's macro.
    static constexpr int32_t NULL_ = 4;
    static constexpr int32_t LEFT_BRACE = 5;
    static constexpr int32_t RIGHT_BRACE = 6;
    static constexpr int32_t LEFT_BRACKET = 7;
    static constexpr int32_t RIGHT_BRACKET = 8;
    static constexpr int32_t COMMA = 9;
    static constexpr int32_t COLON = 10;

    static constexpr int32_t getValue(int32_t constant) noexcept { return constant; }

    JsonTokenKind() = delete;
};

}  // namespace Vx::Json
