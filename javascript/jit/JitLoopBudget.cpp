/*
 * Scans a function's bytecode for its loop heads and CALL ops, and sets up the memory cell that
 * counts loop turns. Both scans walk the code through eachOp, which steps from op to op so that an
 * operand is never taken for an op.
 */
#include "javascript/jit/JitLoopBudget.h"

#include <algorithm>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"

namespace Vx::Js::Jit {

namespace {

// Visits each op of the code that decodes, with its index; code the machine would not run ends
// the walk (it has no loops or calls a translation could take).
template <typename Visit>
void eachOp(const JsCompiledFunction& compiled, Visit&& visit) {
    const auto size = static_cast<int32_t>(compiled.code.size());
    int32_t pc = 0;
    while (pc < size) {
        const JsOpInfo& info = jsOpInfo(compiled.code[static_cast<size_t>(pc)]);
        // The last operand must lie inside the code: with size 10, an op at 8 with two operands
        // would need index 10, so the walk ends.
        if (!info.name || pc + info.operandCount >= size) break;
        visit(pc, info);
        pc += 1 + info.operandCount;
    }
}

}  // namespace

std::vector<int32_t> JitLoopBudget::loopHeads(const JsCompiledFunction& compiled) {
    std::vector<int32_t> heads;
    eachOp(compiled, [&](int32_t pc, const JsOpInfo& info) {
        for (int32_t i = 0; i < info.operandCount; i++) {
            if (info.operands[i] != JsOperandKind::TARGET) continue;
            int32_t target = compiled.code[static_cast<size_t>(pc + 1 + i)];
            // A jump at 20 to 5 makes 5 a head; one to 30 goes forward and does not count.
            if (target >= 0 && target <= pc) heads.push_back(target);
        }
    });
    std::sort(heads.begin(), heads.end());
    // unique drops only neighbouring duplicates, hence the sort before it.
    heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
    return heads;
}

int32_t JitLoopBudget::callSites(const JsCompiledFunction& compiled) {
    int32_t calls = 0;
    eachOp(compiled, [&](int32_t pc, const JsOpInfo&) {
        if (compiled.code[static_cast<size_t>(pc)] == static_cast<int32_t>(JsOp::CALL)) calls++;
    });
    return calls;
}

void JitLoopBudget::fill(int64_t dataBase, int64_t cell) {
    // With 65536 in the high half the bytes are 00 01 00 00, then four zeros for the stop word.
    auto value = static_cast<uint64_t>(static_cast<uint32_t>(iterations)) << 32;
    for (int32_t b = 0; b < cellBytes; b++)
        JitNative::writeByte(dataBase, cell - dataBase + b, static_cast<int32_t>(value >> (56 - 8 * b)) & 0xFF);
}

}  // namespace Vx::Js::Jit
