/*
 * Checks a method's flat instruction list, in which an opcode is followed by its operands, before
 * a generator turns it into machine code. Loops move from opcode to opcode with next, so an
 * operand is not mistaken for an opcode. The jump queries read operands and targets without bounds
 * tests and therefore need a list that wellFormed accepted, while maxStackDepth runs that check
 * itself. Nothing is kept between calls.
 */
#include "script/jit/ScriptJitCode.h"

#include "script/program/ScriptOp.h"

namespace Vx::Script::Jit {

namespace {

// These instructions hold their target index in the first operand, which the callers read at i +
// 1. An opcode added here must keep that layout.
bool isJump(int32_t op) { return op == ScriptOp::JUMP || op == ScriptOp::JUMP_IF_FALSE || op == ScriptOp::JUMP_IF_TRUE; }

}  // namespace

int32_t ScriptJitCode::next(const std::vector<int32_t>& code, int32_t i) {
    return i + 1 + ScriptOp::operandCount(code[static_cast<size_t>(i)]);
}

bool ScriptJitCode::wellFormed(const std::vector<int32_t>& code) {
    auto n = static_cast<int32_t>(code.size());
    std::vector<uint8_t> starts(static_cast<size_t>(n) + 1, 0);
    int32_t i = 0;
    while (i < n) {
        starts[static_cast<size_t>(i)] = 1;
        int32_t after = next(code, i);
        // An instruction at 4 with one operand gives 6, so a list of 5 entries is cut off, while
        // one of 6 is complete.
        if (after > n) return false;
        i = after;
    }
    starts[static_cast<size_t>(n)] = 1;
    // Jumps need a second pass, because a forward jump's target is not yet marked during the
    // first.
    for (i = 0; i < n; i = next(code, i)) {
        if (!isJump(code[static_cast<size_t>(i)])) continue;
        int32_t target = code[static_cast<size_t>(i) + 1];
        if (target < 0 || target > n || !starts[static_cast<size_t>(target)]) return false;
    }
    return true;
}

// The comparison includes equality because a jump to itself is a loop too: at index 6, targets 6
// and 2 count, 8 does not.
bool ScriptJitCode::backwardJump(const std::vector<int32_t>& code, int32_t i) {
    return isJump(code[static_cast<size_t>(i)]) && code[static_cast<size_t>(i) + 1] <= i;
}

bool ScriptJitCode::anyBackwardJump(const std::vector<int32_t>& code) {
    for (int32_t i = 0; i < static_cast<int32_t>(code.size()); i = next(code, i))
        if (backwardJump(code, i)) return true;
    return false;
}

std::vector<uint8_t> ScriptJitCode::jumpTargets(const std::vector<int32_t>& code) {
    auto n = static_cast<int32_t>(code.size());
    std::vector<uint8_t> marks(static_cast<size_t>(n) + 1, 0);
    for (int32_t i = 0; i < n; i = next(code, i))
        if (isJump(code[static_cast<size_t>(i)])) marks[static_cast<size_t>(code[static_cast<size_t>(i) + 1])] = 1;
    return marks;
}

bool ScriptJitCode::stackEffect(int32_t op, int32_t& pops, int32_t& pushes) {
    switch (op) {
    case ScriptOp::PUSH_INT:
    case ScriptOp::PUSH_TRUE:
    case ScriptOp::PUSH_FALSE:
    case ScriptOp::LOAD_LOCAL: pops = 0, pushes = 1; return true;
    case ScriptOp::STORE_LOCAL:
    case ScriptOp::POP:
    case ScriptOp::JUMP_IF_FALSE:
    case ScriptOp::JUMP_IF_TRUE:
    case ScriptOp::RETURN: pops = 1, pushes = 0; return true;
    case ScriptOp::ADD_INT:
    case ScriptOp::SUB_INT:
    case ScriptOp::MUL_INT:
    case ScriptOp::DIV_INT:
    case ScriptOp::MOD_INT:
    case ScriptOp::LT_INT:
    case ScriptOp::LE_INT:
    case ScriptOp::GT_INT:
    case ScriptOp::GE_INT:
    case ScriptOp::EQ_INT:
    case ScriptOp::NE_INT:
    case ScriptOp::EQ_BOOL:
    case ScriptOp::NE_BOOL: pops = 2, pushes = 1; return true;
    case ScriptOp::NEG_INT:
    case ScriptOp::NOT: pops = 1, pushes = 1; return true;
    case ScriptOp::JUMP:
    case ScriptOp::RETURN_VOID: pops = 0, pushes = 0; return true;
    default: return false;
    }
}

// Follows each path from index 0, with depth holding the stack depth before an instruction and -1
// where none has arrived. An index is queued only on first arrival, so loops end. PUSH_INT,
// PUSH_INT, ADD_INT, RETURN start at depths 0, 1, 2 and 1, and the answer is 2.
std::optional<int32_t> ScriptJitCode::maxStackDepth(const std::vector<int32_t>& code) {
    if (!wellFormed(code)) return std::nullopt;
    auto n = static_cast<int32_t>(code.size());
    std::vector<int32_t> depth(static_cast<size_t>(n) + 1, -1);
    std::vector<int32_t> work{0};
    depth[0] = 0;
    int32_t most = 0;
    auto reach = [&](int32_t at, int32_t d) {
        int32_t& seen = depth[static_cast<size_t>(at)];
        if (seen == -1) {
            seen = d;
            work.push_back(at);
            return true;
        }
        return seen == d;
    };
    while (!work.empty()) {
        int32_t i = work.back();
        work.pop_back();
        // Direct code has nothing after its last instruction: running off the end is refused.
        if (i >= n) return std::nullopt;
        int32_t op = code[static_cast<size_t>(i)];
        int32_t pops = 0, pushes = 0;
        if (!stackEffect(op, pops, pushes)) return std::nullopt;
        int32_t d = depth[static_cast<size_t>(i)];
        if (d < pops) return std::nullopt;
        d = d - pops + pushes;
        if (d > most) most = d;
        // A conditional jump continues at both its target and the next instruction, at the same
        // depth.
        if (isJump(op) && !reach(code[static_cast<size_t>(i) + 1], d)) return std::nullopt;
        if (op != ScriptOp::JUMP && op != ScriptOp::RETURN && op != ScriptOp::RETURN_VOID && !reach(next(code, i), d))
            return std::nullopt;
    }
    return most;
}

}  // namespace Vx::Script::Jit
