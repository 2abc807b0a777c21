// Vx::Script::ScriptOp: the stack machine's operation codes.
//
// The one table of the instruction set: code, name and operand count. The numbers are stored
// in compiled-program caches and never change.
#pragma once

#include <cstdint>

namespace Vx::Script {

// Expands one X-macro list twice, into a constexpr table indexed by code and into named constants,
// so numbers and names cannot drift apart. The lookups test the range before they index the table
// and fall back to defaults for a code that names nothing. A static assertion on the number of
// known entries then checks the list at compile time.
#define VX_SCRIPT_OPS(X)                                                                               \
    X(PUSH_INT, 1, 1) X(PUSH_CONST, 2, 1) X(PUSH_TRUE, 3, 0) X(PUSH_FALSE, 4, 0) X(PUSH_NULL, 5, 0)    \
    X(LOAD_LOCAL, 6, 1) X(STORE_LOCAL, 7, 1) X(POP, 8, 0)                                              \
    X(ADD_INT, 10, 0) X(SUB_INT, 11, 0) X(MUL_INT, 12, 0) X(DIV_INT, 13, 0) X(MOD_INT, 14, 0)          \
    X(NEG_INT, 15, 0) X(ADD_LONG, 16, 0) X(SUB_LONG, 17, 0) X(MUL_LONG, 18, 0) X(DIV_LONG, 19, 0)      \
    X(MOD_LONG, 20, 0) X(NEG_LONG, 21, 0) X(ADD_DOUBLE, 22, 0) X(SUB_DOUBLE, 23, 0)                    \
    X(MUL_DOUBLE, 24, 0) X(DIV_DOUBLE, 25, 0) X(NEG_DOUBLE, 26, 0) X(CONCAT, 27, 0)                    \
    X(LT_INT, 30, 0) X(LE_INT, 31, 0) X(GT_INT, 32, 0) X(GE_INT, 33, 0) X(EQ_INT, 34, 0)               \
    X(NE_INT, 35, 0) X(LT_LONG, 36, 0) X(LE_LONG, 37, 0) X(GT_LONG, 38, 0) X(GE_LONG, 39, 0)           \
    X(EQ_LONG, 40, 0) X(NE_LONG, 41, 0) X(LT_DOUBLE, 42, 0) X(LE_DOUBLE, 43, 0) X(GT_DOUBLE, 44, 0)    \
    X(GE_DOUBLE, 45, 0) X(EQ_DOUBLE, 46, 0) X(NE_DOUBLE, 47, 0) X(EQ_STRING, 48, 0)                    \
    X(NE_STRING, 49, 0) X(EQ_BOOL, 50, 0) X(NE_BOOL, 51, 0) X(EQ_REF, 52, 0) X(NE_REF, 53, 0)          \
    X(NOT, 54, 0) X(JUMP, 60, 1) X(JUMP_IF_FALSE, 61, 1) X(JUMP_IF_TRUE, 62, 1)                        \
    X(NEW, 70, 3) X(LOAD_FIELD, 71, 1) X(STORE_FIELD, 72, 1) X(LOAD_THIS, 73, 0)                       \
    X(CALL_METHOD, 74, 3) X(CALL_STATIC, 75, 3) X(CALL_HOST_STATIC, 76, 3) X(CALL_HOST_METHOD, 77, 3)  \
    X(RETURN, 78, 0) X(RETURN_VOID, 79, 0) X(NEW_LIST, 80, 0) X(LIST_ADD, 81, 0) X(LIST_GET, 82, 0)    \
    X(LIST_SET, 83, 0) X(LIST_SIZE, 84, 0) X(LIST_REMOVE_AT, 85, 0) X(LIST_CLEAR, 86, 0)               \
    X(NEW_MAP, 90, 0) X(MAP_SET, 91, 0) X(MAP_GET, 92, 0) X(MAP_CONTAINS, 93, 0) X(MAP_REMOVE, 94, 0)  \
    X(MAP_SIZE, 95, 0) X(INT_TO_STRING, 100, 0) X(LONG_TO_STRING, 101, 0) X(DOUBLE_TO_STRING, 102, 0)  \
    X(BOOL_TO_STRING, 103, 0) X(STRING_LENGTH, 104, 0) X(SUBSTRING, 105, 0)                            \
    X(STRING_INDEX_OF, 106, 0) X(STRING_TRIM, 107, 0) X(STRING_CHAR_AT, 108, 0)                        \
    X(STRING_INDEX_OF_FROM, 109, 0) X(INT_TO_LONG, 110, 0) X(LONG_TO_INT, 111, 0)                      \
    X(INT_TO_DOUBLE, 112, 0) X(LONG_TO_DOUBLE, 113, 0) X(DOUBLE_TO_INT, 114, 0)                        \
    X(DOUBLE_TO_LONG, 115, 0)

namespace Detail {

// The defaults stand for the gaps in the numbering, such as 9 or 28, which the list leaves
// untouched.
struct ScriptOpEntry {
    const char* name = "?";
    int32_t operands = 0;
    bool known = false;
};

struct ScriptOpTable {
    // Indexed directly by code, so its length is the highest code plus one: 115 + 1. A larger code
    // in the list would write past the end, which constant evaluation rejects at compile time.
    ScriptOpEntry entries[116];
    constexpr ScriptOpTable() {
#define VX_SCRIPT_OP_ENTRY(NAME, CODE, OPERANDS) entries[CODE] = ScriptOpEntry{#NAME, OPERANDS, true};
        // X(NEW, 70, 3) becomes entries[70] = ScriptOpEntry{"NEW", 3, true}. Two operations given
        // one code would leave only the later entry, and the count asserted below would come out
        // short.
        VX_SCRIPT_OPS(VX_SCRIPT_OP_ENTRY)
#undef VX_SCRIPT_OP_ENTRY
    }
};

inline constexpr ScriptOpTable scriptOpTable{};

}  // namespace Detail

class ScriptOp {
public:
#define VX_SCRIPT_OP_CONSTANT(NAME, CODE, OPERANDS) static constexpr int32_t NAME = CODE;
    VX_SCRIPT_OPS(VX_SCRIPT_OP_CONSTANT)
#undef VX_SCRIPT_OP_CONSTANT

    static constexpr int32_t maxCode = 115;

    // Whether the code names an operation.
    static constexpr bool isKnown(int32_t op) noexcept {
        // The range test comes first because && stops there, keeping a negative or oversized code
        // from indexing the table.
        return op >= 0 && op <= maxCode && Detail::scriptOpTable.entries[op].known;
    }
    // 0, 1 or 3; 0 for codes outside the table.
    static constexpr int32_t operandCount(int32_t op) noexcept {
        // A reader of compiled code steps by one plus this: CALL_METHOD at position 10 has its
        // operands at 11 to 13, so the next opcode is at 14.
        return op >= 0 && op <= maxCode ? Detail::scriptOpTable.entries[op].operands : 0;
    }
    // "ADD_INT"; "?" for codes outside the table.
    static constexpr const char* name(int32_t op) noexcept {
        return isKnown(op) ? Detail::scriptOpTable.entries[op].name : "?";
    }
    // How many operations there are.
    static constexpr int32_t count() noexcept {
        int32_t n = 0;
        for (int32_t op = 0; op <= maxCode; op++) n += isKnown(op) ? 1 : 0;
        return n;
    }
};

// Adding an operation means raising this number, and maxCode and the table length too if its code
// is above 115.
static_assert(ScriptOp::count() == 93);

}  // namespace Vx::Script
