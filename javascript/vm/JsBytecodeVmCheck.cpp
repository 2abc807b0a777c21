// The machine's one look at a record's code before its first run: every instruction that can
// be reached from pc 0 (or from a try handler's targets) must be known, have its operands in
// range and meet one operand-stack depth whatever path leads to it. Code that passes runs
// without checks at each instruction, on an operand stack as deep as the deepest point found.
#include <utility>
#include <vector>

#include "javascript/bytecode/JsOp.h"
#include "javascript/vm/JsBytecodeVm.h"

namespace Vx::Js {

namespace {

// Room given to code that did not pass: the checked machine fails cleanly beyond it.
constexpr int32_t uncheckedRoom = 256;

bool takesName(JsOp op) noexcept {
    switch (op) {
        case JsOp::LOAD_NAME:
        case JsOp::STORE_NAME:
        case JsOp::INIT_PROP:
        case JsOp::GET_PROP:
        case JsOp::SET_PROP:
        case JsOp::CALL_METHOD:
        case JsOp::GET_LOCAL_PROP:
        case JsOp::INIT_PROP_FROM_LOCAL: return true;
        default: return false;
    }
}

// The values an instruction needs on the stack and the values it leaves in their place; wide,
// since a count operand may be any non-negative value and a call pops one more than it.
std::pair<int64_t, int64_t> stackEffect(JsOp op, const int32_t* operands) noexcept {
    switch (op) {
        case JsOp::PUSH_CONST:
        case JsOp::LOAD_LOCAL:
        case JsOp::LOAD_NAME:
        case JsOp::PUSH_UNDEFINED:
        case JsOp::PUSH_TRUE:
        case JsOp::PUSH_FALSE:
        case JsOp::PUSH_NULL:
        case JsOp::NEW_OBJECT:
        case JsOp::ADD_LOCAL_LOCAL:
        case JsOp::SUB_LOCAL_LOCAL:
        case JsOp::MUL_LOCAL_LOCAL:
        case JsOp::DIV_LOCAL_LOCAL:
        case JsOp::MOD_LOCAL_LOCAL:
        case JsOp::ADD_LOCAL_CONST:
        case JsOp::SUB_LOCAL_CONST:
        case JsOp::MUL_LOCAL_CONST:
        case JsOp::DIV_LOCAL_CONST:
        case JsOp::MOD_LOCAL_CONST:
        case JsOp::GET_LOCAL_PROP:
        case JsOp::CLOSURE: return {0, 1};
        case JsOp::STORE_LOCAL:
        case JsOp::STORE_NAME:
        case JsOp::POP:
        case JsOp::JUMP_IF_FALSE:
        case JsOp::JUMP_IF_TRUE:
        case JsOp::JUMP_IF_ZERO:
        case JsOp::JUMP_IF_NONZERO:
        case JsOp::LOCAL_ADD_ASSIGN:
        case JsOp::LOCAL_SUB_ASSIGN:
        case JsOp::LOCAL_MUL_ASSIGN:
        case JsOp::LOCAL_DIV_ASSIGN:
        case JsOp::THROW:
        case JsOp::RETURN: return {1, 0};
        case JsOp::DUP: return {1, 2};
        case JsOp::ADD:
        case JsOp::SUB:
        case JsOp::MUL:
        case JsOp::DIV:
        case JsOp::MOD:
        case JsOp::LT:
        case JsOp::LE:
        case JsOp::GT:
        case JsOp::GE:
        case JsOp::EQ:
        case JsOp::NE:
        case JsOp::STRICT_EQ:
        case JsOp::STRICT_NE:
        case JsOp::INIT_PROP:
        case JsOp::SET_PROP:
        case JsOp::GET_ELEM:
        case JsOp::BIT_AND:
        case JsOp::BIT_OR:
        case JsOp::BIT_XOR:
        case JsOp::SHL:
        case JsOp::SHR:
        case JsOp::USHR: return {2, 1};
        case JsOp::NEG:
        case JsOp::NOT:
        case JsOp::GET_PROP:
        case JsOp::IS_NULLISH:
        case JsOp::BIT_NOT:
        case JsOp::TYPEOF:
        case JsOp::INIT_PROP_FROM_LOCAL: return {1, 1};
        case JsOp::SET_ELEM: return {3, 1};
        case JsOp::NEW_ARRAY: return {operands[0], 1};
        case JsOp::CALL: return {int64_t{operands[0]} + 1, 1};
        case JsOp::CALL_METHOD: return {int64_t{operands[1]} + 1, 1};
        default: return {0, 0};
    }
}

// Whether the code is sound; fills maxStack when it is.
bool soundCode(JsCompiledFunction& compiled) {
    const std::vector<int32_t>& code = compiled.code;
    const int32_t size = static_cast<int32_t>(code.size());
    const int64_t constCount = static_cast<int64_t>(compiled.constants.size());
    const int64_t nestedCount = static_cast<int64_t>(compiled.nestedFunctions.size());
    std::vector<int32_t> depthAt(code.size(), -1);
    std::vector<std::pair<int32_t, int32_t>> pending{{0, 0}};
    int32_t deepest = 0;
    auto follow = [&](int32_t target, int32_t depth) {
        pending.emplace_back(target, depth);
        if (depth > deepest) deepest = depth;
    };
    while (!pending.empty()) {
        auto [pc, depth] = pending.back();
        pending.pop_back();
        for (;;) {
            if (pc == size) break;  // running off the end returns undefined
            if (pc < 0 || pc > size) return false;
            if (depthAt[static_cast<size_t>(pc)] >= 0) {
                if (depthAt[static_cast<size_t>(pc)] != depth) return false;
                break;
            }
            depthAt[static_cast<size_t>(pc)] = depth;
            const int32_t value = code[static_cast<size_t>(pc)];
            const JsOpInfo& info = jsOpInfo(value);
            if (!info.name || int64_t{pc} + 1 + info.operandCount > size) return false;
            const JsOp op = static_cast<JsOp>(value);
            const int32_t* operands = code.data() + pc + 1;
            for (int32_t i = 0; i < info.operandCount; i++) {
                const int32_t operand = operands[i];
                switch (info.operands[i]) {
                    case JsOperandKind::SLOT:
                        if (operand < 0 || operand >= compiled.localCount) return false;
                        break;
                    case JsOperandKind::CONST:
                        if (operand < 0 || operand >= constCount) return false;
                        if (takesName(op) && !compiled.constants[static_cast<size_t>(operand)].isString()) return false;
                        break;
                    case JsOperandKind::TARGET:
                        if (operand < (op == JsOp::TRY_ENTER ? -1 : 0) || operand > size) return false;
                        break;
                    case JsOperandKind::COUNT:
                        if (operand < 0) return false;
                        break;
                    case JsOperandKind::NESTED:
                        if (operand < 0 || operand >= nestedCount) return false;
                        break;
                    case JsOperandKind::LINE:
                    case JsOperandKind::CATCH_SLOT: break;
                }
            }
            if (op == JsOp::STORE_NAME || op == JsOp::CLOSURE) compiled.storesNames = true;
            auto [pops, pushes] = stackEffect(op, operands);
            if (depth < pops) return false;
            depth = static_cast<int32_t>(depth - pops + pushes);
            if (depth > deepest) deepest = depth;
            const int32_t next = pc + 1 + info.operandCount;
            switch (op) {
                case JsOp::JUMP: pc = operands[0]; continue;
                case JsOp::RETURN:
                case JsOp::RETURN_UNDEFINED:
                case JsOp::THROW: break;
                case JsOp::JUMP_IF_FALSE:
                case JsOp::JUMP_IF_TRUE:
                case JsOp::JUMP_IF_ZERO:
                case JsOp::JUMP_IF_NONZERO: follow(operands[0], depth); pc = next; continue;
                case JsOp::JUMP_IF_NOT_LT_LOCAL:
                case JsOp::JUMP_IF_NOT_LT_CONST:
                case JsOp::JUMP_IF_NOT_LE_LOCAL:
                case JsOp::JUMP_IF_NOT_LE_CONST:
                case JsOp::JUMP_IF_NOT_GT_LOCAL:
                case JsOp::JUMP_IF_NOT_GT_CONST:
                case JsOp::JUMP_IF_NOT_GE_LOCAL:
                case JsOp::JUMP_IF_NOT_GE_CONST:
                case JsOp::JUMP_IF_MOD_ZERO_LOCAL:
                case JsOp::JUMP_IF_MOD_NONZERO_LOCAL:
                case JsOp::JUMP_IF_MOD_ZERO_CONST:
                case JsOp::JUMP_IF_MOD_NONZERO_CONST: follow(operands[2], depth); pc = next; continue;
                case JsOp::TRY_ENTER:
                    // A catch starts with the thrown value on the handler's depth, finally code
                    // at that depth.
                    if (operands[0] >= 0) follow(operands[0], depth + 1);
                    if (operands[1] >= 0) follow(operands[1], depth);
                    pc = next;
                    continue;
                default: pc = next; continue;
            }
            break;
        }
    }
    compiled.maxStack = deepest;
    return true;
}

}  // namespace

void JsBytecodeVm::checkCode(JsCompiledFunction& compiled) {
    if (compiled.checked != 0) return;
    compiled.storesNames = false;
    if (soundCode(compiled)) {
        compiled.checked = 1;
        return;
    }
    compiled.checked = -1;
    // Unsound code may store names anywhere it gets to.
    compiled.storesNames = true;
    compiled.maxStack = uncheckedRoom;
}

}  // namespace Vx::Js
