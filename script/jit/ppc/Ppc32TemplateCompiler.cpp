/*
 * Translates a method's code words into PowerPC template code in one forward pass, then patches
 * the branches. As each instruction is reached its byte offset is recorded, and forward jumps and
 * exits are emitted as unfinished branches whose sites are collected. After the common exit is
 * placed, both lists of sites are patched. An empty result means that no native code is to be used
 * for the method.
 */
#include "script/jit/ppc/Ppc32TemplateCompiler.h"

#include <algorithm>

#include "script/jit/ScriptJitCode.h"
#include "script/jit/ScriptJitNative.h"
#include "script/jit/ppc/Ppc32Emitter.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script::Jit {

std::optional<std::vector<uint8_t>> Ppc32TemplateCompiler::compile(const ScriptMethodInfo& method) {
    int64_t execop = ScriptJitNative::execOpAddr();
    int64_t popbool = ScriptJitNative::popBoolAddr();
    int64_t storeret = ScriptJitNative::storeRetAddr();
    if (execop == 0 || popbool == 0 || storeret == 0) return std::nullopt;
    const std::vector<int32_t>& code = method.code;
    if (!ScriptJitCode::wellFormed(code)) return std::nullopt;
    // A method with a loop counts its backward branches; one that cannot check them stays with
    // the interpreter, which meets the limits.
    bool loops = ScriptJitCode::anyBackwardJump(code);
    int64_t check = ScriptJitNative::checkBranchesAddr();
    if (loops && check == 0) return std::nullopt;
    auto n = static_cast<int32_t>(code.size());
    // Indexed by code word, with -1 left at operand words. The extra entry at n gives a jump to
    // the very end of the code a place to land, which is the common exit.
    std::vector<int32_t> offsets(static_cast<size_t>(n) + 1, -1);
    std::vector<int32_t> jumpSites, jumpTargets, exitSites;
    auto e = make<Ppc32Emitter>();
    e->emitTemplatePrologue(execop, popbool, storeret);
    if (loops) e->emitBudgetRegister(ScriptJitNative::budgetAddr());
    for (int32_t i = 0; i < n;) {
        offsets[static_cast<size_t>(i)] = e->size();
        int32_t op = code[static_cast<size_t>(i)];
        if (op == ScriptOp::JUMP && ScriptJitCode::backwardJump(code, i)) {
            // The countdown is the jump.
            exitSites.push_back(e->emitCountdown(check, offsets[static_cast<size_t>(code[static_cast<size_t>(i) + 1])]));
            i += 2;
            continue;
        }
        // The offset was recorded above, so a jump to this instruction also runs its countdown.
        // The count is taken before the condition is popped, whether or not the branch is then
        // taken.
        if (ScriptJitCode::backwardJump(code, i)) exitSites.push_back(e->emitCountdown(check));
        switch (op) {
        case ScriptOp::JUMP:
            jumpSites.push_back(e->emitB());
            jumpTargets.push_back(code[static_cast<size_t>(i) + 1]);
            i += 2;
            break;
        case ScriptOp::JUMP_IF_FALSE:
        case ScriptOp::JUMP_IF_TRUE:
            e->emitPopCall();
            jumpSites.push_back(op == ScriptOp::JUMP_IF_FALSE ? e->emitBranchFalse() : e->emitBranchTrue());
            jumpTargets.push_back(code[static_cast<size_t>(i) + 1]);
            i += 2;
            break;
        case ScriptOp::RETURN:
            e->emitRetCall();
            exitSites.push_back(e->emitB());
            i += 1;
            break;
        case ScriptOp::RETURN_VOID:
            exitSites.push_back(e->emitB());
            i += 1;
            break;
        default: {
            // With one operand k is 1, so operands 2 and 3 are passed as 0 and i moves on by 2.
            int32_t k = std::min(ScriptOp::operandCount(op), 3);
            auto operand = [&](int32_t j) { return k >= j ? code[static_cast<size_t>(i + j)] : 0; };
            e->emitExecCall(op, operand(1), operand(2), operand(3));
            exitSites.push_back(e->emitExceptionBail());
            i += 1 + k;
        }
        }
    }
    offsets[static_cast<size_t>(n)] = e->size();
    // Taken before the budget restore, so every exit branch also brings back the caller's r27 in a
    // method with loops.
    int32_t exit = e->size();
    if (loops) e->emitBudgetRestore();
    e->emitTemplateEpilogue();
    for (size_t j = 0; j < jumpSites.size(); j++) e->patchB(jumpSites[j], offsets[static_cast<size_t>(jumpTargets[j])]);
    for (int32_t site : exitSites) e->patchB(site, exit);
    // Asked after the last patch, because a branch out of reach spoils the emitter just as a full
    // buffer does.
    if (e->spoilt()) return std::nullopt;
    return std::move(e->bytes);
}

}  // namespace Vx::Script::Jit
