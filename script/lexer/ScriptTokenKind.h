// Vx::Script::ScriptTokenKind: the kinds of the scripting language's tokens.
#pragma once

#include <cstdint>

namespace Vx::Script {

// Plain integer constants, numbered from 0 without gaps because the name table is indexed by them.
class ScriptTokenKind {
public:
    static constexpr int32_t END = 0;
    static constexpr int32_t IDENT = 1;
    static constexpr int32_t KEYWORD = 2;
    static constexpr int32_t INT = 3;
    static constexpr int32_t DOUBLE = 4;
    static constexpr int32_t STRING = 5;
    static constexpr int32_t OP = 6;
    // From here to DOT the numbers follow the order of the lexer's punctuation string, which adds
    // a character's index to LPAREN. Changing one order without the other would give punctuation
    // the wrong kinds.
    static constexpr int32_t LPAREN = 7;
    static constexpr int32_t RPAREN = 8;
    static constexpr int32_t LBRACE = 9;
    static constexpr int32_t RBRACE = 10;
    static constexpr int32_t LBRACKET = 11;
    static constexpr int32_t RBRACKET = 12;
    static constexpr int32_t COMMA = 13;
    static constexpr int32_t COLON = 14;
    static constexpr int32_t QUESTION = 15;
    static constexpr int32_t DOT = 16;

    // The constant's name ("IDENT"), "?" for a number outside the table.
    static const char* name(int32_t kind) noexcept {
        static const char* const names[] = {"END",     "IDENT",    "KEYWORD",  "INT",      "DOUBLE",
                                            "STRING",  "OP",       "LPAREN",   "RPAREN",   "LBRACE",
                                            "RBRACE",  "LBRACKET", "RBRACKET", "COMMA",    "COLON",
                                            "QUESTION", "DOT"};
        // DOT is the upper bound, so a kind added after it needs both a table entry and a new
        // bound here.
        return kind >= 0 && kind <= DOT ? names[kind] : "?";
    }
};

}  // namespace Vx::Script
