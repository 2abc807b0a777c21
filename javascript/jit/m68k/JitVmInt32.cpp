// The 32-bit integer translation: every value a signed 32-bit integer in a data register, local
// slot s in d(s + 2) for the whole function, the top of the bytecode stack in d0, d1 scratch.
//
// Frame once the entry has run: d2 to d7 saved at 0(sp) to 23(sp), the return address at 24(sp),
// parameter p at 28 + 4p(sp). A translated callee saves and restores d2 to d7, so calls between
// translated functions keep the caller's locals.
//
// What the 68020 cannot give the bytecode machine's answer for is refused, and the function stays
// interpreted: a division by a local (its divisor may be 0, which traps, or -1, where DIVSL.L of
// -2147483648 sets V and leaves the remainder register stale), a constant divisor of 0, a constant
// divisor of -1 in the remainder forms, a parameter slot outside d2 to d7, a constant that is not
// an integer number in 32 bits (a string, a fraction), and calls of functions that no 68020
// translation made or that return an object or a double.
#include <cmath>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitM68kLoopBudget.h"

namespace Vx::Js::Jit {

namespace {

constexpr int32_t op(JsOp o) noexcept { return static_cast<int32_t>(o); }

int32_t toInt(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

struct Reader {
    const JsCompiledFunction& f;
    size_t size() const noexcept { return f.code.size(); }
    // The operand at index i, or false when the code list ends before it.
    bool at(int32_t i, int32_t& out) const noexcept {
        if (i < 0 || static_cast<size_t>(i) >= f.code.size()) return false;
        out = f.code[static_cast<size_t>(i)];
        return true;
    }
    bool slotValid(int32_t i, int32_t limit) const noexcept {
        int32_t s;
        return at(i, s) && s >= 0 && s < limit;
    }
    bool constValid(int32_t k) const noexcept { return k >= 0 && static_cast<size_t>(k) < f.constants.size(); }
    // A constant the mode holds exactly: a number with an integer value in 32 bits (not -0). A
    // string, or a fraction, would be pushed as some other number.
    bool constIn32(int32_t i) const noexcept {
        int32_t k;
        if (!at(i, k) || !constValid(k)) return false;
        const JsValue& c = f.constants[static_cast<size_t>(k)];
        if (!c.isNumber()) return false;
        double x = c.numberValue;
        if (!(x >= -2147483648.0 && x <= 2147483647.0) || static_cast<double>(static_cast<int32_t>(x)) != x) return false;
        return !(x == 0 && std::signbit(x));
    }
    int32_t value(int32_t k) const noexcept { return toInt(f.constants[static_cast<size_t>(k)].toNumber()); }
};

}  // namespace

bool JitVm::preflight(const JsCompiledFunction& compiled) {
    Reader r{compiled};
    const int32_t L = maxInt32Locals;
    bool seenReturn = false;
    int32_t pc = 0;
    while (pc >= 0 && static_cast<size_t>(pc) < r.size()) {
        int32_t o = compiled.code[static_cast<size_t>(pc)];
        int32_t width;
        if (o == op(JsOp::LINE) || o == op(JsOp::JUMP) || o == op(JsOp::JUMP_IF_ZERO) || o == op(JsOp::JUMP_IF_NONZERO)) {
            width = 2;
        } else if (o == op(JsOp::PUSH_CONST)) {
            if (!r.constIn32(pc + 1)) return false;
            width = 2;
        } else if (o == op(JsOp::LOAD_LOCAL) || o == op(JsOp::STORE_LOCAL) || o == op(JsOp::INC_LOCAL) ||
                   o == op(JsOp::DEC_LOCAL) || o == op(JsOp::LOCAL_ADD_ASSIGN) || o == op(JsOp::LOCAL_SUB_ASSIGN) ||
                   o == op(JsOp::LOCAL_MUL_ASSIGN)) {
            if (!r.slotValid(pc + 1, L)) return false;
            width = 2;
        } else if (o == op(JsOp::LOAD_NAME)) {
            int32_t k;
            if (!r.at(pc + 1, k) || !r.constValid(k)) return false;
            width = 2;
        } else if (o == op(JsOp::CALL)) {
            int32_t n;
            if (!r.at(pc + 1, n) || n < 0 || n > 3) return false;
            width = 2;
        } else if (o == op(JsOp::JUMP_IF_NOT_LT_LOCAL) || o == op(JsOp::JUMP_IF_NOT_LE_LOCAL) ||
                   o == op(JsOp::JUMP_IF_NOT_GT_LOCAL) || o == op(JsOp::JUMP_IF_NOT_GE_LOCAL) ||
                   o == op(JsOp::JUMP_IF_MOD_ZERO_LOCAL) || o == op(JsOp::JUMP_IF_MOD_NONZERO_LOCAL)) {
            if (!r.slotValid(pc + 1, L) || !r.slotValid(pc + 2, L)) return false;
            width = 4;
        } else if (o == op(JsOp::JUMP_IF_NOT_LT_CONST) || o == op(JsOp::JUMP_IF_NOT_LE_CONST) ||
                   o == op(JsOp::JUMP_IF_NOT_GT_CONST) || o == op(JsOp::JUMP_IF_NOT_GE_CONST) ||
                   o == op(JsOp::JUMP_IF_MOD_ZERO_CONST) || o == op(JsOp::JUMP_IF_MOD_NONZERO_CONST)) {
            if (!r.slotValid(pc + 1, L) || !r.constIn32(pc + 2)) return false;
            width = 4;
        } else if (o >= op(JsOp::ADD_LOCAL_LOCAL) && o <= op(JsOp::MOD_LOCAL_LOCAL)) {
            if (!r.slotValid(pc + 1, L) || !r.slotValid(pc + 2, L)) return false;
            width = 3;
        } else if (o >= op(JsOp::ADD_LOCAL_CONST) && o <= op(JsOp::MOD_LOCAL_CONST)) {
            if (!r.slotValid(pc + 1, L) || !r.constIn32(pc + 2)) return false;
            width = 3;
        } else if (o == op(JsOp::RETURN) || o == op(JsOp::RETURN_UNDEFINED)) {
            seenReturn = true;
            width = 1;
        } else {
            return false;
        }
        pc += width;
    }
    return seenReturn;
}

int32_t JitVm::tryEmitInt32Call(JitEmitter& e, const JsCompiledFunction& compiled, JsScope* scope, int32_t pc) {
    Reader r{compiled};
    int32_t k;
    if (!r.at(pc + 1, k) || !r.constValid(k)) return -1;
    const JsValue& nameValue = compiled.constants[static_cast<size_t>(k)];
    if (!nameValue.isString() || !nameValue.stringValue) return -1;
    struct Arg {
        bool local;
        int32_t value;
    };
    std::vector<Arg> args;
    int32_t p = pc + 2;
    int32_t n = -1;
    while (static_cast<size_t>(p) < r.size()) {
        int32_t o = compiled.code[static_cast<size_t>(p)];
        int32_t x;
        if (!r.at(p + 1, x)) return -1;
        if (o == op(JsOp::LOAD_LOCAL)) {
            if (x < 0 || x >= maxLong64Locals) return -1;
            // Only d2 to d7 hold locals; a slot past them has no register to push.
            if (x >= maxInt32Locals) return -1;
            args.push_back({true, x});
        } else if (o == op(JsOp::PUSH_CONST)) {
            if (!r.constIn32(p + 1)) return -1;
            args.push_back({false, x});
        } else if (o == op(JsOp::CALL)) {
            if (x != static_cast<int32_t>(args.size())) return -1;
            n = x;
            p += 2;
            break;
        } else {
            return -1;
        }
        p += 2;
    }
    if (n < 0 || n > 3) return -1;
    const JsCompiledFunction* callee = directCallee(scope, nameValue.stringValue, n);
    // The call takes d0 (or the low word of d0:d1) as a number: an object or a double result
    // would come back as something else.
    if (!callee || callee->returnsObject || callee->returnsDouble) return -1;
    // A callee that stops by the time limit returns by its stop exit: the caller stops there too.
    const int64_t calleeStop = stopWord(*callee);
    if (calleeStop != 0) JitM68kLoopBudget::clearStop(e, calleeStop);
    for (int32_t j = n - 1; j >= 0; j--) {
        const Arg& arg = args[static_cast<size_t>(j)];
        if (arg.local) e.moveLongDtoSpDec(regForSlot(arg.value));
        else e.moveLongImmToSpDec(r.value(arg.value));
    }
    e.moveaLongImmToA(callee->nativeCode, 0);
    e.jsrIndirectA(0);
    if (n > 0) e.leaSpDispToSp(4 * n);
    if (calleeStop != 0) JitM68kLoopBudget::leaveIfStopped(e, calleeStop);
    if (callee->long64) emitDtoD(e, 1, 0);
    return p;
}

bool JitVm::tryCompileInt32(JsCompiledFunction& compiled, JsScope* scope) {
    if (compiled.paramCount < 0 || compiled.paramCount > 6) return false;
    if (compiled.localCount > maxInt32Locals) return false;
    if (compiled.code.size() > static_cast<size_t>(maxCodeInts)) return false;
    if (!preflight(compiled)) return false;
    // Each parameter lands in the register of its slot: a slot outside d2 to d7 would encode
    // as another register.
    if (compiled.paramSlots.size() < static_cast<size_t>(compiled.paramCount)) return false;
    for (int32_t p = 0; p < compiled.paramCount; p++) {
        int32_t s = compiled.paramSlots[static_cast<size_t>(p)];
        if (s < 0 || s >= maxInt32Locals) return false;
    }

    Reader r{compiled};
    const auto& code = compiled.code;
    JitM68kLoopBudget budget(compiled);
    Ref<JitEmitter> emitter = JitEmitter::create(static_cast<int64_t>(code.size()) * 8 + 32 + budget.extraBytes());
    JitEmitter& e = *emitter;
    if (e.codeBase == 0) return false;
    if (!budget.takeWord(e, 8)) {
        e.free();
        return false;
    }
    std::vector<int32_t> labelPcs, pendingTargets;
    std::vector<int64_t> labelOffsets, pendingPositions;
    auto refuse = [&]() {
        e.free();
        return false;
    };
    auto branch = [&](void (JitEmitter::*form)(int32_t), int32_t target) {
        int64_t at = e.mark();
        (e.*form)(0);
        if (budget.widenBackJump(e, at, target, findNativeAddr(labelPcs, labelOffsets, target))) return;
        recordPendingBranch(pendingTargets, pendingPositions, target, at);
    };

    e.movemSaveD2D7();
    for (int32_t p = 0; p < compiled.paramCount; p++) {
        e.moveLongSpDispToD(regForSlot(compiled.paramSlots[static_cast<size_t>(p)]), 28 + 4 * p);
    }

    int32_t pc = 0;
    while (static_cast<size_t>(pc) < code.size()) {
        labelPcs.push_back(pc);
        labelOffsets.push_back(e.mark());
        if (budget.isHead(pc)) budget.countdown(e);
        const int32_t o = code[static_cast<size_t>(pc)];
        // Operands past the end were refused by the preflight; the reads here stay inside.
        auto operand = [&](int32_t i) { return code.at(static_cast<size_t>(pc + i)); };
        auto constant = [&](int32_t i) { return r.value(operand(i)); };
        if (o == op(JsOp::LINE)) {
            pc += 2;
        } else if (o == op(JsOp::PUSH_CONST)) {
            emitMoveImmToD(e, 0, constant(1));
            pc += 2;
        } else if (o == op(JsOp::LOAD_LOCAL)) {
            emitDtoD(e, regForSlot(operand(1)), 0);
            pc += 2;
        } else if (o == op(JsOp::STORE_LOCAL)) {
            emitDtoD(e, 0, regForSlot(operand(1)));
            pc += 2;
        } else if (o == op(JsOp::INC_LOCAL)) {
            e.addqLong(1, regForSlot(operand(1)));
            pc += 2;
        } else if (o == op(JsOp::DEC_LOCAL)) {
            emitSubqOne(e, regForSlot(operand(1)));
            pc += 2;
        } else if (o == op(JsOp::LOCAL_ADD_ASSIGN)) {
            e.addLongDD(0, regForSlot(operand(1)));
            pc += 2;
        } else if (o == op(JsOp::LOCAL_SUB_ASSIGN)) {
            e.subLongDD(0, regForSlot(operand(1)));
            pc += 2;
        } else if (o == op(JsOp::LOCAL_MUL_ASSIGN)) {
            e.mulsLongDD(0, regForSlot(operand(1)));
            pc += 2;
        } else if (o == op(JsOp::ADD_LOCAL_LOCAL) || o == op(JsOp::SUB_LOCAL_LOCAL) || o == op(JsOp::MUL_LOCAL_LOCAL)) {
            emitDtoD(e, regForSlot(operand(1)), 0);
            int32_t b = regForSlot(operand(2));
            if (o == op(JsOp::ADD_LOCAL_LOCAL)) e.addLongDD(b, 0);
            else if (o == op(JsOp::SUB_LOCAL_LOCAL)) e.subLongDD(b, 0);
            else e.mulsLongDD(b, 0);
            pc += 3;
        } else if (o == op(JsOp::DIV_LOCAL_LOCAL) || o == op(JsOp::MOD_LOCAL_LOCAL) ||
                   o == op(JsOp::JUMP_IF_MOD_ZERO_LOCAL) || o == op(JsOp::JUMP_IF_MOD_NONZERO_LOCAL)) {
            return refuse();
        } else if (o == op(JsOp::ADD_LOCAL_CONST) || o == op(JsOp::SUB_LOCAL_CONST) || o == op(JsOp::MUL_LOCAL_CONST)) {
            emitDtoD(e, regForSlot(operand(1)), 0);
            int32_t v = constant(2);
            if (o == op(JsOp::ADD_LOCAL_CONST)) e.addiLongImm(v, 0);
            else if (o == op(JsOp::SUB_LOCAL_CONST)) e.subiLongImm(v, 0);
            else e.mulsLongImmToD(v, 0);
            pc += 3;
        } else if (o == op(JsOp::DIV_LOCAL_CONST) || o == op(JsOp::MOD_LOCAL_CONST)) {
            int32_t v = constant(2);
            bool remainder = o == op(JsOp::MOD_LOCAL_CONST);
            if (v == 0 || (remainder && v == -1)) return refuse();
            emitDtoD(e, regForSlot(operand(1)), 1);
            e.divslLongImm(v, 1, 0);
            if (!remainder) emitDtoD(e, 1, 0);
            pc += 3;
        } else if (o == op(JsOp::JUMP)) {
            branch(&JitEmitter::braShort, operand(1));
            pc += 2;
        } else if (o == op(JsOp::JUMP_IF_NOT_LT_LOCAL) || o == op(JsOp::JUMP_IF_NOT_LE_LOCAL) ||
                   o == op(JsOp::JUMP_IF_NOT_GT_LOCAL) || o == op(JsOp::JUMP_IF_NOT_GE_LOCAL) ||
                   o == op(JsOp::JUMP_IF_NOT_LT_CONST) || o == op(JsOp::JUMP_IF_NOT_LE_CONST) ||
                   o == op(JsOp::JUMP_IF_NOT_GT_CONST) || o == op(JsOp::JUMP_IF_NOT_GE_CONST)) {
            int32_t a = regForSlot(operand(1));
            bool withConst = (o - op(JsOp::JUMP_IF_NOT_LT_LOCAL)) % 2 == 1;
            if (withConst) e.cmpiLongImm(constant(2), a);
            else e.cmpLongDD(regForSlot(operand(2)), a);
            int32_t which = (o - op(JsOp::JUMP_IF_NOT_LT_LOCAL)) / 2;
            static void (JitEmitter::*const forms[4])(int32_t) = {&JitEmitter::bgeShort, &JitEmitter::bgtShort,
                                                                   &JitEmitter::bleShort, &JitEmitter::bltShort};
            branch(forms[which], operand(3));
            pc += 4;
        } else if (o == op(JsOp::JUMP_IF_ZERO) || o == op(JsOp::JUMP_IF_NONZERO)) {
            e.tstLong(0);
            branch(o == op(JsOp::JUMP_IF_ZERO) ? &JitEmitter::beqShort : &JitEmitter::bneShort, operand(1));
            pc += 2;
        } else if (o == op(JsOp::JUMP_IF_MOD_ZERO_CONST) || o == op(JsOp::JUMP_IF_MOD_NONZERO_CONST)) {
            int32_t v = constant(2);
            if (v == 0 || v == -1) return refuse();
            emitDtoD(e, regForSlot(operand(1)), 1);
            e.divslLongImm(v, 1, 0);
            e.tstLong(0);
            branch(o == op(JsOp::JUMP_IF_MOD_ZERO_CONST) ? &JitEmitter::beqShort : &JitEmitter::bneShort, operand(3));
            pc += 4;
        } else if (o == op(JsOp::RETURN)) {
            e.movemRestoreD2D7();
            e.rts();
            pc += 1;
        } else if (o == op(JsOp::RETURN_UNDEFINED)) {
            e.moveqZero(0);
            e.movemRestoreD2D7();
            e.rts();
            pc += 1;
        } else if (o == op(JsOp::LOAD_NAME)) {
            int32_t next = tryEmitInt32Call(e, compiled, scope, pc);
            if (next < 0) return refuse();
            pc = next;
        } else {
            return refuse();
        }
    }

    for (size_t k = 0; k < pendingTargets.size(); k++) {
        int64_t target = findNativeAddr(labelPcs, labelOffsets, pendingTargets[k]);
        if (target < 0) return refuse();
        if (!e.patchBranchByte(pendingPositions[k], target)) return refuse();
    }
    // A loop the time limit stops, or a callee that stopped, leaves by the exit of a return (its
    // value is not used) once the stop word is marked.
    const int64_t stopExit = e.mark();
    if (budget.canStop(e)) {
        if (!budget.markStopped(e)) return refuse();
        e.movemRestoreD2D7();
        e.rts();
    }
    if (!budget.emitChecks(e, stopExit) || e.spoilt()) return refuse();

    e.finalize();
    if (JitNative::isExecutable()) {
        compiled.nativeCode = e.codeBase;
        compiled.nativeSize = e.capacity;
        // The compiled function owns the buffer from now on, and its data area (the loops'
        // budget word) lives as long as the code.
        compiled.nativeData = e.dataBase;
        compiled.nativeDataSize = e.dataCapacity;
        e.codeBase = 0;
        e.dataBase = 0;
        noteNativeCode(compiled, JitMode::INT32, budget.stopWord());
        compiledFunctions.push_back(Ref<JsCompiledFunction>(&compiled));
        return true;
    }
    e.free();
    compiled.nativeCode = 0;
    compiled.nativeSize = 0;
    return true;
}

void JitVm::recordPendingBranch(std::vector<int32_t>& targets, std::vector<int64_t>& positions, int32_t target,
                                int64_t position) {
    targets.push_back(target);
    positions.push_back(position);
}

int64_t JitVm::findNativeAddr(const std::vector<int32_t>& labelPcs, const std::vector<int64_t>& labelOffsets, int32_t pc) {
    for (size_t i = 0; i < labelPcs.size() && i < labelOffsets.size(); i++) {
        if (labelPcs[i] == pc) return labelOffsets[i];
    }
    return -1;
}

void JitVm::emitDtoD(JitEmitter& e, int32_t src, int32_t dst) {
    if (src == dst) return;
    e.noteAsm("move.l d" + std::to_string(src) + ", d" + std::to_string(dst));
    e.emitWordPublic(0x2000 + (dst & 7) * 512 + (src & 7));
}

void JitVm::emitSubqOne(JitEmitter& e, int32_t reg) {
    e.noteAsm("subq.l #1, d" + std::to_string(reg));
    e.emitWordPublic(0x5380 + (reg & 7));
}

void JitVm::emitMoveImmToD(JitEmitter& e, int32_t reg, int32_t value) {
    if (value >= -128 && value <= 127) {
        e.noteAsm("moveq #" + std::to_string(value) + ", d" + std::to_string(reg));
        e.emitWordPublic(0x7000 + (reg & 7) * 512 + (value & 0xFF));
        return;
    }
    e.noteAsm("move.l #" + std::to_string(value) + ", d" + std::to_string(reg));
    e.emitWordPublic(0x203C + (reg & 7) * 512);
    e.emitWordPublic(static_cast<int32_t>(static_cast<uint32_t>(value) >> 16));
    e.emitWordPublic(value & 0xFFFF);
}

}  // namespace Vx::Js::Jit
