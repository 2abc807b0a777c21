// Vx::Js::JsAstKind: the 41 kinds of syntax-tree node, as Int constants in four ranges
// (literals and expressions from 1, statements from 30, later forms from 41).
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Js {

// Only a holder for constants: JsAstNode stores the kind as a bare int32_t, so nothing in the type
// system stops a number that is no kind.
class JsAstKind : public Lang::Object {
    VX_OBJECT(JsAstKind, "Vx.Js.JsAstKind", Lang::Object)
public:
    // Zero is left out, so a zeroed kind is not mistaken for a real one.
    static constexpr int32_t NUMBER = 1;
    static constexpr int32_t STRING = 2;
    static constexpr int32_t BOOL = 3;
    // NULL itself is the C library's macro.
    static constexpr int32_t NULL_ = 4;
    static constexpr int32_t UNDEFINED = 5;
    // Starts at 10, which leaves 6 to 9 unused after the first literals.
    static constexpr int32_t IDENTIFIER = 10;
    static constexpr int32_t OBJECT_LITERAL = 11;
    static constexpr int32_t ARRAY_LITERAL = 12;
    static constexpr int32_t MEMBER = 13;
    static constexpr int32_t CALL = 14;
    static constexpr int32_t FUNCTION_EXPR = 15;
    static constexpr int32_t BINARY = 16;
    static constexpr int32_t UNARY = 17;
    static constexpr int32_t ASSIGN = 18;
    static constexpr int32_t THIS = 19;
    static constexpr int32_t CONDITIONAL = 20;
    static constexpr int32_t NEW = 21;
    // 22 to 29 are unused, so an expression kind can still be added next to the others.
    static constexpr int32_t VAR_DECL = 30;
    static constexpr int32_t BLOCK = 31;
    static constexpr int32_t IF = 32;
    static constexpr int32_t WHILE = 33;
    static constexpr int32_t FOR = 34;
    static constexpr int32_t RETURN = 35;
    static constexpr int32_t BREAK = 36;
    static constexpr int32_t CONTINUE = 37;
    static constexpr int32_t EXPRESSION_STATEMENT = 38;
    static constexpr int32_t FUNCTION_DECL = 39;
    static constexpr int32_t PROGRAM = 40;
    // Follows PROGRAM without a gap, so the statements above have no free number left after
    // theirs.
    static constexpr int32_t TRY = 41;
    static constexpr int32_t THROW = 42;
    static constexpr int32_t SWITCH = 43;
    static constexpr int32_t CASE = 44;
    static constexpr int32_t OPTIONAL_CHAIN = 45;
    static constexpr int32_t TEMPLATE = 46;
    static constexpr int32_t SPREAD = 47;
    static constexpr int32_t CLASS = 48;
    static constexpr int32_t SUPER = 49;
    static constexpr int32_t REGEX = 50;
    static constexpr int32_t OBJECT_PATTERN = 51;
    static constexpr int32_t ARRAY_PATTERN = 52;
    // The highest number in use; a kind added at the end takes 54 and needs a case in nameOf.
    static constexpr int32_t PATTERN_ELEMENT = 53;

    // Hands the number back as it is, without checking that it is a kind.
    static constexpr int32_t getValue(int32_t constant) noexcept { return constant; }
    // The constant's name ("VAR_DECL"), for dumps; "?" for a value that is no kind.
    static const char* nameOf(int32_t kind) noexcept;

    // No instance can be made; the members are all static.
    JsAstKind() = delete;
};

}  // namespace Vx::Js
