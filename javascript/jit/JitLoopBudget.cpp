#include "javascript/jit/JitLoopBudget.h"

#include <algorithm>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"

namespace Vx::Js::Jit {

std::vector<int32_t> JitLoopBudget::loopHeads(const JsCompiledFunction& compiled) {
    std::vector<int32_t> heads;
    const auto size = static_cast<int32_t>(compiled.code.size());
    int32_t pc = 0;
    while (pc < size) {
        const JsOpInfo& info = jsOpInfo(compiled.code[static_cast<size_t>(pc)]);
        // Code the machine would not run has no loops a translation could take.
        if (!info.name || pc + info.operandCount >= size) break;
        for (int32_t i = 0; i < info.operandCount; i++) {
            if (info.operands[i] != JsOperandKind::TARGET) continue;
            int32_t target = compiled.code[static_cast<size_t>(pc + 1 + i)];
            if (target >= 0 && target <= pc) heads.push_back(target);
        }
        pc += 1 + info.operandCount;
    }
    std::sort(heads.begin(), heads.end());
    heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
    return heads;
}

void JitLoopBudget::fill(int64_t dataBase, int64_t cell) {
    auto value = static_cast<uint32_t>(iterations);
    for (int32_t b = 0; b < 4; b++) JitNative::writeByte(dataBase, cell - dataBase + b, static_cast<int32_t>(value >> (24 - 8 * b)) & 0xFF);
}

}  // namespace Vx::Js::Jit
