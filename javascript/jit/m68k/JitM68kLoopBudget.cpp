/*
 * Emits the 68020 code that makes translated loops count down a budget and leave when the run-time
 * check says the time limit has passed. The data cell is taken first, then countdowns and call
 * tests are written among the steps, leaving their branch displacements zero. Once the stop exit's
 * offset is known, emitChecks writes the out-of-line checks and patches those branches. Until
 * then, loop sites wait in this object and call tests in the emitter's stopBranches.
 */
#include "javascript/jit/m68k/JitM68kLoopBudget.h"

#include <algorithm>
#include <string>

#include "javascript/jit/JitLoopBudget.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/m68k/JitEmitter.h"

namespace Vx::Js::Jit {

namespace {

// Only the low 32 bits are kept, high word first: 0x00012345 goes out as 0x0001, then 0x2345.
void longWord(JitEmitter& e, int64_t value) {
    auto v = static_cast<uint32_t>(static_cast<uint64_t>(value));
    e.emitWordPublic(static_cast<int32_t>(v >> 16));
    e.emitWordPublic(static_cast<int32_t>(v & 0xFFFF));
}

// A 16-bit displacement from the word after the branch's opcode; false out of reach.
bool patchWord(JitEmitter& e, int64_t branch, int64_t target) {
    // With the branch at 100 and the target at 300 this gives 198, written as bytes 0x00 and 0xC6
    // at 102 and 103.
    int64_t disp = target - (branch + 2);
    if (disp < -32768 || disp > 32767 || branch < 0 || branch + 4 > e.position) return false;
    JitNative::writeByte(e.codeBase, branch + 2, static_cast<int32_t>((disp >> 8) & 0xFF));
    JitNative::writeByte(e.codeBase, branch + 3, static_cast<int32_t>(disp & 0xFF));
    return true;
}

// An absolute long address operand, marked as a run-time value.
void address(JitEmitter& e, int64_t at) {
    e.markVariable(e.position, 4);
    longWord(e, at);
}

std::string absolute(int64_t at) { return "(0x" + JitEmitter::hex32(static_cast<int32_t>(at)) + ").l"; }

}  // namespace

JitM68kLoopBudget::JitM68kLoopBudget(const JsCompiledFunction& compiled)
    : heads_(JitLoopBudget::loopHeads(compiled)), calls_(JitLoopBudget::callSites(compiled)) {}

bool JitM68kLoopBudget::takeWord(JitEmitter& e, int64_t areaSize) {
    // Kept even when there are no loops, because markStopped may still have to take the cell with
    // this size.
    areaSize_ = areaSize;
    if (heads_.empty()) return true;
    cell_ = e.takeData(JitLoopBudget::cellBytes, areaSize);
    if (cell_ == 0) return false;
    JitLoopBudget::fill(e.dataBase, cell_);
    return true;
}

void JitM68kLoopBudget::clearStop(JitEmitter& e, int64_t calleeStop) {
    e.noteAsm("clr.l " + absolute(calleeStop));
    e.emitWordPublic(0x42B9);
    address(e, calleeStop);
}

void JitM68kLoopBudget::leaveIfStopped(JitEmitter& e, int64_t calleeStop) {
    e.noteAsm("tst.l " + absolute(calleeStop));
    e.emitWordPublic(0x4AB9);
    address(e, calleeStop);
    e.stopBranches.push_back(e.position);
    e.noteAsm("bne.w <stop>");
    e.emitWordPublic(0x6600);
    e.emitWordPublic(0);
}

bool JitM68kLoopBudget::markStopped(JitEmitter& e) {
    if (cell_ == 0) {
        cell_ = e.takeData(JitLoopBudget::cellBytes, areaSize_);
        if (cell_ == 0) return false;
        JitLoopBudget::fill(e.dataBase, cell_);
    }
    const int64_t word = stopWord();
    e.noteAsm("st " + absolute(word));
    // This sets just the first byte to 0xFF, which is enough for a caller's tst.l to find the long
    // word non-zero.
    e.emitWordPublic(0x50F9);
    address(e, word);
    return true;
}

int64_t JitM68kLoopBudget::stopWord() const noexcept { return cell_ == 0 ? 0 : cell_ + JitLoopBudget::stopWordOffset; }

// The binary search relies on heads_ being in ascending order.
bool JitM68kLoopBudget::isHead(int32_t pc) const noexcept { return std::binary_search(heads_.begin(), heads_.end(), pc); }

void JitM68kLoopBudget::countdown(JitEmitter& e) {
    const std::string cell = absolute(cell_);
    e.noteAsm("subq.l #1, " + cell);
    e.emitWordPublic(0x53B9);
    e.markVariable(e.position, 4);
    longWord(e, cell_);
    // The branch must directly follow the subtraction, whose zero flag it tests.
    sites_.push_back(e.position);
    e.noteAsm("beq.w <check>");
    e.emitWordPublic(0x6700);
    e.emitWordPublic(0);
}

bool JitM68kLoopBudget::widenBackJump(JitEmitter& e, int64_t at, int32_t target, int64_t back) const {
    if (back < 0 || !isHead(target) || JitEmitter::shortReaches(at, back)) return false;
    // Measures the jump as if the head had no countdown. For a jump at 200 to 70 the displacement
    // is -132, too far for a signed byte, but without the 10 bytes it is -122, so the jump is
    // widened.
    if (!JitEmitter::shortReaches(at, back + countdownBytes)) return false;
    return e.widenBackwardBranch(at, back);
}

bool JitM68kLoopBudget::emitChecks(JitEmitter& e, int64_t stopExit) {
    for (int64_t branch : e.stopBranches) {
        if (!patchWord(e, branch, stopExit)) return false;
    }
    const std::string cell = absolute(cell_);
    for (int64_t site : sites_) {
        if (!patchWord(e, site, e.position)) return false;
        e.noteAsm("move.l #" + std::to_string(JitLoopBudget::iterations) + ", " + cell);
        e.emitWordPublic(0x23FC);
        longWord(e, JitLoopBudget::iterations);
        e.markVariable(e.position, 4);
        longWord(e, cell_);
        e.noteAsm("movem.l d0-d1/a1, -(sp)");
        e.emitWordPublic(0x48E7);
        // The predecrement form reverses the register mask, so 0xC040 here and 0x0203 in the
        // restore name the same registers.
        e.emitWordPublic(0xC040);
        e.moveaLongImmToA(JitNative::jitLoopCheckAddr(), 0);
        e.jsrIndirectA(0);
        e.noteAsm("tst.l d1");
        e.emitWordPublic(0x4A81);
        // movem to registers leaves the condition codes as the test set them.
        e.noteAsm("movem.l (sp)+, d0-d1/a1");
        e.emitWordPublic(0x4CDF);
        e.emitWordPublic(0x0203);
        int64_t stop = e.position;
        e.noteAsm("bne.w <stop>");
        e.emitWordPublic(0x6600);
        e.emitWordPublic(0);
        if (!patchWord(e, stop, stopExit)) return false;
        int64_t back = e.position;
        e.noteAsm("bra.w <back>");
        e.emitWordPublic(0x6000);
        e.emitWordPublic(0);
        // Skips the four bytes of the beq.w, resuming at the head's own step without counting
        // again.
        if (!patchWord(e, back, site + 4)) return false;
    }
    return !e.spoilt();
}

}  // namespace Vx::Js::Jit
