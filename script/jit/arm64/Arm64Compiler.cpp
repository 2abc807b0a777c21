/*
 * Turns a method on Int-family values into arm64 machine code, or gives nullopt when it cannot.
 * Types, stack depth and frame size are checked first; one pass then emits each instruction
 * through an Arm64Emitter and notes where its code begins. Loop stops, and jumps other than
 * unconditional backward ones, get their displacements after that pass, when the targets are
 * known. The emitter's spoilt flag is read last and decides whether the bytes are handed out.
 */
#include "script/jit/arm64/Arm64Compiler.h"

#include <algorithm>

#include "script/jit/ScriptJitCode.h"
#include "script/jit/ScriptJitNative.h"
#include "script/jit/arm64/Arm64Emitter.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script::Jit {

// Void passes only with allowVoid, which compile sets for the return type and not for parameters.
bool Arm64Compiler::eligibleType(const ScriptType& type, bool allowVoid) {
    if (allowVoid && type.isVoid()) return true;
    return type.isIntFamily();
}

std::optional<std::vector<uint8_t>> Arm64Compiler::compile(const ScriptMethodInfo& method) {
    // The prologue stores only X0 to X3 into local slots, so a fifth parameter would have no way
    // into its slot.
    if (method.paramTypes.size() >= 5) return std::nullopt;
    if (!method.returnType || !eligibleType(*method.returnType, true)) return std::nullopt;
    for (const auto& type : method.paramTypes)
        if (!type || !eligibleType(*type, false)) return std::nullopt;
    const std::vector<int32_t>& code = method.code;
    std::optional<int32_t> depth = ScriptJitCode::maxStackDepth(code);
    if (!depth) return std::nullopt;
    auto params = static_cast<int32_t>(method.paramTypes.size());
    // Parameters take the first slots. With 2 parameters and a localCount of 5 there are 5 slots;
    // a stack depth of 3 then needs 8 * (5 + 3) = 64 bytes.
    int32_t slots = std::max(params, method.localCount);
    // Slot 31 is the last a 9-bit offset from X29 reaches; the locals from the top and the
    // value stack from the bottom must not meet.
    if (slots > 32 || 8 * (static_cast<int64_t>(slots) + *depth) > Arm64Emitter::directFrameBytes) return std::nullopt;
    // A loop counts its backward branches down; code that cannot check them is not made.
    bool loops = ScriptJitCode::anyBackwardJump(code);
    int64_t check = ScriptJitNative::checkBranchesAddr();
    if (loops && check == 0) return std::nullopt;
    auto n = static_cast<int32_t>(code.size());
    // Byte offset of each instruction's code, indexed by its place in the code list; operand
    // places stay -1. The extra entry stands for the end of the code.
    std::vector<int32_t> offsets(static_cast<size_t>(n) + 1, -1);
    std::vector<int32_t> jumpSites, jumpTargets, jumpKinds, stopSites;
    auto e = make<Arm64Emitter>();
    e->emitPrologue(params);
    if (loops) e->emitDirectBudget(ScriptJitNative::budgetAddr());
    auto inFrame = [&](int32_t local) { return local >= 0 && local < slots; };
    auto jump = [&](int32_t site, int32_t target, int32_t kind) {
        jumpSites.push_back(site);
        jumpTargets.push_back(target);
        jumpKinds.push_back(kind);
    };
    for (int32_t i = 0; i < n;) {
        // Recorded before any countdown is emitted, so a jump that lands on a conditional backward
        // jump runs its countdown too.
        offsets[static_cast<size_t>(i)] = e->size();
        int32_t op = code[static_cast<size_t>(i)];
        int32_t f = ScriptOp::operandCount(op) > 0 ? code[static_cast<size_t>(i) + 1] : 0;
        // The target lies behind and its offset is already recorded, so only the stop is left to
        // patch.
        if (op == ScriptOp::JUMP && ScriptJitCode::backwardJump(code, i)) {
            // The countdown is the jump.
            stopSites.push_back(e->emitDirectCountdown(check, offsets[static_cast<size_t>(f)]));
            i = ScriptJitCode::next(code, i);
            continue;
        }
        // The countdown comes before the condition is popped, so the branch is counted whether
        // taken or not. The condition waits in memory on the value stack, not in a register that
        // the check could overwrite.
        if (ScriptJitCode::backwardJump(code, i)) stopSites.push_back(e->emitDirectCountdown(check));
        switch (op) {
        case ScriptOp::PUSH_INT: e->pushInt(f); break;
        case ScriptOp::PUSH_TRUE: e->pushImm(1); break;
        case ScriptOp::PUSH_FALSE: e->pushImm(0); break;
        case ScriptOp::LOAD_LOCAL:
            if (!inFrame(f)) return std::nullopt;
            e->loadLocal(f);
            break;
        case ScriptOp::STORE_LOCAL:
            if (!inFrame(f)) return std::nullopt;
            e->storeLocal(f);
            break;
        case ScriptOp::POP: e->popDiscard(); break;
        case ScriptOp::ADD_INT: e->binOp(0); break;
        case ScriptOp::SUB_INT: e->binOp(1); break;
        case ScriptOp::MUL_INT: e->binOp(2); break;
        case ScriptOp::DIV_INT: e->binOp(3); break;
        case ScriptOp::MOD_INT: e->binOp(4); break;
        case ScriptOp::NEG_INT: e->negate(); break;
        case ScriptOp::LT_INT: e->compare(Arm64Emitter::COND_LT); break;
        case ScriptOp::LE_INT: e->compare(Arm64Emitter::COND_LE); break;
        case ScriptOp::GT_INT: e->compare(Arm64Emitter::COND_GT); break;
        case ScriptOp::GE_INT: e->compare(Arm64Emitter::COND_GE); break;
        case ScriptOp::EQ_INT:
        case ScriptOp::EQ_BOOL: e->compare(Arm64Emitter::COND_EQ); break;
        case ScriptOp::NE_INT:
        case ScriptOp::NE_BOOL: e->compare(Arm64Emitter::COND_NE); break;
        case ScriptOp::NOT: e->logicalNot(); break;
        // The kind chooses the word patched in later: 0 for B, 1 for CBZ and 2 for CBNZ.
        case ScriptOp::JUMP: jump(e->emitJump(), f, 0); break;
        case ScriptOp::JUMP_IF_FALSE: jump(e->emitJumpIfFalse(), f, 1); break;
        case ScriptOp::JUMP_IF_TRUE: jump(e->emitJumpIfTrue(), f, 2); break;
        case ScriptOp::RETURN: e->emitReturn(); break;
        case ScriptOp::RETURN_VOID: e->emitReturnVoid(); break;
        default: return std::nullopt;
        }
        i = ScriptJitCode::next(code, i);
    }
    offsets[static_cast<size_t>(n)] = e->size();
    // A stopped run leaves with the check's 0 in X0; the caller raises the failure.
    int32_t stop = e->size();
    // Without a loop there are no stop sites, and the shared epilogue is left out.
    if (loops) e->emitEpilogue();
    // Stops test W0, the check's answer, while the script's own conditional jumps test X10; hence
    // the two patch methods.
    for (int32_t site : stopSites) e->patchCbW0(site, stop);
    for (size_t j = 0; j < jumpSites.size(); j++) {
        int32_t target = offsets[static_cast<size_t>(jumpTargets[j])];
        if (jumpKinds[j] == 0)
            e->patchB(jumpSites[j], target);
        else
            e->patchCb(jumpSites[j], target, jumpKinds[j] == 2);
    }
    // Read after the patches, because a branch out of reach spoils the emitter just as a full
    // buffer does.
    if (e->spoilt()) return std::nullopt;
    return std::move(e->bytes);
}

}  // namespace Vx::Script::Jit
