/*
 * Emits the PowerPC code that counts loop turns down and lets a translation stop once the host's
 * check reports the time limit passed. A data-area cell carries the count between calls and the
 * stop mark to callers, while the frame holds the count during a call. takeWord must precede enter
 * and leave, which embed the cell's address. countdown and leaveIfStopped leave branches open, and
 * emitChecks closes them after the stop exit exists.
 */
#include "javascript/jit/ppc/JitPpc32LoopBudget.h"

#include <algorithm>

#include "javascript/jit/JitLoopBudget.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"

namespace Vx::Js::Jit {

namespace {

// r12 := the high half of `word` as the signed displacement of a load or store wants it, whose
// low half (the displacement) is answered; both halves are marked as run-time values.
int32_t stopWordBase(JitEmitterPpc32& em, int64_t word) {
    // Loads and stores sign-extend the displacement, so a negative low half needs a high half one
    // larger: 0x1234A000 gives low -0x6000 and high 0x1235.
    const auto a = static_cast<uint32_t>(word);
    const auto low = static_cast<int32_t>(static_cast<int16_t>(a & 0xFFFF));
    em.lis(12, static_cast<int32_t>((a - static_cast<uint32_t>(low)) >> 16));
    em.markVariable(em.position - 2, 2);
    return low;
}

void storeStopWord(JitEmitterPpc32& em, int64_t word, int32_t value) {
    const int32_t low = stopWordBase(em, word);
    em.li(0, value);
    em.stw(0, low, 12);
    em.markVariable(em.position - 2, 2);
}

}  // namespace

JitPpc32LoopBudget::JitPpc32LoopBudget(const JsCompiledFunction& compiled)
    : heads_(JitLoopBudget::loopHeads(compiled)), calls_(JitLoopBudget::callSites(compiled)) {}

bool JitPpc32LoopBudget::takeWord(JitEmitterPpc32& em) {
    // Without loops cell_ stays 0, which markStopped reads as a cell still to be taken.
    if (heads_.empty()) return true;
    cell_ = em.takeData(JitLoopBudget::cellBytes, JitLoopBudget::cellBytes);
    if (cell_ == 0) return false;
    JitLoopBudget::fill(em.dataBase, cell_);
    return true;
}

void JitPpc32LoopBudget::clearStop(JitEmitterPpc32& em, int64_t calleeStop) { storeStopWord(em, calleeStop, 0); }

void JitPpc32LoopBudget::leaveIfStopped(JitEmitterPpc32& em, int64_t calleeStop) {
    const int32_t low = stopWordBase(em, calleeStop);
    em.lwz(0, low, 12);
    em.markVariable(em.position - 2, 2);
    em.cmpwi(0, 0);
    em.stopBranches.push_back(em.bnePending());
}

bool JitPpc32LoopBudget::canStop(const JitEmitterPpc32& em) const noexcept { return hasLoops() || !em.stopBranches.empty(); }

bool JitPpc32LoopBudget::markStopped(JitEmitterPpc32& em) {
    if (cell_ == 0) {
        cell_ = em.takeData(JitLoopBudget::cellBytes, JitLoopBudget::cellBytes);
        if (cell_ == 0) return false;
        JitLoopBudget::fill(em.dataBase, cell_);
    }
    storeStopWord(em, stopWord(), 1);
    return true;
}

int64_t JitPpc32LoopBudget::stopWord() const noexcept { return cell_ == 0 ? 0 : cell_ + JitLoopBudget::stopWordOffset; }

// The search relies on heads_ being in ascending order.
bool JitPpc32LoopBudget::isHead(int32_t pc) const noexcept { return std::binary_search(heads_.begin(), heads_.end(), pc); }

void JitPpc32LoopBudget::cellAddress(JitEmitterPpc32& em) const {
    const auto cell = static_cast<uint32_t>(cell_);
    // ori does not sign-extend, so unlike in stopWordBase the high half goes in unadjusted:
    // 0x1234A000 splits into 0x1234 and 0xA000.
    em.lis(31, static_cast<int32_t>(cell >> 16));
    em.markVariable(em.position - 2, 2);
    em.ori(31, 31, static_cast<int32_t>(cell & 0xFFFF));
    em.markVariable(em.position - 2, 2);
}

void JitPpc32LoopBudget::enter(JitEmitterPpc32& em) const {
    if (heads_.empty()) return;
    cellAddress(em);
    em.lwz(30, 0, 31);
    em.stw(30, frameOffset_, 1);
}

void JitPpc32LoopBudget::leave(JitEmitterPpc32& em) const {
    if (heads_.empty()) return;
    em.lwz(30, frameOffset_, 1);
    cellAddress(em);
    em.stw(30, 0, 31);
}

void JitPpc32LoopBudget::countdown(JitEmitterPpc32& em) {
    em.lwz(30, frameOffset_, 1);
    em.noteAsm("addic. r30, r30, -1");
    // Opcode 13 with r30 as target and source and -1 as immediate gives 0x37DEFFFF. It sets cr0,
    // which the store below leaves intact for the bne.
    em.emitWord32Public(static_cast<int32_t>(0x34000000u | 30u << 21 | 30u << 16 | 0xFFFFu));
    em.stw(30, frameOffset_, 1);
    // Over the branch to the check while the count lasts: an unconditional branch reaches any
    // code a translation makes.
    em.bne(em.position + 8);
    sites_.push_back(em.bPending());
}

bool JitPpc32LoopBudget::emitChecks(JitEmitterPpc32& em, int64_t stopExit) {
    for (int64_t branch : em.stopBranches) {
        if (!em.patchBcc14(branch, stopExit)) return false;
    }
    for (int64_t site : sites_) {
        if (!em.patchB24(site, em.position)) return false;
        em.li32(30, JitLoopBudget::iterations);
        em.stw(30, frameOffset_, 1);
        // r30 is free again once the refilled count is stored, so it can keep the low word across
        // the call.
        em.mr(29, 3);
        em.mr(30, 4);
        em.callIndirect(JitNative::jitLoopCheckAddr());
        // mr leaves cr0 as the compare set it.
        em.cmpwi(4, 0);
        em.mr(3, 29);
        em.mr(4, 30);
        em.bne(stopExit);
        int64_t back = em.bPending();
        // Resumes just after the site's branch, so one at 0x100 returns to 0x104 and the turn is
        // not counted twice.
        if (!em.patchB24(back, site + 4)) return false;
    }
    return !em.spoilt();
}

}  // namespace Vx::Js::Jit
