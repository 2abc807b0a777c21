// Vx::Js::JsTokenKind: the token kinds of the JavaScript lexer, as Int constants.
//
// The values have gaps (17 to 19, 26 to 98); code compares kinds as integers.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Js {

class JsTokenKind : public Lang::Object {
    VX_OBJECT(JsTokenKind, "Vx.Js.JsTokenKind", Lang::Object)
public:
    static constexpr int32_t NUMBER = 1;
    static constexpr int32_t STRING = 2;
    static constexpr int32_t IDENTIFIER = 3;
    static constexpr int32_t KEYWORD = 4;
    static constexpr int32_t LPAREN = 5;
    static constexpr int32_t RPAREN = 6;
    static constexpr int32_t LBRACE = 7;
    static constexpr int32_t RBRACE = 8;
    static constexpr int32_t LBRACKET = 9;
    static constexpr int32_t RBRACKET = 10;
    static constexpr int32_t COMMA = 11;
    static constexpr int32_t SEMICOLON = 12;
    static constexpr int32_t COLON = 13;
    static constexpr int32_t DOT = 14;
    static constexpr int32_t QUESTION = 15;
    static constexpr int32_t OPERATOR = 16;
    static constexpr int32_t TEMPLATE_START = 20;
    static constexpr int32_t TEMPLATE_STRING = 21;
    static constexpr int32_t TEMPLATE_EXPR_START = 22;
    static constexpr int32_t TEMPLATE_EXPR_END = 23;
    static constexpr int32_t TEMPLATE_END = 24;
    static constexpr int32_t REGEX = 25;
    static constexpr int32_t EOF_ = 99;

    static constexpr int32_t getValue(int32_t constant) noexcept { return constant; }
    // The constant's name ("IDENTIFIER"), for dumps; "?" for a value that is no kind.
    static const char* nameOf(int32_t kind) noexcept;

    JsTokenKind() = delete;
};

}  // namespace Vx::Js
