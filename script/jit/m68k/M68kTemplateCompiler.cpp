/*
 * Translates a script method into 68020 code in one pass, tracking how many Int values are pending
 * on the machine stack and whether a `this` beneath them is still unpushed. Fast paths consume
 * that state; the generic path first moves it to the context, then calls a runtime shim. A
 * backward JUMP is bound at once, while other jumps and ways out are recorded as sites and patched
 * when the offsets and the exit are known. Pending values are moved to the context before each
 * jump target, so the ways into it agree on where the values lie.
 */
#include "script/jit/m68k/M68kTemplateCompiler.h"

#include <algorithm>

#include "script/jit/ScriptJitCode.h"
#include "script/jit/ScriptJitNative.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script::Jit {

namespace {

// The back end keeps 32 bits of every address.
int32_t low32(int64_t address) { return static_cast<int32_t>(static_cast<uint32_t>(address)); }

// Instructions whose result is always an INT value, never null.
bool makesInt(int32_t op) {
    // DIV_INT and MOD_INT count although the executor runs them: their result lies on the context,
    // and a following STORE_LOCAL fetches it with the popint shim.
    switch (op) {
    case ScriptOp::PUSH_INT:
    case ScriptOp::ADD_INT:
    case ScriptOp::SUB_INT:
    case ScriptOp::MUL_INT:
    case ScriptOp::DIV_INT:
    case ScriptOp::MOD_INT:
    case ScriptOp::NEG_INT: return true;
    default: return false;
    }
}

// Arguments go on the machine stack last one first, so the context pushed here becomes the first
// parameter. The caller has already pushed argumentBytes of others, which are dropped here
// together with the context's 4 bytes. The cleanup is a LEA, which leaves the result in D0 intact.
void callShim(M68kEmitter& e, int32_t address, int32_t argumentBytes) {
    e.emitPushCtx();
    e.emitJsrAbs(address);
    e.emitCleanStack(argumentBytes + 4);
}

// At this many pending values they go to the context: the flush's displacements stay small.
constexpr int32_t maxPending = 1024;

}  // namespace

// The result goes straight into the condition field of Scc; -1 marks an op that is no Int compare,
// so callers test for >= 0.
int32_t M68kTemplateCompiler::intCond(int32_t op) noexcept {
    switch (op) {
    case ScriptOp::LT_INT: return M68kEmitter::COND_LT;
    case ScriptOp::LE_INT: return M68kEmitter::COND_LE;
    case ScriptOp::GT_INT: return M68kEmitter::COND_GT;
    case ScriptOp::GE_INT: return M68kEmitter::COND_GE;
    case ScriptOp::EQ_INT: return M68kEmitter::COND_EQ;
    case ScriptOp::NE_INT: return M68kEmitter::COND_NE;
    default: return -1;
    }
}

// Has the executor run the LOAD_THIS that was put off. The five pushed words (three zero operands,
// the op, the context) make up the 20 bytes dropped afterwards, and a nonzero result leaves
// through the site added to exitSites.
void M68kTemplateCompiler::materializeThis(M68kEmitter& e, int32_t execOpAddress, std::vector<int32_t>& exitSites) {
    e.emitPushImm32(0);
    e.emitPushImm32(0);
    e.emitPushImm32(0);
    e.emitPushImm32(ScriptOp::LOAD_THIS);
    e.emitPushCtx();
    e.emitJsrAbs(execOpAddress);
    e.emitCleanStack(20);
    e.emitTstD0();
    exitSites.push_back(e.emitBne());
}

// Moves the values to the context oldest first, which keeps their order on the script's stack. The
// shim call restores A7 each time, so the offsets simply fall: with count 3 they are 8, 4 and 0.
// The originals stay in place until the final cleanup of 12 bytes.
void M68kTemplateCompiler::flush(M68kEmitter& e, int32_t count, int32_t pushIntAddress) {
    for (int32_t j = 0; j < count; j++) {
        e.pushFromSp(4 * (count - 1 - j));
        callShim(e, pushIntAddress, 4);
    }
    e.emitCleanStack(4 * count);
}

// Starts from the Int-flagged locals past the parameters and strikes out those with a store that
// is not directly fed by an Int. The survivors are numbered densely from 0: if locals 2 and 4 of
// five remain, the result is -1, -1, 0, -1, 1. compile calls this only after wellFormed has
// accepted the code, because operands are read here without a bounds check.
std::vector<int32_t> M68kTemplateCompiler::nativeSlots(const ScriptMethodInfo& method, bool intPaths) {
    const std::vector<int32_t>& code = method.code;
    auto locals = static_cast<int32_t>(method.localIntFlags.size());
    std::vector<uint8_t> eligible(static_cast<size_t>(locals), 0);
    for (int32_t k = 0; k < locals; k++)
        eligible[static_cast<size_t>(k)] =
            intPaths && method.localIntFlags[static_cast<size_t>(k)] == 1 && k >= static_cast<int32_t>(method.paramTypes.size());
    std::vector<uint8_t> marks = ScriptJitCode::jumpTargets(code);
    int32_t previous = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(code.size()); i = ScriptJitCode::next(code, i)) {
        int32_t op = code[static_cast<size_t>(i)];
        if (op == ScriptOp::STORE_LOCAL) {
            int32_t k = code[static_cast<size_t>(i) + 1];
            // The preceding instruction vouches for the stored value only when control cannot
            // reach the store from elsewhere; at a jump target another path may bring a different
            // value.
            bool fed = previous >= 0 && !marks[static_cast<size_t>(i)] && makesInt(code[static_cast<size_t>(previous)]);
            if (k >= 0 && k < locals && !fed) eligible[static_cast<size_t>(k)] = 0;
        }
        previous = i;
    }
    std::vector<int32_t> slots(static_cast<size_t>(locals), -1);
    int32_t next = 0;
    for (int32_t k = 0; k < locals; k++)
        if (eligible[static_cast<size_t>(k)]) slots[static_cast<size_t>(k)] = next++;
    return slots;
}

std::optional<std::vector<uint8_t>> M68kTemplateCompiler::compile(const ScriptMethodInfo& method) {
    int32_t execop = low32(ScriptJitNative::execOpAddr());
    int32_t popbool = low32(ScriptJitNative::popBoolAddr());
    int32_t storeret = low32(ScriptJitNative::storeRetAddr());
    // These three shims carry the generic path, so without them nothing can be compiled. A zero
    // among the later addresses only switches off the fast paths that depend on it.
    if (execop == 0 || popbool == 0 || storeret == 0) return std::nullopt;
    int32_t pushint = low32(ScriptJitNative::pushIntAddr());
    int32_t loadlocal = low32(ScriptJitNative::loadLocalIntAddr());
    int32_t popint = low32(ScriptJitNative::popIntAddr());
    int32_t getfield = low32(ScriptJitNative::getFieldIntAddr());
    int32_t setfield = low32(ScriptJitNative::setFieldIntAddr());
    int32_t thisfield = low32(ScriptJitNative::thisFieldIntAddr());
    int32_t setthisfield = low32(ScriptJitNative::setThisFieldIntAddr());
    bool intPaths = pushint != 0 && loadlocal != 0 && popint != 0;
    bool fieldPaths = intPaths && getfield != 0 && setfield != 0;
    bool thisPaths = fieldPaths && thisfield != 0 && setthisfield != 0 && !method.isStatic;

    const std::vector<int32_t>& code = method.code;
    if (!ScriptJitCode::wellFormed(code)) return std::nullopt;
    auto n = static_cast<int32_t>(code.size());
    std::vector<int32_t> slot = nativeSlots(method, intPaths);
    auto slotCount = static_cast<int32_t>(std::count_if(slot.begin(), slot.end(), [](int32_t s) { return s >= 0; }));
    // The extra slot stands for the saved A2, which lies directly below the native slots and must
    // also be within reach of a 16-bit displacement.
    if (!M68kEmitter::frameFits(slotCount + 1)) return std::nullopt;
    auto nativeSlot = [&](int32_t local) -> int32_t {
        return local >= 0 && local < static_cast<int32_t>(slot.size()) ? slot[static_cast<size_t>(local)] : -1;
    };
    // Without a flag table, or with a field index outside it, the field counts as not Int and its
    // store stays with the executor.
    auto intField = [&](int32_t field) {
        return method.fieldIntFlags && field >= 0 && field < static_cast<int32_t>(method.fieldIntFlags->size()) &&
               (*method.fieldIntFlags)[static_cast<size_t>(field)] == 1;
    };
    std::vector<uint8_t> marks = ScriptJitCode::jumpTargets(code);
    // Maps positions in the method's code to byte offsets, with one more entry for a jump to the
    // very end. Operand positions, and a jump merged into its compare, keep -1.
    std::vector<int32_t> offsets(static_cast<size_t>(n) + 1, -1);
    std::vector<int32_t> jumpSites, jumpTargets, exitSites, unwindSites;

    // A method with a loop counts its backward branches; one that cannot check them stays with
    // the interpreter, which meets the limits.
    int32_t budget = low32(ScriptJitNative::budgetAddr());
    int32_t check = low32(ScriptJitNative::checkBranchesAddr());
    if (check == 0 && ScriptJitCode::anyBackwardJump(code)) return std::nullopt;

    auto e = make<M68kEmitter>();
    e->emitTemplatePrologue(4 * slotCount);
    // Each native slot starts with the value the context holds for that local. From here on the
    // slot is the valid copy, since stores to it do not update the context.
    for (int32_t k = 0; k < static_cast<int32_t>(slot.size()); k++) {
        if (slot[static_cast<size_t>(k)] < 0) continue;
        e->emitPushImm32(k);
        callShim(*e, loadlocal, 4);
        e->storeD0Local(slot[static_cast<size_t>(k)]);
    }

    int32_t pending = 0;
    bool pendingThis = false;
    // `this` goes to the context before the pending values because it lies below them: LOAD_THIS
    // empties both before it sets pendingThis.
    auto emptyBoth = [&] {
        // A failing `this` leaves the pending values on the machine stack; its exit drops
        // them before the epilogue takes A2 back.
        if (pendingThis) materializeThis(*e, execop, pending > 0 ? unwindSites : exitSites);
        if (pending > 0) flush(*e, pending, pushint);
        pending = 0;
        pendingThis = false;
    };
    auto operand = [&](int32_t at) { return at < n ? code[static_cast<size_t>(at)] : 0; };

    int32_t i = 0;
    while (i < n) {
        // This comes before the offset is recorded, so only code falling through runs the flush; a
        // jump lands behind it, having emptied its own pending values.
        if (marks[static_cast<size_t>(i)]) emptyBoth();
        offsets[static_cast<size_t>(i)] = e->size();
        int32_t op = code[static_cast<size_t>(i)];
        int32_t f = operand(i + 1);
        // At the limit the pending values go to the context first: the fast paths below must
        // still serve every access to a local with a native slot, which the context's copy
        // does not follow.
        if (intPaths && pending >= maxPending) emptyBoth();
        if (intPaths) {
            // The push is put off in the hope that a STORE_FIELD uses `this` up without an
            // executor call.
            if (thisPaths && op == ScriptOp::LOAD_THIS) {
                emptyBoth();
                pendingThis = true;
                i += 1;
                continue;
            }
            if (op == ScriptOp::PUSH_INT) {
                e->pushInt(f);
                pending++;
                i += 2;
                continue;
            }
            if (op == ScriptOp::LOAD_LOCAL && nativeSlot(f) >= 0) {
                e->loadLocal(nativeSlot(f));
                pending++;
                i += 2;
                continue;
            }
            if (op == ScriptOp::STORE_LOCAL && nativeSlot(f) >= 0 && pending >= 1) {
                e->storeLocal(nativeSlot(f));
                pending--;
                i += 2;
                continue;
            }
            // Nothing is pending, so the Int lies on the context, for instance after a DIV_INT run
            // by the executor or a flush at the limit.
            if (op == ScriptOp::STORE_LOCAL && nativeSlot(f) >= 0 && !pendingThis) {
                callShim(*e, popint, 0);
                e->storeD0Local(nativeSlot(f));
                i += 2;
                continue;
            }
            // With fewer than two pending values an operand is still on the context, and the
            // generic path must do the work.
            if (pending >= 2 && (op == ScriptOp::ADD_INT || op == ScriptOp::SUB_INT || op == ScriptOp::MUL_INT)) {
                e->binOp(op == ScriptOp::ADD_INT ? 0 : op == ScriptOp::SUB_INT ? 1 : 2);
                pending--;
                i += 1;
                continue;
            }
            if (pending >= 1 && op == ScriptOp::NEG_INT) {
                e->negate();
                i += 1;
                continue;
            }
            // The pending value already lies where the shim expects its third argument, so only
            // the field and the context are pushed. The 12 bytes dropped include that value.
            if (thisPaths && pendingThis && op == ScriptOp::STORE_FIELD && pending == 1 && intField(f)) {
                e->emitPushImm32(f);
                e->emitPushCtx();
                e->emitJsrAbs(setthisfield);
                e->emitCleanStack(12);
                pending = 0;
                pendingThis = false;
                i += 2;
                continue;
            }
            // Exactly two values must be pending, so that the machine stack is empty whichever way
            // the branch goes. The jump is consumed with the compare and has no offset of its own,
            // hence the test that nothing jumps to it. With LT_INT at 10 and JUMP_IF_FALSE at 11,
            // the target is read from 12 and translation resumes at 13.
            if (!pendingThis && pending == 2 && intCond(op) >= 0 && i + 1 < n && !marks[static_cast<size_t>(i) + 1] &&
                (code[static_cast<size_t>(i) + 1] == ScriptOp::JUMP_IF_FALSE ||
                 code[static_cast<size_t>(i) + 1] == ScriptOp::JUMP_IF_TRUE)) {
                // A stop at the countdown leaves the two compared values on the machine stack.
                if (ScriptJitCode::backwardJump(code, i + 1))
                    unwindSites.push_back(e->emitCountdown(budget, check, M68kEmitter::CheckContext::InA2));
                e->compare(intCond(op));
                int32_t site = code[static_cast<size_t>(i) + 1] == ScriptOp::JUMP_IF_FALSE ? e->emitJumpIfFalse()
                                                                                          : e->emitJumpIfTrue();
                jumpSites.push_back(site);
                jumpTargets.push_back(operand(i + 2));
                pending = 0;
                i += 3;
                continue;
            }
        }
        // The generic path.
        emptyBoth();
        // The target lies behind, so its offset is already known and needs no later patch.
        if (op == ScriptOp::JUMP && ScriptJitCode::backwardJump(code, i)) {
            // The countdown is the jump.
            exitSites.push_back(
                e->emitCountdown(budget, check, M68kEmitter::CheckContext::InA2, offsets[static_cast<size_t>(f)]));
            i += 2;
            continue;
        }
        if (ScriptJitCode::backwardJump(code, i))
            exitSites.push_back(e->emitCountdown(budget, check, M68kEmitter::CheckContext::InA2));
        switch (op) {
        case ScriptOp::JUMP:
            jumpSites.push_back(e->emitBra());
            jumpTargets.push_back(f);
            i += 2;
            break;
        case ScriptOp::JUMP_IF_FALSE:
        case ScriptOp::JUMP_IF_TRUE:
            callShim(*e, popbool, 0);
            e->emitTstD0();
            jumpSites.push_back(op == ScriptOp::JUMP_IF_FALSE ? e->emitBeq() : e->emitBne());
            jumpTargets.push_back(f);
            i += 2;
            break;
        case ScriptOp::RETURN:
            callShim(*e, storeret, 0);
            exitSites.push_back(e->emitBra());
            i += 1;
            break;
        case ScriptOp::RETURN_VOID:
            exitSites.push_back(e->emitBra());
            i += 1;
            break;
        default: {
            // The executor takes three operands, so unused ones are passed as 0. They are pushed
            // in reverse, and a nonzero result leaves the method.
            int32_t k = std::min(ScriptOp::operandCount(op), 3);
            e->emitPushImm32(k >= 3 ? operand(i + 3) : 0);
            e->emitPushImm32(k >= 2 ? operand(i + 2) : 0);
            e->emitPushImm32(k >= 1 ? operand(i + 1) : 0);
            e->emitPushImm32(op);
            e->emitPushCtx();
            e->emitJsrAbs(execop);
            e->emitCleanStack(20);
            e->emitTstD0();
            exitSites.push_back(e->emitBne());
            i += 1 + k;
        }
        }
    }
    // Code that runs off the end falls into the epilogue, which needs A7 back at the saved A2.
    emptyBoth();
    offsets[static_cast<size_t>(n)] = e->size();
    int32_t exit = e->size();
    e->emitTemplateEpilogue();
    int32_t unwind = e->size();
    // Points A7 at the saved A2, whatever was pending: with three slots at -4, -8 and -12 it lies
    // at -16(A5). The branch back to the epilogue joins exitSites before those are patched.
    if (!unwindSites.empty()) {
        e->emitStackFromFrame(-(4 * slotCount + 4));
        exitSites.push_back(e->emitBra());
    }
    for (size_t j = 0; j < jumpSites.size(); j++)
        e->patchBranch(jumpSites[j], offsets[static_cast<size_t>(jumpTargets[j])]);
    for (int32_t site : exitSites) e->patchBranch(site, exit);
    for (int32_t site : unwindSites) e->patchBranch(site, unwind);
    // Once the buffer has overflowed, words are missing from the code, so it is discarded as a
    // whole.
    if (e->spoilt()) return std::nullopt;
    return std::move(e->bytes);
}

}  // namespace Vx::Script::Jit
