// Vx::Js::JsOp: the operation codes of the bytecode, shared by the compiler, the machine and
// the JIT back ends.
//
// Code is a flat list of 32-bit integers: each instruction is its operation code followed by
// a fixed number of operands, with no padding. Jump targets are absolute indexes into the list;
// a target equal to the list's length ends the function like running off its end.
#pragma once

#include <cstdint>

namespace Vx::Js {

enum class JsOp : int32_t {
    PUSH_CONST = 1,
    LOAD_LOCAL = 2,
    STORE_LOCAL = 3,
    LOAD_NAME = 4,
    STORE_NAME = 5,
    PUSH_UNDEFINED = 6,
    PUSH_TRUE = 7,
    PUSH_FALSE = 8,
    PUSH_NULL = 9,
    POP = 10,
    DUP = 11,
    ADD = 20,
    SUB = 21,
    MUL = 22,
    DIV = 23,
    MOD = 24,
    NEG = 25,
    NOT = 26,
    LT = 30,
    LE = 31,
    GT = 32,
    GE = 33,
    EQ = 34,
    NE = 35,
    STRICT_EQ = 36,
    STRICT_NE = 37,
    JUMP = 40,
    JUMP_IF_FALSE = 41,
    JUMP_IF_TRUE = 42,
    NEW_OBJECT = 50,
    INIT_PROP = 51,
    NEW_ARRAY = 52,
    GET_PROP = 60,
    SET_PROP = 61,
    GET_ELEM = 62,
    SET_ELEM = 63,
    CALL = 70,
    CALL_METHOD = 71,
    RETURN = 80,
    RETURN_UNDEFINED = 81,
    LINE = 90,
    INC_LOCAL = 100,
    DEC_LOCAL = 101,
    JUMP_IF_NOT_LT_LOCAL = 110,
    JUMP_IF_NOT_LT_CONST = 111,
    JUMP_IF_NOT_LE_LOCAL = 112,
    JUMP_IF_NOT_LE_CONST = 113,
    JUMP_IF_NOT_GT_LOCAL = 114,
    JUMP_IF_NOT_GT_CONST = 115,
    JUMP_IF_NOT_GE_LOCAL = 116,
    JUMP_IF_NOT_GE_CONST = 117,
    LOCAL_ADD_ASSIGN = 120,
    LOCAL_SUB_ASSIGN = 121,
    LOCAL_MUL_ASSIGN = 122,
    LOCAL_DIV_ASSIGN = 123,
    ADD_LOCAL_LOCAL = 130,
    SUB_LOCAL_LOCAL = 131,
    MUL_LOCAL_LOCAL = 132,
    DIV_LOCAL_LOCAL = 133,
    MOD_LOCAL_LOCAL = 134,
    ADD_LOCAL_CONST = 140,
    SUB_LOCAL_CONST = 141,
    MUL_LOCAL_CONST = 142,
    DIV_LOCAL_CONST = 143,
    MOD_LOCAL_CONST = 144,
    JUMP_IF_ZERO = 150,
    JUMP_IF_NONZERO = 151,
    GET_LOCAL_PROP = 160,
    INIT_PROP_FROM_LOCAL = 161,
    JUMP_IF_MOD_ZERO_LOCAL = 170,
    JUMP_IF_MOD_NONZERO_LOCAL = 171,
    JUMP_IF_MOD_ZERO_CONST = 172,
    JUMP_IF_MOD_NONZERO_CONST = 173,
    // 180 to 187 and 203 are reserved: never emitted, rejected by the machine.
    TRY_ENTER = 200,
    TRY_EXIT = 201,
    THROW = 202,
    END_FINALLY = 204,
    IS_NULLISH = 205,
    BIT_AND = 220,
    BIT_OR = 221,
    BIT_XOR = 222,
    SHL = 223,
    SHR = 224,
    USHR = 225,
    BIT_NOT = 226,
    TYPEOF = 227,
    CLOSURE = 228,
};

// The kind of each operand, for the disassembler and for checks of hand-made code.
enum class JsOperandKind : uint8_t { CONST, SLOT, TARGET, COUNT, LINE, NESTED, CATCH_SLOT };

struct JsOpInfo {
    const char* name;  // null for a value that is no operation
    int32_t operandCount;
    JsOperandKind operands[3];
};

// The description of a code value; name null when the value is no operation.
const JsOpInfo& jsOpInfo(int32_t code) noexcept;

}  // namespace Vx::Js
