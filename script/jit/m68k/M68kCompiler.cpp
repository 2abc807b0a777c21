/*
 * Compiles a method on Int-family values directly to m68k code, or gives nullopt when a type, an
 * instruction, the frame or a missing branch check rules it out. After the checks a single pass
 * maps each instruction to a call on an M68kEmitter and records where its code starts. Branches
 * with open targets are collected on the way and patched afterwards, loop stops to one shared
 * return and jumps to the recorded offsets. The bytes are handed out only if the emitter is not
 * spoilt at the end.
 */
#include "script/jit/m68k/M68kCompiler.h"

#include "script/jit/ScriptJitCode.h"
#include "script/jit/ScriptJitNative.h"
#include "script/jit/m68k/M68kEmitter.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script::Jit {

// Void counts as eligible only when allowVoid is set, as it is for the return type; a void
// parameter refuses the method.
bool M68kCompiler::eligibleType(const ScriptType& type, bool allowVoid) {
    if (allowVoid && type.isVoid()) return true;
    return type.isIntFamily();
}

std::optional<std::vector<uint8_t>> M68kCompiler::compile(const ScriptMethodInfo& method) {
    // Four parameters at most; a longer list is refused before anything is emitted.
    if (method.paramTypes.size() >= 5) return std::nullopt;
    if (!method.returnType || !eligibleType(*method.returnType, true)) return std::nullopt;
    for (const auto& type : method.paramTypes)
        if (!type || !eligibleType(*type, false)) return std::nullopt;
    const std::vector<int32_t>& code = method.code;
    // Every path must end in a return and keep the value stack consistent.
    if (!ScriptJitCode::maxStackDepth(code)) return std::nullopt;
    auto params = static_cast<int32_t>(method.paramTypes.size());
    // Covers whichever is larger, so a localCount below the parameter count still leaves each
    // parameter a slot: 3 parameters and a localCount of 1 make 3 slots.
    int32_t slots = std::max(params, method.localCount);
    if (!M68kEmitter::frameFits(slots)) return std::nullopt;
    // A loop counts its backward branches down; code that cannot check them is not made.
    bool loops = ScriptJitCode::anyBackwardJump(code);
    auto budget = static_cast<int32_t>(ScriptJitNative::budgetAddr());
    auto check = static_cast<int32_t>(ScriptJitNative::checkBranchesAddr());
    // Only loops need the check, so straight-line code is still compiled when its address is 0.
    if (loops && check == 0) return std::nullopt;
    auto n = static_cast<int32_t>(code.size());
    // Maps a place in the code list to a byte offset in the output. Operand places keep -1, and
    // the entry at n marks the end of the code.
    std::vector<int32_t> offsets(static_cast<size_t>(n) + 1, -1);
    // jumpSites and jumpTargets run in step: entry j of one belongs to entry j of the other.
    // Targets are places in the code list, not byte offsets.
    std::vector<int32_t> jumpSites, jumpTargets, stopSites;
    auto e = make<M68kEmitter>();
    e->emitPrologue(params, method.localCount);
    auto inFrame = [&](int32_t local) { return local >= 0 && local < slots; };
    for (int32_t i = 0; i < n;) {
        // Set before the instruction emits anything, so a jump to a conditional backward jump also
        // passes through its countdown.
        offsets[static_cast<size_t>(i)] = e->size();
        int32_t op = code[static_cast<size_t>(i)];
        // Instructions without operands get 0, which their cases do not read.
        int32_t f = ScriptOp::operandCount(op) > 0 ? code[static_cast<size_t>(i) + 1] : 0;
        // The target was passed earlier in this loop, so its offset is known and goes straight
        // into the countdown; only the stop site waits for a patch.
        if (op == ScriptOp::JUMP && ScriptJitCode::backwardJump(code, i)) {
            // The countdown is the jump.
            stopSites.push_back(
                e->emitCountdown(budget, check, M68kEmitter::CheckContext::None, offsets[static_cast<size_t>(f)]));
            i = ScriptJitCode::next(code, i);
            continue;
        }
        // A conditional backward jump is counted first and then falls to its case below, so a
        // branch not taken uses up budget as well.
        if (ScriptJitCode::backwardJump(code, i))
            stopSites.push_back(e->emitCountdown(budget, check, M68kEmitter::CheckContext::None));
        switch (op) {
        case ScriptOp::PUSH_INT: e->pushInt(f); break;
        case ScriptOp::PUSH_TRUE: e->pushImm(1); break;
        case ScriptOp::PUSH_FALSE: e->pushImm(0); break;
        case ScriptOp::LOAD_LOCAL:
            // A local outside the frame refuses the whole method; what was emitted so far is
            // dropped with the emitter.
            if (!inFrame(f)) return std::nullopt;
            e->loadLocal(f);
            break;
        case ScriptOp::STORE_LOCAL:
            if (!inFrame(f)) return std::nullopt;
            e->storeLocal(f);
            break;
        case ScriptOp::POP: e->popDiscard(); break;
        // The numbers select the operation in binOp: 0 add, 1 subtract, 2 multiply, 3 divide, 4
        // remainder.
        case ScriptOp::ADD_INT: e->binOp(0); break;
        case ScriptOp::SUB_INT: e->binOp(1); break;
        case ScriptOp::MUL_INT: e->binOp(2); break;
        case ScriptOp::DIV_INT: e->binOp(3); break;
        case ScriptOp::MOD_INT: e->binOp(4); break;
        case ScriptOp::NEG_INT: e->negate(); break;
        case ScriptOp::LT_INT: e->compare(M68kEmitter::COND_LT); break;
        case ScriptOp::LE_INT: e->compare(M68kEmitter::COND_LE); break;
        case ScriptOp::GT_INT: e->compare(M68kEmitter::COND_GT); break;
        case ScriptOp::GE_INT: e->compare(M68kEmitter::COND_GE); break;
        case ScriptOp::EQ_INT:
        // Booleans are pushed as 1 and 0, so they share the integer comparison.
        case ScriptOp::EQ_BOOL: e->compare(M68kEmitter::COND_EQ); break;
        case ScriptOp::NE_INT:
        case ScriptOp::NE_BOOL: e->compare(M68kEmitter::COND_NE); break;
        case ScriptOp::NOT: e->logicalNot(); break;
        // Reached by forward jumps only, as the countdown above has taken the backward ones; the
        // target has no offset yet.
        case ScriptOp::JUMP:
            jumpSites.push_back(e->emitJump());
            jumpTargets.push_back(f);
            break;
        case ScriptOp::JUMP_IF_FALSE:
            jumpSites.push_back(e->emitJumpIfFalse());
            jumpTargets.push_back(f);
            break;
        case ScriptOp::JUMP_IF_TRUE:
            jumpSites.push_back(e->emitJumpIfTrue());
            jumpTargets.push_back(f);
            break;
        case ScriptOp::RETURN: e->emitReturn(); break;
        case ScriptOp::RETURN_VOID: e->emitReturnVoid(); break;
        default: return std::nullopt;
        }
        i = ScriptJitCode::next(code, i);
    }
    offsets[static_cast<size_t>(n)] = e->size();
    // A stopped run leaves with 0 in D0 and D1; the caller raises the failure.
    int32_t stop = e->size();
    // Emitted once for all stops, and only for a method with loops, since stopSites is empty
    // otherwise.
    if (loops) e->emitReturnVoid();
    for (int32_t site : stopSites) e->patchBranch(site, stop);
    // Runs after the pass, when forward targets have their offsets. One patch method serves
    // conditional and unconditional jumps, so no list of kinds is kept.
    for (size_t j = 0; j < jumpSites.size(); j++)
        e->patchBranch(jumpSites[j], offsets[static_cast<size_t>(jumpTargets[j])]);
    // Asked once, after all emitting and patching, so that neither has to be checked step by step.
    if (e->spoilt()) return std::nullopt;
    return std::move(e->bytes);
}

}  // namespace Vx::Script::Jit
