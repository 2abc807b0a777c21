/*
 * Turns the number of a node kind into its name through one switch with a case for each constant
 * of the header. The two lists are kept in step by hand.
 */
#include "javascript/ast/JsAstKind.h"

namespace Vx::Js {

// Returns string literals, which the caller may keep and must not free. Kinds are plain integers
// and not an enum, so the compiler does not point out a missing case: a new kind prints "?" until
// it is added here. Two constants with the same number would not compile, as duplicate case
// labels.
const char* JsAstKind::nameOf(int32_t kind) noexcept {
    switch (kind) {
        case NUMBER: return "NUMBER";
        case STRING: return "STRING";
        case BOOL: return "BOOL";
        // The one name that differs from its constant, which carries an underscore.
        case NULL_: return "NULL";
        case UNDEFINED: return "UNDEFINED";
        case IDENTIFIER: return "IDENTIFIER";
        case OBJECT_LITERAL: return "OBJECT_LITERAL";
        case ARRAY_LITERAL: return "ARRAY_LITERAL";
        case MEMBER: return "MEMBER";
        case CALL: return "CALL";
        case FUNCTION_EXPR: return "FUNCTION_EXPR";
        case BINARY: return "BINARY";
        case UNARY: return "UNARY";
        case ASSIGN: return "ASSIGN";
        case THIS: return "THIS";
        case CONDITIONAL: return "CONDITIONAL";
        case NEW: return "NEW";
        case VAR_DECL: return "VAR_DECL";
        case BLOCK: return "BLOCK";
        case IF: return "IF";
        case WHILE: return "WHILE";
        case FOR: return "FOR";
        case RETURN: return "RETURN";
        case BREAK: return "BREAK";
        case CONTINUE: return "CONTINUE";
        case EXPRESSION_STATEMENT: return "EXPRESSION_STATEMENT";
        case FUNCTION_DECL: return "FUNCTION_DECL";
        case PROGRAM: return "PROGRAM";
        case TRY: return "TRY";
        case THROW: return "THROW";
        case SWITCH: return "SWITCH";
        case CASE: return "CASE";
        case OPTIONAL_CHAIN: return "OPTIONAL_CHAIN";
        case TEMPLATE: return "TEMPLATE";
        case SPREAD: return "SPREAD";
        case CLASS: return "CLASS";
        case SUPER: return "SUPER";
        case REGEX: return "REGEX";
        case OBJECT_PATTERN: return "OBJECT_PATTERN";
        case ARRAY_PATTERN: return "ARRAY_PATTERN";
        case PATTERN_ELEMENT: return "PATTERN_ELEMENT";
        // Also reached by numbers in the gaps between the ranges, such as 6 or 22.
        default: return "?";
    }
}

}  // namespace Vx::Js
