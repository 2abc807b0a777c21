/*
 * Translates a method's instructions one by one into arm64 code that mostly calls shims, with the
 * execution context as first argument. One pass emits the code and collects branch sites; a second
 * step points the jumps at their targets and the other sites at one common exit. That exit undoes
 * the prologue, so returns, reported stops and failed budget checks all leave through it.
 */
#include "script/jit/arm64/Arm64TemplateCompiler.h"

#include <algorithm>

#include "script/jit/ScriptJitCode.h"
#include "script/jit/ScriptJitNative.h"
#include "script/jit/arm64/Arm64Emitter.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script::Jit {

std::optional<std::vector<uint8_t>> Arm64TemplateCompiler::compile(const ScriptMethodInfo& method) {
    int64_t execop = ScriptJitNative::execOpAddr();
    int64_t popbool = ScriptJitNative::popBoolAddr();
    int64_t storeret = ScriptJitNative::storeRetAddr();
    // The addresses are written into the code as constants, so it cannot be made without all three
    // shims.
    if (execop == 0 || popbool == 0 || storeret == 0) return std::nullopt;
    const std::vector<int32_t>& code = method.code;
    if (!ScriptJitCode::wellFormed(code)) return std::nullopt;
    // A method with a loop counts its backward branches; one that cannot check them stays with
    // the interpreter, which meets the limits.
    bool loops = ScriptJitCode::anyBackwardJump(code);
    int64_t check = ScriptJitNative::checkBranchesAddr();
    if (loops && check == 0) return std::nullopt;
    auto n = static_cast<int32_t>(code.size());
    std::vector<int32_t> offsets(static_cast<size_t>(n) + 1, -1);
    std::vector<int32_t> jumpSites, jumpTargets, jumpKinds, exitSites;
    auto e = make<Arm64Emitter>();
    e->emitTemplatePrologue(execop, popbool, storeret);
    // Only a method with loops saves X23 and X24; the exit repeats the same test to restore them.
    if (loops) e->emitBudgetRegisters(ScriptJitNative::budgetAddr(), check);
    for (int32_t i = 0; i < n;) {
        offsets[static_cast<size_t>(i)] = e->size();
        int32_t op = code[static_cast<size_t>(i)];
        if (op == ScriptOp::JUMP && ScriptJitCode::backwardJump(code, i)) {
            // The countdown is the jump.
            exitSites.push_back(e->emitTemplateCountdown(offsets[static_cast<size_t>(code[static_cast<size_t>(i) + 1])]));
            i += 2;
            continue;
        }
        // Runs before the popbool shim, so the branch is counted whether taken or not.
        if (ScriptJitCode::backwardJump(code, i)) exitSites.push_back(e->emitTemplateCountdown());
        switch (op) {
        case ScriptOp::JUMP:
            jumpSites.push_back(e->emitBr());
            jumpTargets.push_back(code[static_cast<size_t>(i) + 1]);
            jumpKinds.push_back(0);
            i += 2;
            break;
        case ScriptOp::JUMP_IF_FALSE:
        case ScriptOp::JUMP_IF_TRUE:
            // The shim's answer is in W0: CBZ jumps on false, CBNZ on true.
            e->emitCallShim0(Arm64Emitter::POPBOOL);
            jumpSites.push_back(op == ScriptOp::JUMP_IF_FALSE ? e->emitCbzW0() : e->emitCbnzW0());
            jumpTargets.push_back(code[static_cast<size_t>(i) + 1]);
            jumpKinds.push_back(op == ScriptOp::JUMP_IF_FALSE ? 1 : 2);
            i += 2;
            break;
        case ScriptOp::RETURN:
            e->emitCallShim0(Arm64Emitter::STORERET);
            // A return branches to the exit, because the registers saved at entry must be restored
            // there.
            exitSites.push_back(e->emitBr());
            i += 1;
            break;
        case ScriptOp::RETURN_VOID:
            exitSites.push_back(e->emitBr());
            i += 1;
            break;
        default: {
            // The shim takes three operands, and absent ones are passed as 0. With one operand, k
            // is 1: operand(1) reads the code, operand(2) and operand(3) give 0, and i moves on by
            // 2.
            int32_t k = std::min(ScriptOp::operandCount(op), 3);
            auto operand = [&](int32_t j) { return k >= j ? code[static_cast<size_t>(i + j)] : 0; };
            e->emitCallShim(Arm64Emitter::EXECOP, op, operand(1), operand(2), operand(3));
            exitSites.push_back(e->emitCbnzW0());
            i += 1 + k;
        }
        }
    }
    // The end of the code and the exit share an offset, so a jump to the end leaves the method.
    offsets[static_cast<size_t>(n)] = e->size();
    int32_t exit = e->size();
    if (loops) e->emitBudgetRestore();
    e->emitTemplateEpilogue();
    for (size_t j = 0; j < jumpSites.size(); j++) {
        int32_t target = offsets[static_cast<size_t>(jumpTargets[j])];
        if (jumpKinds[j] == 0)
            e->patchBr(jumpSites[j], target);
        else
            e->patchCbW0(jumpSites[j], target);
    }
    // Exit sites mix B with CBZ and CBNZ. Words are stored low byte first, so the fourth byte
    // holds the opcode: 0x14 for B, 0x34 or 0x35 for the others.
    for (int32_t site : exitSites) {
        if (e->bytes[static_cast<size_t>(site) + 3] == 0x14)
            e->patchBr(site, exit);
        else
            e->patchCbW0(site, exit);
    }
    // Must follow the patches, which can spoil the emitter too.
    if (e->spoilt()) return std::nullopt;
    return std::move(e->bytes);
}

}  // namespace Vx::Script::Jit
