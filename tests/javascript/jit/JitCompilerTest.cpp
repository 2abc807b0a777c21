// The micro-op loop compiler: the listing and bytes of the counting loop, skipped codes, the loop
// start a later code 3 moves, and the lists whose backward branch cannot be encoded, which
// compile to nothing. The loop itself runs in the emulator (jit_emu).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "javascript/jit/JitNative.h"
#include "javascript/jit/m68k/JitCompiler.h"
#include "tests/javascript/jit/MemoryHost.h"

namespace {

using Vx::Js::Jit::JitCompiler;
using Vx::Js::Jit::JitEmitter;
using Vx::Js::Jit::JitNative;

std::string loopBytes(const JitEmitter& e) {
    std::string text;
    char pair[3];
    for (int64_t i = 0; i < e.position; i++) {
        std::snprintf(pair, sizeof pair, "%02x", JitNative::readByte(e.codeBase, i));
        text += pair;
    }
    return text;
}

std::string loopListing(const JitEmitter& e) {
    std::string text;
    for (size_t i = 0; i < e.asmTexts.size(); i++) text += std::to_string(e.asmOffsets[i]) + " " + e.asmTexts[i] + "\n";
    return text;
}

TEST(JitCompiler, CountingLoopWithItsListing) {
    auto e = JitCompiler::compile({1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(e);
    EXPECT_EQ(loopListing(*e), "0 moveq #0, d0\n2 move.l 4(sp), d1\n6 addq.l #1, d0\n8 cmp.l d1, d0\n10 blt.s <pending>\n"
                             "12 rts\n");
    // The branch goes back 6 bytes to the increment.
    EXPECT_EQ(loopBytes(*e), "7000222f00045280b0816dfa4e75");
    EXPECT_EQ(e->capacity, 7 * 8 + 16);
}

TEST(JitCompiler, SkippedCodesAndTheLastLoopStart) {
    auto empty = JitCompiler::compile({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->position, 0);
    EXPECT_TRUE(empty->asmTexts.empty());

    auto skipped = JitCompiler::compile({8, 0, 1, -3, 7});
    ASSERT_TRUE(skipped);
    EXPECT_EQ(loopBytes(*skipped), "70004e75");

    // The second code 3 is the target: the branch skips back over the compare only.
    auto late = JitCompiler::compile({1, 3, 4, 3, 5, 6, 7});
    ASSERT_TRUE(late);
    EXPECT_EQ(loopBytes(*late), "70005280b0816dfc4e75");
}

TEST(JitCompiler, WithoutACodeBufferTheEmptyEmitterComesBack) {
    VxTest::Jit::MemoryHost host;
    host.noBuffers = true;
    auto e = JitCompiler::compile({1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->codeBase, 0);
    EXPECT_EQ(e->position, 0);
    EXPECT_TRUE(e->asmTexts.empty());
    EXPECT_EQ(host.flushes, 0) << "not finalized";
}

TEST(JitCompiler, AnUnencodableBackwardBranchCompilesToNothing) {
    EXPECT_FALSE(JitCompiler::compile({1, 2, 6, 3, 4, 5, 7}));
    EXPECT_FALSE(JitCompiler::compile({6}));
    // 63 increments put the loop start 128 bytes before the branch's end: the farthest it reaches.
    std::vector<int32_t> reach = {1, 2, 3};
    reach.insert(reach.end(), 63, 4);
    reach.insert(reach.end(), {6, 7});
    auto farthest = JitCompiler::compile(reach);
    ASSERT_TRUE(farthest);
    EXPECT_EQ(JitNative::readByte(farthest->codeBase, farthest->position - 3), 0x80);
    reach.insert(reach.begin() + 3, 4);
    EXPECT_FALSE(JitCompiler::compile(reach));
    // A loop start right at the branch gives the displacement -2, which is encodable.
    auto tight = JitCompiler::compile({3, 6, 7});
    ASSERT_TRUE(tight);
    EXPECT_EQ(loopBytes(*tight), "6dfe4e75");
}

}  // namespace
