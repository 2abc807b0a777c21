/*
 * Turns a token kind into a fixed name for printing, through one switch that keeps no state.
 */
#include "javascript/lexer/JsTokenKind.h"

namespace Vx::Js {

// The results are string literals, so a caller may keep the pointer and must not free it.
const char* JsTokenKind::nameOf(int32_t kind) noexcept {
    switch (kind) {
        case NUMBER: return "NUMBER";
        case STRING: return "STRING";
        case IDENTIFIER: return "IDENTIFIER";
        case KEYWORD: return "KEYWORD";
        case LPAREN: return "LPAREN";
        case RPAREN: return "RPAREN";
        case LBRACE: return "LBRACE";
        case RBRACE: return "RBRACE";
        case LBRACKET: return "LBRACKET";
        case RBRACKET: return "RBRACKET";
        case COMMA: return "COMMA";
        case SEMICOLON: return "SEMICOLON";
        case COLON: return "COLON";
        case DOT: return "DOT";
        case QUESTION: return "QUESTION";
        case OPERATOR: return "OPERATOR";
        case TEMPLATE_START: return "TEMPLATE_START";
        case TEMPLATE_STRING: return "TEMPLATE_STRING";
        case TEMPLATE_EXPR_START: return "TEMPLATE_EXPR_START";
        case TEMPLATE_EXPR_END: return "TEMPLATE_EXPR_END";
        case TEMPLATE_END: return "TEMPLATE_END";
        case REGEX: return "REGEX";
        // A plain EOF would clash with the macro of <cstdio>, hence the underscore, which the
        // printed name drops.
        case EOF_: return "EOF";
        // Gap values such as 17 land here.
        default: return "?";
    }
}

}  // namespace Vx::Js
