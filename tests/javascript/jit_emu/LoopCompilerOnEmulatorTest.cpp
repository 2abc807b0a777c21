// The micro-op loop compiler's counting loop run as 68020 code: it answers max(1, n) for its
// first argument n.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "javascript/jit/m68k/JitCompiler.h"
#include "tests/support/emu/JsJitOnMachine.h"

namespace {

TEST(LoopCompilerOnEmulator, CountsUpToItsArgument) {
    VxTest::Emu::JsJitOnMachine host;
    auto e = Vx::Js::Jit::JitCompiler::compile({1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(e);
    for (int32_t n : {INT32_MIN, -5, 0, 1, 2, 3, 1000}) {
        SCOPED_TRACE(n);
        int64_t r = host.call(e->codeBase, &n, 1);
        EXPECT_EQ(static_cast<int32_t>(static_cast<uint64_t>(r) >> 32), std::max(1, n));
    }
}

}  // namespace
