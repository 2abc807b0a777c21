/*
 * Describes the instruction set as data: for an opcode number it gives the printable name and the
 * number and kinds of the operand words that follow it in the code. The table is filled once, on
 * first use, and then only read through a lookup that accepts any integer. Code that steps through
 * bytecode, such as the dumper, relies on these operand counts to find the next instruction.
 */
#include "javascript/bytecode/JsOp.h"

#include <array>

namespace Vx::Js {

namespace {

using K = JsOperandKind;

// Indexed directly by opcode number, so a lookup needs no search. Opcodes without a row keep their
// default entry, and the dumper takes an entry with a null name as unknown.
struct OpTable {
    std::array<JsOpInfo, 256> entries{};
    // Stores the name pointer without copying the text, so callers must pass strings that live as
    // long as the table, as literals do. The opcode must be below 256 and the list must fit the
    // entry's operand array, since neither index is checked. Setting an opcode twice keeps the
    // later row; kinds left over from a longer earlier row lie beyond operandCount and are not
    // read by the dumper.
    void set(JsOp op, const char* name, std::initializer_list<K> operands) {
        JsOpInfo& info = entries[static_cast<size_t>(op)];
        info.name = name;
        info.operandCount = static_cast<int32_t>(operands.size());
        int32_t i = 0;
        for (K kind : operands) info.operands[i++] = kind;
    }
    // Operand kinds stand in the order in which the words follow the opcode. JUMP_IF_NOT_LT_CONST
    // at index 10 has its slot at 11, its constant index at 12 and its target at 13, so the next
    // instruction starts at 14. A new opcode needs a row here, and a changed operand layout needs
    // its row changed too; otherwise the dumper steps by the wrong length and reads operands as
    // opcodes. The kind also selects how a value prints: CONST adds the constant's text, TARGET an
    // arrow, the others the plain number.
    OpTable() {
        set(JsOp::PUSH_CONST, "PUSH_CONST", {K::CONST});
        set(JsOp::LOAD_LOCAL, "LOAD_LOCAL", {K::SLOT});
        set(JsOp::STORE_LOCAL, "STORE_LOCAL", {K::SLOT});
        set(JsOp::LOAD_NAME, "LOAD_NAME", {K::CONST});
        set(JsOp::STORE_NAME, "STORE_NAME", {K::CONST});
        set(JsOp::PUSH_UNDEFINED, "PUSH_UNDEFINED", {});
        set(JsOp::PUSH_TRUE, "PUSH_TRUE", {});
        set(JsOp::PUSH_FALSE, "PUSH_FALSE", {});
        set(JsOp::PUSH_NULL, "PUSH_NULL", {});
        set(JsOp::POP, "POP", {});
        set(JsOp::DUP, "DUP", {});
        set(JsOp::ADD, "ADD", {});
        set(JsOp::SUB, "SUB", {});
        set(JsOp::MUL, "MUL", {});
        set(JsOp::DIV, "DIV", {});
        set(JsOp::MOD, "MOD", {});
        set(JsOp::NEG, "NEG", {});
        set(JsOp::NOT, "NOT", {});
        set(JsOp::LT, "LT", {});
        set(JsOp::LE, "LE", {});
        set(JsOp::GT, "GT", {});
        set(JsOp::GE, "GE", {});
        set(JsOp::EQ, "EQ", {});
        set(JsOp::NE, "NE", {});
        set(JsOp::STRICT_EQ, "STRICT_EQ", {});
        set(JsOp::STRICT_NE, "STRICT_NE", {});
        set(JsOp::JUMP, "JUMP", {K::TARGET});
        set(JsOp::JUMP_IF_FALSE, "JUMP_IF_FALSE", {K::TARGET});
        set(JsOp::JUMP_IF_TRUE, "JUMP_IF_TRUE", {K::TARGET});
        set(JsOp::NEW_OBJECT, "NEW_OBJECT", {});
        set(JsOp::INIT_PROP, "INIT_PROP", {K::CONST});
        set(JsOp::NEW_ARRAY, "NEW_ARRAY", {K::COUNT});
        set(JsOp::GET_PROP, "GET_PROP", {K::CONST});
        set(JsOp::SET_PROP, "SET_PROP", {K::CONST});
        set(JsOp::GET_ELEM, "GET_ELEM", {});
        set(JsOp::SET_ELEM, "SET_ELEM", {});
        set(JsOp::CALL, "CALL", {K::COUNT});
        set(JsOp::CALL_METHOD, "CALL_METHOD", {K::CONST, K::COUNT});
        set(JsOp::RETURN, "RETURN", {});
        set(JsOp::RETURN_UNDEFINED, "RETURN_UNDEFINED", {});
        set(JsOp::LINE, "LINE", {K::LINE});
        set(JsOp::INC_LOCAL, "INC_LOCAL", {K::SLOT});
        set(JsOp::DEC_LOCAL, "DEC_LOCAL", {K::SLOT});
        set(JsOp::JUMP_IF_NOT_LT_LOCAL, "JUMP_IF_NOT_LT_LOCAL", {K::SLOT, K::SLOT, K::TARGET});
        set(JsOp::JUMP_IF_NOT_LT_CONST, "JUMP_IF_NOT_LT_CONST", {K::SLOT, K::CONST, K::TARGET});
        set(JsOp::JUMP_IF_NOT_LE_LOCAL, "JUMP_IF_NOT_LE_LOCAL", {K::SLOT, K::SLOT, K::TARGET});
        set(JsOp::JUMP_IF_NOT_LE_CONST, "JUMP_IF_NOT_LE_CONST", {K::SLOT, K::CONST, K::TARGET});
        set(JsOp::JUMP_IF_NOT_GT_LOCAL, "JUMP_IF_NOT_GT_LOCAL", {K::SLOT, K::SLOT, K::TARGET});
        set(JsOp::JUMP_IF_NOT_GT_CONST, "JUMP_IF_NOT_GT_CONST", {K::SLOT, K::CONST, K::TARGET});
        set(JsOp::JUMP_IF_NOT_GE_LOCAL, "JUMP_IF_NOT_GE_LOCAL", {K::SLOT, K::SLOT, K::TARGET});
        set(JsOp::JUMP_IF_NOT_GE_CONST, "JUMP_IF_NOT_GE_CONST", {K::SLOT, K::CONST, K::TARGET});
        set(JsOp::LOCAL_ADD_ASSIGN, "LOCAL_ADD_ASSIGN", {K::SLOT});
        set(JsOp::LOCAL_SUB_ASSIGN, "LOCAL_SUB_ASSIGN", {K::SLOT});
        set(JsOp::LOCAL_MUL_ASSIGN, "LOCAL_MUL_ASSIGN", {K::SLOT});
        set(JsOp::LOCAL_DIV_ASSIGN, "LOCAL_DIV_ASSIGN", {K::SLOT});
        set(JsOp::ADD_LOCAL_LOCAL, "ADD_LOCAL_LOCAL", {K::SLOT, K::SLOT});
        set(JsOp::SUB_LOCAL_LOCAL, "SUB_LOCAL_LOCAL", {K::SLOT, K::SLOT});
        set(JsOp::MUL_LOCAL_LOCAL, "MUL_LOCAL_LOCAL", {K::SLOT, K::SLOT});
        set(JsOp::DIV_LOCAL_LOCAL, "DIV_LOCAL_LOCAL", {K::SLOT, K::SLOT});
        set(JsOp::MOD_LOCAL_LOCAL, "MOD_LOCAL_LOCAL", {K::SLOT, K::SLOT});
        set(JsOp::ADD_LOCAL_CONST, "ADD_LOCAL_CONST", {K::SLOT, K::CONST});
        set(JsOp::SUB_LOCAL_CONST, "SUB_LOCAL_CONST", {K::SLOT, K::CONST});
        set(JsOp::MUL_LOCAL_CONST, "MUL_LOCAL_CONST", {K::SLOT, K::CONST});
        set(JsOp::DIV_LOCAL_CONST, "DIV_LOCAL_CONST", {K::SLOT, K::CONST});
        set(JsOp::MOD_LOCAL_CONST, "MOD_LOCAL_CONST", {K::SLOT, K::CONST});
        set(JsOp::JUMP_IF_ZERO, "JUMP_IF_ZERO", {K::TARGET});
        set(JsOp::JUMP_IF_NONZERO, "JUMP_IF_NONZERO", {K::TARGET});
        set(JsOp::GET_LOCAL_PROP, "GET_LOCAL_PROP", {K::SLOT, K::CONST});
        set(JsOp::INIT_PROP_FROM_LOCAL, "INIT_PROP_FROM_LOCAL", {K::SLOT, K::CONST});
        set(JsOp::JUMP_IF_MOD_ZERO_LOCAL, "JUMP_IF_MOD_ZERO_LOCAL", {K::SLOT, K::SLOT, K::TARGET});
        set(JsOp::JUMP_IF_MOD_NONZERO_LOCAL, "JUMP_IF_MOD_NONZERO_LOCAL", {K::SLOT, K::SLOT, K::TARGET});
        set(JsOp::JUMP_IF_MOD_ZERO_CONST, "JUMP_IF_MOD_ZERO_CONST", {K::SLOT, K::CONST, K::TARGET});
        set(JsOp::JUMP_IF_MOD_NONZERO_CONST, "JUMP_IF_MOD_NONZERO_CONST", {K::SLOT, K::CONST, K::TARGET});
        set(JsOp::TRY_ENTER, "TRY_ENTER", {K::TARGET, K::TARGET, K::CATCH_SLOT});
        set(JsOp::TRY_EXIT, "TRY_EXIT", {});
        set(JsOp::THROW, "THROW", {});
        set(JsOp::END_FINALLY, "END_FINALLY", {});
        set(JsOp::IS_NULLISH, "IS_NULLISH", {});
        set(JsOp::BIT_AND, "BIT_AND", {});
        set(JsOp::BIT_OR, "BIT_OR", {});
        set(JsOp::BIT_XOR, "BIT_XOR", {});
        set(JsOp::SHL, "SHL", {});
        set(JsOp::SHR, "SHR", {});
        set(JsOp::USHR, "USHR", {});
        set(JsOp::BIT_NOT, "BIT_NOT", {});
        set(JsOp::TYPEOF, "TYPEOF", {});
        set(JsOp::CLOSURE, "CLOSURE", {K::NESTED});
    }
};

// A function-local static is built on the first call, and the language makes that initialization
// safe when several threads arrive at once. The table lives until the program ends, so references
// into it can be kept.
const OpTable& table() {
    static const OpTable instance;
    return instance;
}

// Shared answer for numbers outside the table, which lets the lookup return a reference in every
// case.
const JsOpInfo unknownOp{};

}  // namespace

// Takes the raw code word rather than a JsOp, since a reader may land on a word that is no opcode.
// The range test comes before the cast because a negative number would turn into a huge index: -1
// and 256 give unknownOp, while 0 and 255 reach the table. A number inside the range but without a
// row returns its default entry, so callers need to test the name in both cases.
const JsOpInfo& jsOpInfo(int32_t code) noexcept {
    if (code < 0 || code > 255) return unknownOp;
    return table().entries[static_cast<size_t>(code)];
}

}  // namespace Vx::Js
