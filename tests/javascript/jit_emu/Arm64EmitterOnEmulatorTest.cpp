// The arm64 emitter's code run in the emulated arm64: constant loads answer their values and a
// patched conditional branch loops where it should.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "javascript/jit/JitNative.h"
#include "javascript/jit/arm64/JitEmitterArm64.h"
#include "tests/support/emu/EmulatedMachine.h"

namespace {

using Vx::Js::Jit::JitEmitterArm64;

std::vector<uint8_t> codeOf(const JitEmitterArm64& e) {
    std::vector<uint8_t> code;
    for (int64_t i = 0; i < e.position; i++) code.push_back(static_cast<uint8_t>(Vx::Js::Jit::JitNative::readByte(e.codeBase, i)));
    return code;
}

TEST(Arm64EmitterOnEmulator, ConstantLoadsAnswerTheirValues) {
    VxTest::Emu::EmulatedMachine machine(VxTest::Emu::Arch::Arm64);
    for (int64_t value : {int64_t{0}, int64_t{1}, int64_t{0xFFFF}, int64_t{0x10000}, int64_t{4294967296}, int64_t{-1}, INT64_MIN,
                          INT64_MAX, int64_t{0x123456789ABCDEF0}, int64_t{0x0000FFFF00000000}}) {
        SCOPED_TRACE(value);
        auto e = JitEmitterArm64::create(64);
        // x0 holds an argument on entry: every piece the load leaves out must be cleared by it.
        e->mov64(0, value);
        e->ret();
        EXPECT_EQ(machine.runCode(codeOf(*e), {-1}), value);
    }
    auto e = JitEmitterArm64::create(64);
    e->mov32(0, -2);
    e->ret();
    EXPECT_EQ(machine.runCode(codeOf(*e), {-1}), int64_t{0xFFFFFFFE});
}

TEST(Arm64EmitterOnEmulator, PatchedBranchLoopsBack) {
    VxTest::Emu::EmulatedMachine machine(VxTest::Emu::Arch::Arm64);
    auto e = JitEmitterArm64::create(64);
    e->mov64(1, 0);
    int64_t loop = e->mark();
    e->addImm(1, 1, 3);
    e->cmpReg(1, 0);
    int64_t branch = e->mark();
    e->bCond(JitEmitterArm64::COND_LT, 0);
    ASSERT_TRUE(e->patchCondBranch(branch, loop));
    e->mov(0, 1);
    e->ret();
    // Counts x1 up by 3 while it is below the argument.
    EXPECT_EQ(machine.runCode(codeOf(*e), {10}), 12);
    EXPECT_EQ(machine.runCode(codeOf(*e), {-5}), 3);
}

}  // namespace
