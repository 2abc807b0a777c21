#include "javascript/jit/ppc/JitPpc32LoopBudget.h"

#include <algorithm>

#include "javascript/jit/JitLoopBudget.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"

namespace Vx::Js::Jit {

JitPpc32LoopBudget::JitPpc32LoopBudget(const JsCompiledFunction& compiled) : heads_(JitLoopBudget::loopHeads(compiled)) {}

bool JitPpc32LoopBudget::takeWord(JitEmitterPpc32& em) {
    if (heads_.empty()) return true;
    cell_ = em.takeData(8, 8);
    if (cell_ == 0) return false;
    JitLoopBudget::fill(em.dataBase, cell_);
    return true;
}

bool JitPpc32LoopBudget::isHead(int32_t pc) const noexcept { return std::binary_search(heads_.begin(), heads_.end(), pc); }

void JitPpc32LoopBudget::cellAddress(JitEmitterPpc32& em) const {
    const auto cell = static_cast<uint32_t>(cell_);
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
    em.emitWord32Public(static_cast<int32_t>(0x34000000u | 30u << 21 | 30u << 16 | 0xFFFFu));
    em.stw(30, frameOffset_, 1);
    // Over the branch to the check while the count lasts: an unconditional branch reaches any
    // code a translation makes.
    em.bne(em.position + 8);
    sites_.push_back(em.bPending());
}

bool JitPpc32LoopBudget::emitChecks(JitEmitterPpc32& em, int64_t stopExit) {
    for (int64_t site : sites_) {
        if (!em.patchB24(site, em.position)) return false;
        em.li32(30, JitLoopBudget::iterations);
        em.stw(30, frameOffset_, 1);
        em.mr(29, 3);
        em.mr(30, 4);
        em.callIndirect(JitNative::jitLoopCheckAddr());
        // mr leaves cr0 as the compare set it.
        em.cmpwi(4, 0);
        em.mr(3, 29);
        em.mr(4, 30);
        em.bne(stopExit);
        int64_t back = em.bPending();
        if (!em.patchB24(back, site + 4)) return false;
    }
    return !em.spoilt();
}

}  // namespace Vx::Js::Jit
