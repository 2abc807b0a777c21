// Vx::Script::ScriptNodeKind: the kinds of syntax-tree nodes (declarations 0-5, statements
// 10-17, expressions 30-42).
#pragma once

#include <cstdint>

namespace Vx::Script {

// Plain integer constants for the kind field that every syntax-tree node carries. The numbers fall
// into three groups with gaps between them, so code must not count through them as one run or use
// them as indexes into a dense table.
class ScriptNodeKind {
public:
    static constexpr int32_t PROGRAM = 0;
    static constexpr int32_t CLASS = 1;
    static constexpr int32_t FIELD = 2;
    static constexpr int32_t METHOD = 3;
    static constexpr int32_t PARAM = 4;
    static constexpr int32_t TYPE_REF = 5;
    // Statements start at 10, so 6 to 9 name no kind.
    static constexpr int32_t BLOCK = 10;
    static constexpr int32_t VAR = 11;
    static constexpr int32_t IF = 12;
    static constexpr int32_t WHILE = 13;
    static constexpr int32_t EACH = 14;
    static constexpr int32_t RETURN = 15;
    static constexpr int32_t EXPR_STMT = 16;
    static constexpr int32_t ASSIGN = 17;
    // Expressions start at 30, so 18 to 29 name no kind either.
    static constexpr int32_t INT_LIT = 30;
    static constexpr int32_t DOUBLE_LIT = 31;
    static constexpr int32_t STRING_LIT = 32;
    static constexpr int32_t BOOL_LIT = 33;
    static constexpr int32_t NULL_LIT = 34;
    static constexpr int32_t THIS = 35;
    static constexpr int32_t NAME = 36;
    static constexpr int32_t BINARY = 37;
    static constexpr int32_t UNARY = 38;
    static constexpr int32_t CALL = 39;
    static constexpr int32_t MEMBER_CALL = 40;
    static constexpr int32_t MEMBER = 41;
    static constexpr int32_t NEW = 42;

    // A switch rather than an indexed table, because of the gaps: 7 or 20 reaches the default and
    // gives "?", as does a negative number. A new constant needs its own case here, or it too
    // prints as "?". Two constants with the same number would not compile, since case labels must
    // differ. The result is a string literal, so the caller has nothing to free.
    static const char* name(int32_t kind) noexcept {
        switch (kind) {
        case PROGRAM: return "PROGRAM";
        case CLASS: return "CLASS";
        case FIELD: return "FIELD";
        case METHOD: return "METHOD";
        case PARAM: return "PARAM";
        case TYPE_REF: return "TYPE_REF";
        case BLOCK: return "BLOCK";
        case VAR: return "VAR";
        case IF: return "IF";
        case WHILE: return "WHILE";
        case EACH: return "EACH";
        case RETURN: return "RETURN";
        case EXPR_STMT: return "EXPR_STMT";
        case ASSIGN: return "ASSIGN";
        case INT_LIT: return "INT_LIT";
        case DOUBLE_LIT: return "DOUBLE_LIT";
        case STRING_LIT: return "STRING_LIT";
        case BOOL_LIT: return "BOOL_LIT";
        case NULL_LIT: return "NULL_LIT";
        case THIS: return "THIS";
        case NAME: return "NAME";
        case BINARY: return "BINARY";
        case UNARY: return "UNARY";
        case CALL: return "CALL";
        case MEMBER_CALL: return "MEMBER_CALL";
        case MEMBER: return "MEMBER";
        case NEW: return "NEW";
        default: return "?";
        }
    }
};

}  // namespace Vx::Script
