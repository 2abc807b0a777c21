// The PowerPC driver and its translation pass: limits, slot kinds and places, the preflight,
// then the prologue, the parameters into their slots, one walk over the code with the value on
// top of the bytecode stack in r3:r4, the exits, and the forward branches patched at the end.
//
// The pass holds at most one value, so an instruction that needs two is translated only inside
// a fused form that loads its operands from slots or constants: the string, object literal,
// Math and direct-call folds (JitVmPpc32Strings, -Objects, -Math, -Calls) and the forms that
// begin with a local load (JitPpc32Fused: arithmetic, arrays, property stores and member calls)
// take the runs they know, and every other place that would hand over to a fused form refuses.
// A reference in TOS is only ever a string on its way into an owned string slot: a reference
// read as a number, returned, tested, counted on or stored into a slot that does not expect it
// is refused, and so are stores of numbers into slots that hold references.
#include "javascript/jit/ppc/JitVmPpc32.h"

#include <algorithm>

#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitPpc32Code.h"
#include "javascript/jit/ppc/JitPpc32LoopBudget.h"
#include "javascript/jit/ppc/JitVmPpc32Fused.h"

namespace Vx::Js::Jit {

namespace {

using C = JitPpc32Code;

struct Helpers {
    int64_t arcDec = JitNative::jitArcDecAddr();
    int64_t newObjectEmpty = JitNative::jitNewObjectEmptyAddr();
    int64_t newArrayEmpty = JitNative::jitNewArrayEmptyAddr();
    int64_t getPropInt = JitNative::jitGetPropIntAddr();
    int64_t dateNow = JitNative::jitDateNowAddr();
    int64_t arcInc = JitNative::jitArcIncAddr();
    // The folds' routines.
    int64_t newObject1Num = JitNative::jitNewObject1NumAddr();
    int64_t newObject2Num = JitNative::jitNewObject2NumAddr();
    int64_t strLength = JitNative::jitStrLengthAddr();
    int64_t strEq = JitNative::jitStrEqAddr();
    int64_t strConcat = JitNative::jitStrConcatAddr();
    int64_t strCharCodeAt = JitNative::jitStrCharCodeAtAddr();
    int64_t strIndexOf = JitNative::jitStrIndexOfAddr();
    int64_t strSubstring = JitNative::jitStrSubstringAddr();
};

bool fits16(int64_t v) { return v >= -32768 && v <= 32767; }

class Pass {
public:
    Pass(JsCompiledFunction& fn, SlotList& slots, JitEmitterPpc32& em, int32_t frameSize, JsScope* scope,
         JitPpc32LoopBudget& budget)
        : fn_(fn), c_{fn}, slots_(slots), em_(em), fused_(em, slots, fn), frameSize_(frameSize), scope_(scope), budget_(budget) {
        noArcString_ = h_.arcInc == 0 || h_.arcDec == 0;
        noArcArray_ = h_.arcDec == 0 || h_.newArrayEmpty == 0;
    }

    // Walks the code; false when an instruction cannot be translated.
    bool run();
    // Patches the forward branches; false when one leads nowhere or out of reach.
    bool patch();
    bool stopped() const noexcept { return stop_; }
    bool objectResult() const noexcept { return objectResult_; }
    bool doubleResult() const noexcept { return doubleResult_; }

private:
    bool step();
    bool truthValuesOnlyTested() const;
    bool validSlot(int32_t s) const { return s >= 0 && static_cast<size_t>(s) < slots_.size(); }
    const SlotInfo& slot(int32_t s) const { return slots_[static_cast<size_t>(s)]; }
    // A slot that holds a 32-bit number in a register.
    bool narrowRegister(int32_t s) const {
        if (!validSlot(s)) return false;
        const SlotInfo& x = slot(s);
        return !x.isWide && !x.isSpilled && !x.isObjectSlot() && !x.isStringSlot();
    }
    bool isParamSlot(int32_t s) const {
        auto end = fn_.paramSlots.begin() + fn_.paramCount;
        return std::find(fn_.paramSlots.begin(), end, s) != end;
    }
    // A constant the integer code takes exactly (fractions would be truncated).
    bool exactConstant(int32_t k) const { return c_.isIntegral(k); }
    void exit();
    void signExtendResult() { em_.srawi(JitVmPpc32::TOS_HI_REG, JitVmPpc32::TOS_LO_REG, 31); }
    bool branch(int32_t target, int32_t kind, int64_t (JitEmitterPpc32::*pending)(),
                void (JitEmitterPpc32::*known)(int64_t));
    bool localLoad(int32_t x);
    bool localOpLocal(int32_t o);
    bool localOpConstant(int32_t o);
    bool compareAndJump(int32_t o);
    bool remainderJump(int32_t o);
    bool objectLiteral();
    bool loadName(int32_t x);

    JsCompiledFunction& fn_;
    C c_;
    SlotList& slots_;
    JitEmitterPpc32& em_;
    JitPpc32Fused fused_;
    Helpers h_;
    int32_t frameSize_;
    JsScope* scope_;
    JitPpc32LoopBudget& budget_;
    int32_t pc_ = 0;
    bool stop_ = false;
    bool objectResult_ = false;
    bool doubleResult_ = false;
    bool noArcString_ = false;
    bool noArcArray_ = false;
    // Whether TOS is a string reference (pushed by the instruction before), whether the current
    // instruction pushed one, and where strings were stored.
    bool tosIsString_ = false;
    bool pushedString_ = false;
    std::vector<int32_t> stringStores_;
    std::vector<int32_t> branchTargets_;
    std::vector<int32_t> labelPcs_;
    std::vector<int64_t> labelOffsets_;
    std::vector<int64_t> pendingAt_;
    std::vector<int32_t> pendingTarget_;
    std::vector<int32_t> pendingKind_;
};

void Pass::exit() {
    JitVmPpc32::emitExitArc(em_, slots_, h_.arcDec);
    JitVmPpc32::emitEpilogue(em_, frameSize_, &budget_);
}

bool Pass::objectLiteral() {
    int32_t r = JitVmPpc32::tryEmitNewObjectMultiProp(em_, slots_, fn_, pc_, h_.newObject1Num, h_.newObject2Num, h_.arcDec,
                                                      frameSize_, &budget_);
    if (r == -1) return false;
    if (r < -1) {
        pc_ = -r - 2;
        objectResult_ = true;
        stop_ = true;
    } else {
        pc_ = r;
    }
    return true;
}

// Math (the double-returning calls first) and direct calls; "Date" is the pass's own.
bool Pass::loadName(int32_t x) {
    int32_t next = -1;
    if (c_.isStringConstText(x, "Math")) {
        next = JitVmPpc32::tryEmitMathFpuDirectReturn(em_, fn_, pc_, slots_, JitNative::jitIntToDoubleAddr(), h_.arcDec,
                                                      frameSize_, doubleResult_, &budget_);
        if (next > 0) stop_ = true;
        else next = JitVmPpc32::tryEmitMathCall(em_, fn_, pc_, slots_);
    } else {
        next = JitVmPpc32::tryEmitCall(em_, fn_, scope_, slots_, pc_);
    }
    if (next < 1) return false;
    pc_ = next;
    return true;
}

bool Pass::branch(int32_t target, int32_t kind, int64_t (JitEmitterPpc32::*pending)(),
                  void (JitEmitterPpc32::*known)(int64_t)) {
    branchTargets_.push_back(target);
    if (target > pc_) {
        pendingAt_.push_back((em_.*pending)());
        pendingTarget_.push_back(target);
        pendingKind_.push_back(kind);
        return true;
    }
    int64_t offset = JitVmPpc32::lookupNative(target, labelPcs_, labelOffsets_);
    if (offset < 0) return false;
    (em_.*known)(offset);
    return true;
}

// TOS holds true and false as 1 and 0, which is right only where a jump tests them. A truth
// value is taken where a jump tests it, a POP drops it, or a STORE_LOCAL keeps it in a local
// that is only ever read by such a jump; returned, compared or counted it would answer a
// number where the machine answers a boolean.
bool Pass::truthValuesOnlyTested() const {
    auto tests = [&](int32_t at) {
        int32_t o = c_.at(at);
        return o == C::op(JsOp::JUMP_IF_FALSE) || o == C::op(JsOp::JUMP_IF_TRUE) || o == C::op(JsOp::JUMP_IF_ZERO) ||
               o == C::op(JsOp::JUMP_IF_NONZERO);
    };
    std::vector<bool> truthLocal(slots_.size(), false);
    // Both walks step by the operation table; code that does not decode is refused.
    auto walk = [&](auto&& visit) {
        for (int32_t pc = 0; pc < c_.size();) {
            const JsOpInfo& info = jsOpInfo(c_.at(pc));
            if (!info.name || !visit(pc, info)) return false;
            pc += 1 + info.operandCount;
        }
        return true;
    };
    bool stored = walk([&](int32_t pc, const JsOpInfo&) {
        int32_t o = c_.at(pc);
        if (o != C::op(JsOp::PUSH_TRUE) && o != C::op(JsOp::PUSH_FALSE)) return true;
        if (c_.at(pc + 1) == C::op(JsOp::STORE_LOCAL) && validSlot(c_.at(pc + 2))) {
            truthLocal[static_cast<size_t>(c_.at(pc + 2))] = true;
            return true;
        }
        return tests(pc + 1) || c_.at(pc + 1) == C::op(JsOp::POP);
    });
    return stored && walk([&](int32_t pc, const JsOpInfo& info) {
        int32_t o = c_.at(pc);
        for (int32_t k = 0; k < info.operandCount; k++) {
            int32_t s = c_.at(pc + 1 + k);
            if (info.operands[k] != JsOperandKind::SLOT || !validSlot(s) || !truthLocal[static_cast<size_t>(s)]) continue;
            if (o == C::op(JsOp::STORE_LOCAL) || (o == C::op(JsOp::LOAD_LOCAL) && tests(pc + 2))) continue;
            return false;
        }
        return true;
    });
}

bool Pass::run() {
    if (!truthValuesOnlyTested()) return false;
    while (pc_ < c_.size() && !stop_) {
        labelPcs_.push_back(pc_);
        labelOffsets_.push_back(em_.mark());
        if (budget_.isHead(pc_)) budget_.countdown(em_);
        pushedString_ = false;
        if (!step()) return false;
        tosIsString_ = pushedString_;
        if (em_.spoilt()) return false;
    }
    return true;
}

bool Pass::localLoad(int32_t x) {
    // The string folds first, then the other forms that begin with a local load; a load that a
    // fused form this back end does not have would take is followed by an instruction that fails
    // on its own.
    const SlotInfo& s = slot(x);
    int32_t next = -1;
    if (s.isStringSlot())
        next = JitVmPpc32::tryEmitStringFold(em_, slots_, fn_, pc_, s, h_.strEq, h_.strConcat, h_.strCharCodeAt, h_.strIndexOf,
                                             h_.strSubstring, h_.strLength, h_.arcDec);
    if (next < 1) next = fused_.tryEmit(pc_);
    if (next > 0) {
        pc_ = next;
        return true;
    }
    if (s.isObjectSlot() || s.isStringSlot()) {
        // Only a string copied into an owned string slot may pass through TOS.
        int32_t t = c_.at(pc_ + 3);
        if (!s.isStringSlot() || c_.at(pc_ + 2) != C::op(JsOp::STORE_LOCAL) || !validSlot(t) || !slot(t).isLocalString)
            return false;
        pushedString_ = true;
    }
    JitVmPpc32::loadSlotIntoTos(em_, s);
    pc_ += 2;
    return true;
}

bool Pass::localOpLocal(int32_t o) {
    int32_t a = c_.at(pc_ + 1);
    int32_t b = c_.at(pc_ + 2);
    if (!narrowRegister(a) || !narrowRegister(b)) return false;
    int32_t ra = slot(a).reg;
    int32_t rb = slot(b).reg;
    if (o <= 132 && JitVmPpc32::updatesWideLocal(fn_, slots_, pc_ + 3)) {
        JitVmPpc32::emitExactIntoTos(em_, o == 130 ? C::op(JsOp::ADD) : o == 131 ? C::op(JsOp::SUB) : C::op(JsOp::MUL), ra, rb);
        pc_ += 3;
        return true;
    }
    switch (o) {
    case 130: em_.add(4, ra, rb); break;
    case 131: em_.subf(4, rb, ra); break;
    case 132: em_.mullw(4, ra, rb); break;
    // A divisor in a local may be 0 or -1, where divw leaves its result undefined.
    default: return false;
    }
    signExtendResult();
    pc_ += 3;
    return true;
}

bool Pass::localOpConstant(int32_t o) {
    int32_t x = c_.at(pc_ + 1);
    int32_t k = c_.at(pc_ + 2);
    if (!narrowRegister(x) || !exactConstant(k)) return false;
    int32_t rx = slot(x).reg;
    int32_t value = c_.value(k);
    if (o <= 142 && JitVmPpc32::updatesWideLocal(fn_, slots_, pc_ + 3)) {
        if (fits16(value)) em_.li(30, value);
        else em_.li32(30, value);
        JitVmPpc32::emitExactIntoTos(em_, o == 140 ? C::op(JsOp::ADD) : o == 141 ? C::op(JsOp::SUB) : C::op(JsOp::MUL), rx, 30);
        pc_ += 3;
        return true;
    }
    if (o == 140 || o == 141) {
        int32_t v = o == 140 ? value : static_cast<int32_t>(0u - static_cast<uint32_t>(value));
        if (fits16(v)) {
            em_.addi(4, rx, v);
        } else {
            JitVmPpc32::loadLongImm(em_, 29, 30, v);
            em_.add(4, rx, 30);
        }
    } else if (o == 142 && fits16(value)) {
        em_.mulli(4, rx, value);
    } else {
        if ((o == 143 || o == 144) && (value == 0 || value == -1)) return false;
        JitVmPpc32::loadLongImm(em_, 29, 30, value);
        if (o == 142) {
            em_.mullw(4, rx, 30);
        } else if (o == 143) {
            em_.divw(4, rx, 30);
        } else {
            em_.divw(31, rx, 30);
            em_.mullw(31, 31, 30);
            em_.subf(4, 31, rx);
        }
    }
    signExtendResult();
    pc_ += 3;
    return true;
}

bool Pass::compareAndJump(int32_t o) {
    int32_t a = c_.at(pc_ + 1);
    int32_t second = c_.at(pc_ + 2);
    int32_t target = c_.at(pc_ + 3);
    if (!narrowRegister(a)) return false;
    if (o % 2 == 0) {
        if (!narrowRegister(second)) return false;
        em_.cmpw(slot(a).reg, slot(second).reg);
    } else {
        if (!exactConstant(second)) return false;
        int32_t k = c_.value(second);
        if (fits16(k)) {
            em_.cmpwi(slot(a).reg, k);
        } else {
            JitVmPpc32::loadLongImm(em_, 29, 30, k);
            em_.cmpw(slot(a).reg, 30);
        }
    }
    branchTargets_.push_back(target);
    if (!JitVmPpc32::emitCondBranch(em_, o, target, pc_, labelPcs_, labelOffsets_, pendingAt_, pendingTarget_, pendingKind_))
        return false;
    pc_ += 4;
    return true;
}

bool Pass::remainderJump(int32_t o) {
    // A divisor in a local may be 0 or -1, where divw leaves its result undefined.
    if (o == 170 || o == 171) return false;
    int32_t x = c_.at(pc_ + 1);
    int32_t k = c_.at(pc_ + 2);
    if (!narrowRegister(x) || !exactConstant(k)) return false;
    int32_t value = c_.value(k);
    if (value == 0 || value == -1) return false;
    int32_t rx = slot(x).reg;
    JitVmPpc32::loadLongImm(em_, 29, 30, value);
    em_.divw(31, rx, 30);
    em_.mullw(31, 31, 30);
    em_.subf(31, 31, rx);
    em_.cmpwi(31, 0);
    if (o == 172 ? !branch(c_.at(pc_ + 3), JitVmPpc32::kindConditional, &JitEmitterPpc32::beqPending, &JitEmitterPpc32::beq)
                 : !branch(c_.at(pc_ + 3), JitVmPpc32::kindConditional, &JitEmitterPpc32::bnePending, &JitEmitterPpc32::bne))
        return false;
    pc_ += 4;
    return true;
}

bool Pass::step() {
    const int32_t o = c_.at(pc_);
    const int32_t x = c_.at(pc_ + 1);
    switch (o) {
    case 90: pc_ += 2; return true;
    case 1: {
        if (exactConstant(x)) {
            JitVmPpc32::loadLongImm(em_, 3, 4, c_.value(x));
            pc_ += 2;
            return true;
        }
        int32_t t = c_.at(pc_ + 3);
        if (!c_.isStringConst(x) || c_.at(pc_ + 2) != C::op(JsOp::STORE_LOCAL) || !validSlot(t) || !slot(t).isLocalString)
            return false;
        JitVmPpc32::loadLongImm(em_, 3, 4, static_cast<int32_t>(JitNative::rawRef(c_.constant(x).stringValue.get())));
        em_.li(3, 0);
        pushedString_ = true;
        pc_ += 2;
        return true;
    }
    case 2:
        if (!validSlot(x)) return false;
        return localLoad(x);
    case 3: {
        if (!validSlot(x)) return false;
        const SlotInfo& s = slot(x);
        if (s.isLocalString) {
            if (noArcString_ || !tosIsString_) return false;
            stringStores_.push_back(pc_);
            JitVmPpc32::storeLocalStringSlot(em_, s, h_.arcDec, h_.arcInc);
        } else if (s.isObjectSlot() || s.isStringSlot() || tosIsString_) {
            return false;
        } else {
            JitVmPpc32::storeTosToSlot(em_, s);
        }
        pc_ += 2;
        return true;
    }
    case 100: case 101:
        if (!validSlot(x) || slot(x).isObjectSlot() || slot(x).isStringSlot()) return false;
        if (o == 100) JitVmPpc32::incSlot(em_, slot(x));
        else JitVmPpc32::decSlot(em_, slot(x));
        pc_ += 2;
        return true;
    case 120: case 121:
        if (!validSlot(x) || slot(x).isObjectSlot() || slot(x).isStringSlot()) return false;
        if (o == 120) JitVmPpc32::addTosToSlot(em_, slot(x));
        else JitVmPpc32::subTosFromSlot(em_, slot(x));
        pc_ += 2;
        return true;
    case 122:
        if (!narrowRegister(x)) return false;
        em_.mullw(slot(x).reg, slot(x).reg, 4);
        pc_ += 2;
        return true;
    case 130: case 131: case 132: case 133: case 134: return localOpLocal(o);
    case 140: case 141: case 142: case 143: case 144: return localOpConstant(o);
    case 7: case 8:
        em_.li(4, o == 7 ? 1 : 0);
        em_.li(3, 0);
        pc_ += 1;
        return true;
    case 10: case 11: pc_ += 1; return true;
    case 50: {
        if (!c_.has(pc_ + 1) || h_.arcDec == 0) return false;
        if (c_.at(pc_ + 1) == C::op(JsOp::STORE_LOCAL)) {
            int32_t s = c_.at(pc_ + 2);
            if (h_.newObjectEmpty == 0 || !validSlot(s) || !slot(s).isLocalObject) return false;
            em_.callIndirect(h_.newObjectEmpty);
            JitVmPpc32::storeLocalObjectOwning(em_, slot(s), h_.arcDec);
            pc_ += 3;
            return true;
        }
        // The compiler marks the return's line right before it.
        const int32_t ret = c_.at(pc_ + 1) == C::op(JsOp::LINE) && c_.at(pc_ + 3) == C::op(JsOp::RETURN) ? pc_ + 3 : pc_ + 1;
        if (c_.at(ret) == C::op(JsOp::RETURN)) {
            if (h_.newObjectEmpty == 0) return false;
            em_.callIndirect(h_.newObjectEmpty);
            exit();
            objectResult_ = true;
            stop_ = true;
            pc_ = ret + 1;
            return true;
        }
        return objectLiteral();
    }
    case 52: {
        int32_t s = c_.at(pc_ + 3);
        if (!c_.has(pc_ + 3) || x != 0 || c_.at(pc_ + 2) != C::op(JsOp::STORE_LOCAL) || noArcArray_) return false;
        if (!validSlot(s) || !slot(s).isLocalObject) return false;
        em_.callIndirect(h_.newArrayEmpty);
        JitVmPpc32::storeLocalObjectOwning(em_, slot(s), h_.arcDec);
        pc_ += 4;
        return true;
    }
    case 4: {
        if (!c_.has(pc_ + 4) || !c_.isStringConst(x)) return false;
        if (c_.isStringConstText(x, "Date")) {
            if (h_.dateNow == 0 || c_.at(pc_ + 2) != C::op(JsOp::CALL_METHOD) || !c_.isStringConstText(c_.at(pc_ + 3), "now") ||
                c_.at(pc_ + 4) != 0)
                return false;
            em_.callIndirect(h_.dateNow);
            pc_ += 5;
            return true;
        }
        return loadName(x);
    }
    case 160: {
        int32_t k = c_.at(pc_ + 2);
        if (!c_.has(pc_ + 2) || h_.getPropInt == 0 || !validSlot(x) || !c_.constInRange(k)) return false;
        if (isParamSlot(x) || slot(x).isWide || !c_.isStringConst(k)) return false;
        JitVmPpc32::loadSlotWord(em_, slot(x), 3);
        JitVmPpc32::loadStringAddress(em_, 4, c_.constant(k).stringValue.get());
        em_.callIndirect(h_.getPropInt);
        em_.mr(4, 3);
        signExtendResult();
        pc_ += 3;
        return true;
    }
    case 40:
        if (!branch(x, JitVmPpc32::kindUnconditional, &JitEmitterPpc32::bPending, &JitEmitterPpc32::b)) return false;
        pc_ += 2;
        return true;
    case 41: case 42: case 150: case 151: {
        // Both words: a wide value such as 2^32 is not zero.
        em_.orOp(31, 3, 4);
        em_.cmpwi(31, 0);
        bool ifZero = o == 41 || o == 150;
        bool ok = ifZero ? branch(x, JitVmPpc32::kindConditional, &JitEmitterPpc32::beqPending, &JitEmitterPpc32::beq)
                         : branch(x, JitVmPpc32::kindConditional, &JitEmitterPpc32::bnePending, &JitEmitterPpc32::bne);
        if (!ok) return false;
        pc_ += 2;
        return true;
    }
    case 110: case 111: case 112: case 113: case 114: case 115: case 116: case 117: return compareAndJump(o);
    case 170: case 171: case 172: case 173: return remainderJump(o);
    case 80:
        exit();
        stop_ = true;
        pc_ += 1;
        return true;
    case 81:
        em_.li(3, 0);
        em_.li(4, 0);
        exit();
        stop_ = true;
        pc_ += 1;
        return true;
    default: return false;
    }
}

bool Pass::patch() {
    // A string store reached by a branch could receive something other than the string pushed
    // right before it.
    for (int32_t t : branchTargets_) {
        if (std::find(stringStores_.begin(), stringStores_.end(), t) != stringStores_.end()) return false;
    }
    for (size_t i = 0; i < pendingAt_.size(); i++) {
        int64_t target = JitVmPpc32::lookupNative(pendingTarget_[i], labelPcs_, labelOffsets_);
        if (target < 0) return false;
        bool ok = pendingKind_[i] == JitVmPpc32::kindConditional ? em_.patchBcc14(pendingAt_[i], target)
                                                                 : em_.patchB24(pendingAt_[i], target);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool JitVmPpc32::tryCompile(JsCompiledFunction* compiled, int32_t mode, JsScope* scope) {
    if (!compiled || mode != JitMode::PPC32) return false;
    return tryCompileLong64(compiled, scope);
}

bool JitVmPpc32::tryCompileLong64(JsCompiledFunction* compiled, JsScope* scope) {
    if (!compiled || !eligible(*compiled)) return false;
    JsCompiledFunction& fn = *compiled;
    if (fn.localCount < 0 || fn.paramSlots.size() < static_cast<size_t>(fn.paramCount)) return false;
    SlotList slots(static_cast<size_t>(fn.localCount));
    if (!classifySlots(fn, slots) || !allocateRegs(slots) || !preflight(fn)) return false;
    for (int32_t i = 0; i < fn.paramCount; i++) {
        int32_t s = fn.paramSlots[static_cast<size_t>(i)];
        if (s < 0 || s >= fn.localCount) return false;
    }
    // A wide slot that also owns an object would release its number as a reference.
    for (const SlotInfo& s : slots) {
        if (s.isWide && s.isLocalObject) return false;
    }

    JitPpc32LoopBudget budget(fn);
    Ref<JitEmitterPpc32> emitter = JitEmitterPpc32::create(static_cast<int64_t>(fn.code.size()) * 32 + 128 + budget.extraBytes());
    JitEmitterPpc32& em = *emitter;
    if (em.codeBase == 0) return false;
    auto fail = [&]() {
        em.free();
        return false;
    };
    if (!budget.takeWord(em)) return fail();
    classifyStringSlots(fn, slots);
    // A parameter's reference is lent by the caller: a slot that owns one would release it.
    for (int32_t i = 0; i < fn.paramCount; i++) {
        if (slots[static_cast<size_t>(fn.paramSlots[static_cast<size_t>(i)])].ownsReference()) return fail();
    }
    const int32_t spill = spillAreaBytes(slots);
    budget.placeInFrame(frameSizeFor(spill));
    const int32_t frameSize = frameSizeFor(spill) + budget.frameBytes();

    em.mflr(0);
    em.stw(0, 4, 1);
    em.stwu(1, -frameSize, 1);
    em.stmw(14, 8, 1);
    if (spill > 0) em.addi(SPILL_BASE_REG, 1, frameHeaderBytes);
    budget.enter(em);

    for (int32_t i = 0; i < fn.paramCount; i++) {
        const SlotInfo& s = slots[static_cast<size_t>(fn.paramSlots[static_cast<size_t>(i)])];
        if (s.isWide) return fail();
        if (s.isSpilled) em.stw(3 + i, s.spillOffset, SPILL_BASE_REG);
        else if (s.reg != 3 + i) em.mr(s.reg, 3 + i);
    }
    for (int32_t index = 0; index < fn.localCount; index++) {
        auto end = fn.paramSlots.begin() + fn.paramCount;
        if (std::find(fn.paramSlots.begin(), end, index) != end) continue;
        const SlotInfo& s = slots[static_cast<size_t>(index)];
        if (s.isSpilled) {
            em.li(SCRATCH_REG, 0);
            em.stw(SCRATCH_REG, s.spillOffset, SPILL_BASE_REG);
            if (s.isWide) em.stw(SCRATCH_REG, s.spillOffset + 4, SPILL_BASE_REG);
        } else {
            em.li(s.reg, 0);
            if (s.isWide) em.li(s.regHigh, 0);
        }
    }

    Pass pass(fn, slots, em, frameSize, scope, budget);
    if (!pass.run()) return fail();
    if (!pass.stopped()) {
        em.li(3, 0);
        em.li(4, 0);
        emitExitArc(em, slots, JitNative::jitArcDecAddr());
        emitEpilogue(em, frameSize, &budget);
    }
    // A loop the time limit stops, or a callee that stopped, leaves by the exit of a return once
    // the stop word is marked; the exit releases the references the code owns (its value is not
    // used).
    const int64_t stopExit = em.mark();
    if (budget.canStop(em)) {
        if (!budget.markStopped(em)) return fail();
        emitExitArc(em, slots, JitNative::jitArcDecAddr());
        emitEpilogue(em, frameSize, &budget);
    }
    if (!pass.patch() || !budget.emitChecks(em, stopExit) || em.spoilt()) return fail();
    em.finalize();

    if (pass.doubleResult()) fn.returnsDouble = true;
    else if (pass.objectResult()) fn.returnsObject = true;
    else fn.long64 = true;
    fn.paramIsObject.clear();
    fn.paramIsString.clear();
    for (int32_t i = 0; i < fn.paramCount; i++) {
        const SlotInfo& s = slots[static_cast<size_t>(fn.paramSlots[static_cast<size_t>(i)])];
        fn.paramIsObject.push_back(s.isObjectSlot());
        fn.paramIsString.push_back(s.isStringSlot());
    }
    if (JitNative::isExecutable()) {
        fn.nativeCode = em.codeBase;
        fn.nativeSize = em.capacity;
        // The compiled function owns the buffer from now on, and its data area (the loops'
        // budget word) lives as long as the code.
        fn.nativeData = em.dataBase;
        fn.nativeDataSize = em.dataCapacity;
        em.codeBase = 0;
        em.dataBase = 0;
        JitVm::noteNativeCode(fn, JitMode::PPC32, budget.stopWord());
    } else {
        em.free();
        fn.nativeCode = 0;
        fn.nativeSize = em.position;
    }
    JitVm::compiledFunctions.push_back(Ref<JsCompiledFunction>(compiled));
    return true;
}

bool JitVmPpc32::emitCondBranch(JitEmitterPpc32& em, int32_t op, int32_t targetIndex, int32_t currentIndex,
                                const std::vector<int32_t>& labelPcs, const std::vector<int64_t>& labelOffsets,
                                std::vector<int64_t>& pendingAt, std::vector<int32_t>& pendingTarget,
                                std::vector<int32_t>& pendingKind) {
    int64_t (JitEmitterPpc32::*pending)() = &JitEmitterPpc32::bltPending;
    void (JitEmitterPpc32::*known)(int64_t) = &JitEmitterPpc32::blt;
    if (op == 110 || op == 111) {
        pending = &JitEmitterPpc32::bgePending;
        known = &JitEmitterPpc32::bge;
    } else if (op == 112 || op == 113) {
        pending = &JitEmitterPpc32::bgtPending;
        known = &JitEmitterPpc32::bgt;
    } else if (op == 114 || op == 115) {
        pending = &JitEmitterPpc32::blePending;
        known = &JitEmitterPpc32::ble;
    }
    if (targetIndex > currentIndex) {
        pendingAt.push_back((em.*pending)());
        pendingTarget.push_back(targetIndex);
        pendingKind.push_back(kindConditional);
        return true;
    }
    int64_t offset = lookupNative(targetIndex, labelPcs, labelOffsets);
    if (offset < 0) return false;
    (em.*known)(offset);
    return !em.spoilt();
}

void JitVmPpc32::emitExitArc(JitEmitterPpc32& em, const SlotList& slots, int64_t releaseAddr) {
    if (releaseAddr == 0 || slots.empty()) return;
    if (std::none_of(slots.begin(), slots.end(), [](const SlotInfo& s) { return s.ownsReference(); })) return;
    em.mr(SCRATCH_HI_REG, TOS_HI_REG);
    em.mr(SCRATCH_LO_REG, TOS_LO_REG);
    for (const SlotInfo& s : slots) {
        if (!s.ownsReference()) continue;
        if (s.isSpilled) em.lwz(3, s.spillOffset, SPILL_BASE_REG);
        else em.mr(3, s.reg);
        em.callIndirect(releaseAddr);
    }
    em.mr(TOS_HI_REG, SCRATCH_HI_REG);
    em.mr(TOS_LO_REG, SCRATCH_LO_REG);
}

void JitVmPpc32::loadStringAddress(JitEmitterPpc32& em, int32_t reg, const Lang::String* string) {
    auto w = static_cast<uint32_t>(JitNative::rawRef(string));
    em.lis(reg, static_cast<int32_t>(w >> 16));
    em.markVariable(em.mark() - 2, 2);
    em.ori(reg, reg, static_cast<int32_t>(w & 0xFFFF));
    em.markVariable(em.mark() - 2, 2);
}

void JitVmPpc32::emitEpilogue(JitEmitterPpc32& em, int32_t frameSize, const JitPpc32LoopBudget* budget) {
    if (budget) budget->leave(em);
    em.lmw(14, 8, 1);
    em.addi(1, 1, frameSize);
    em.lwz(0, 4, 1);
    em.mtlr(0);
    em.blr();
}

int64_t JitVmPpc32::lookupNative(int32_t pc, const std::vector<int32_t>& labelPcs, const std::vector<int64_t>& labelOffsets) {
    return JitVm::findNativeAddr(labelPcs, labelOffsets, pc);
}

}  // namespace Vx::Js::Jit
