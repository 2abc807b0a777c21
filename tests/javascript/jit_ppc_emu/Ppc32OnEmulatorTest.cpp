// PPC32 code run as PowerPC code in the emulator against the bytecode machine: each function is
// called past the JIT's threshold in a runtime whose native layer is the emulated PowerPC, so its
// later calls take the native road (parameters in r3 to r8, the result in r3:r4), and every answer
// must be the machine's (a runtime with the JIT off). Every run also checks that r1, r13 to r31
// and the link register come back as they went in. Inputs are integers where the two agree: the
// mode's integer division, its 32-bit wrap of local-op-local results and its 0 for a return
// without a value are checked on their own. Helper calls are trapped, their ids read from CTR,
// and answered by the test.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "tests/javascript/jit_ppc_emu/RandomPpcFunction.h"
#include "tests/support/JsFunctionSubject.h"
#include "tests/support/emu/JsJitOnMachine.h"

namespace {

using Vx::Js::JsValue;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitNative;

struct Subject : VxTest::JsFunctionSubject {
    using JsFunctionSubject::JsFunctionSubject;
    double call(const std::vector<double>& args) {
        JsValue r = JsFunctionSubject::call(args);
        return r.isNumber() ? r.numberValue : std::nan("");
    }
};

struct Case {
    const char* name;
    const char* source;
    std::vector<std::vector<double>> inputs;
};

using Inputs = std::vector<std::vector<double>>;

// The first ten calls warm the JIT subject up (and are checked too); the rest run natively.
void agree(const Case& c, VxTest::Emu::JsJitOnMachine& host) {
    SCOPED_TRACE(c.name);
    Subject machine(JitMode::NONE, c.source, "f");
    Subject jit(JitMode::PPC32, c.source, "f");
    for (int round = 0; round < 10; round++) EXPECT_EQ(jit.call(c.inputs[0]), machine.call(c.inputs[0]));
    ASSERT_TRUE(jit.compiled());
    ASSERT_NE(jit.compiled()->nativeCode, 0) << "not translated";
    int64_t before = host.calls();
    for (const auto& input : c.inputs) {
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_EQ(jit.call(input), machine.call(input));
    }
    EXPECT_EQ(host.calls() - before, static_cast<int64_t>(c.inputs.size()));
}

// Answers the helper calls of the PowerPC code: the id and r3 to r10 in, the new r3:r4 out.
void answerHelpers(VxTest::Emu::JsJitOnMachine& host, std::function<uint64_t(uint32_t id, const uint32_t* args)> answer) {
    host.answerFirst([answer](VxTest::Emu::EmulatedMachine& m, uint32_t id) {
        uint32_t args[8];
        for (int i = 0; i < 8; i++) args[i] = static_cast<uint32_t>(m.reg(UC_PPC_REG_3 + i));
        uint64_t result = answer(id, args);
        m.setReg(UC_PPC_REG_3, result >> 32);
        m.setReg(UC_PPC_REG_4, result & 0xFFFFFFFFu);
        return true;
    });
}

Inputs unary(std::initializer_list<double> extra = {}) {
    Inputs v;
    for (double x : {0.0, 1.0, -1.0, 7.0, -7.0, 100.0, 65535.0, -65536.0, 700000000.0, -700000000.0}) v.push_back({x});
    for (double x : extra) v.push_back({x});
    return v;
}

TEST(Ppc32OnEmulator, IntegerCorpusAgreesWithTheBytecodeMachine) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    const std::vector<Case> cases = {
        // Negative differences come back negative: one-word results are sign-extended.
        {"sub", "function f(a, b) { return a - b; }", {{1, 2}, {-5, 3}, {0, -2147483647}, {-2147483647, 1}, {7, 7}}},
        {"add", "function f(a, b) { return a + b; }", {{1, 2}, {-5, 3}, {2147483646, 1}, {-2147483647, -1}}},
        {"mul", "function f(a, b) { return a * b; }", {{3, 4}, {-3, 4}, {46340, 46340}, {-65536, 32768}}},
        {"plus constant", "function f(a) { return a + 1000; }", unary({2147482647})},
        {"minus a large constant", "function f(a) { return a - 100000; }", unary({-2147383648})},
        {"times constant", "function f(a) { return a * 3; }", unary({715827882, -715827882})},
        {"times a large constant", "function f(a) { return a * 100000; }", {{0}, {1}, {-1}, {21474}, {-21474}}},
        {"even halves", "function f(a) { return a / 2; }", {{0}, {2}, {-2}, {1000}, {-2147483646}, {2147483646}}},
        {"remainders", "function f(a) { return a % 7; }", {{0}, {6}, {7}, {100}, {-8}, {2147483647}, {-2147483647}}},
        {"count down", "function f(n) { let c = 0; while (n > 0) { n--; c++; } return c; }", {{0}, {5}, {300}, {-3}}},
        {"compares",
         "function f(a, b) { let r = 0; if (a <= b) { r = r + 1; } if (a > b) { r = r + 10; } if (a >= b) { r = r + 100; } return r; }",
         {{1, 2}, {2, 1}, {3, 3}, {-4, 4}}},
        {"compares with constants",
         "function f(a) { let r = 0; if (a >= 10) { r = r + 1; } if (a <= 40000) { r = r + 2; } if (a > 50000) { r = r + 4; } return r; }",
         unary({10, 9, 40000, 40001, 50001})},
        {"multiples of three", "function f(n) { let c = 0; let i = 1; while (i <= n) { if (i % 3 == 0) { c++; } i++; } return c; }",
         {{0}, {2}, {3}, {10}, {100}}},
        {"and", "function f(a, b) { return a && b; }", {{1, 2}, {0, 2}, {-1, 0}, {5, -5}}},
        {"or", "function f(a, b) { return a || b; }", {{1, 2}, {0, 2}, {0, 0}, {0, -5}}},
        {"true", "function f(a) { let t = true; if (t) { a++; } return a; }", unary()},
        // Locals past r21 live in the spill area at r28.
        {"spilled locals",
         "function f(a) { let b = 0; let c = 0; let d = 0; let e = 0; let g = 0; let h = 0; let i = 0; let j = 0; let k = a;"
         " k++; k++; k--; j = k; return j; }",
         unary()},
    };
    for (const Case& c : cases) agree(c, host);
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

TEST(Ppc32OnEmulator, MixedWidthCorpusAgreesWithTheBytecodeMachine) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    const std::vector<Case> cases = {
        {"sum of a range", "function f(n) { let s = 0; let i = 0; while (i < n) { s = s + i; i++; } return s; }",
         {{0}, {1}, {10}, {1000}, {100000}, {-5}}},
        // A negative one-word value added into a wide slot.
        {"sum of negatives", "function f(a) { let s = 0; let i = a; while (i < 0) { s = s + i; i++; } return s; }",
         {{0}, {-1}, {-10}, {-70000}}},
        {"wide sums", "function f(a, b) { let s = 0; s = s + a; s = s + b; return s; }",
         {{1, 2}, {-5, 3}, {2147483647, 2147483647}, {-2147483648, -2147483648}, {-1, 1}}},
        {"wide differences", "function f(a, b) { let s = 0; s = s - a; s = s - b; return s; }",
         {{1, 2}, {-2147483648, -2147483648}, {2147483647, -2147483648}}},
        {"carry into the high word", "function f(a) { let s = 0; s = s + a; s++; s++; return s; }", unary({-2, 2147483647})},
        {"borrow from the high word", "function f(a) { let s = 0; s = s + a; s = s + a; s = s + 2; s--; return s; }",
         unary({2147483647, -2147483648})},
        {"scaled sums", "function f(n) { let s = 0; let i = 0; while (i < n) { s = s + i * 1000; i++; } return s; }",
         {{0}, {3}, {5000}}},
        // 2^32 has a low word of 0: a test of one word alone would read it as false.
        {"a wide value tested", "function f(a) { let w = 0; w = w + a; w = w + a; w = w + 2; let r = 0; if (w) { r = 1; } return r; }",
         unary({2147483647, -1})},
        // Four wide locals: the fourth and fifth live in the spill area, eight bytes each.
        {"spilled wide locals",
         "function f(a) { let p = 0; let q = 0; let r = 0; let s = 0; let t = 0; p = p + a; q = q + p; q = q + p; r = r + q;"
         " s = s + r; s = s + r; t = t + s; t = t + a; t++; t--; t--; return t; }",
         unary({2147483647, -2147483648})},
    };
    for (const Case& c : cases) agree(c, host);
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

TEST(Ppc32OnEmulator, DocumentedDifferencesOfTheMode) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    struct Diff {
        const char* what;
        const char* source;
        std::vector<double> input;
        double native;
    };
    const std::vector<Diff> diffs = {
        {"7 / 2 is 3", "function f(a) { return a / 2; }", {7}, 3},
        {"-7 / 2 is -3", "function f(a) { return a / 2; }", {-7}, -3},
        {"local sums wrap at 32 bits", "function f(a, b) { return a + b; }", {2147483647, 1}, -2147483648.0},
        {"a return without a value gives 0", "function f(a) { a++; }", {1}, 0},
    };
    for (const Diff& d : diffs) {
        SCOPED_TRACE(d.what);
        Subject jit(JitMode::PPC32, d.source, "f");
        std::vector<double> warm(d.input.size(), 1);
        for (int round = 0; round < 10; round++) jit.call(warm);
        ASSERT_TRUE(jit.compiled() && jit.compiled()->nativeCode != 0) << "not translated";
        EXPECT_EQ(jit.call(d.input), d.native);
    }
}

TEST(Ppc32OnEmulator, ExitsReleaseWhatTheFunctionOwns) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    const uint32_t array = 0x70001230;
    const auto dec = static_cast<uint32_t>(JitNative::jitArcDecAddr());
    const auto inc = static_cast<uint32_t>(JitNative::jitArcIncAddr());
    answerHelpers(host, [&](uint32_t id, const uint32_t* args) -> uint64_t {
        // The reference a count helper gets; the array helper takes no argument.
        calls.push_back({id, id == dec || id == inc ? args[0] : 0});
        if (id == JitNative::jitNewArrayEmptyAddr()) return static_cast<uint64_t>(array) << 32;
        // What the release and retain helpers leave in r3:r4 is of no use to the caller.
        return 0xDEADBEEFDEADBEEFull;
    });
    Subject arrays(JitMode::PPC32, "function f(a) { let x = []; return a - 1; }", "f");
    for (int round = 0; round < 10; round++) EXPECT_EQ(arrays.call({5}), 4);
    ASSERT_TRUE(arrays.compiled() && arrays.compiled()->nativeCode != 0);
    calls.clear();
    EXPECT_EQ(arrays.call({-5}), -6);
    // The array replaces the slot's initial 0, which is released; the exit releases the array.
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {static_cast<uint32_t>(JitNative::jitNewArrayEmptyAddr()), 0}, {dec, 0}, {dec, array}}));

    Subject strings(JitMode::PPC32, "function f(a) { let s = 'x'; let t = ''; t = s; return a * 3; }", "f");
    for (int round = 0; round < 10; round++) EXPECT_EQ(strings.call({2}), 6);
    ASSERT_TRUE(strings.compiled() && strings.compiled()->nativeCode != 0);
    calls.clear();
    EXPECT_EQ(strings.call({-2}), -6);
    // Each store retains the new string before it releases the old one; the exit releases both.
    ASSERT_EQ(calls.size(), 8u);
    const uint32_t x = calls[0].second, empty = calls[2].second;
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {inc, x}, {dec, 0}, {inc, empty}, {dec, 0}, {inc, x}, {dec, empty}, {dec, x}, {dec, x}}));

    // The ninth one-word local lives in the spill area; the exit releases it from there.
    Subject spilled(JitMode::PPC32,
                    "function f(a) { let b = 0; let c = 0; let d = 0; let e = 0; let h = 0; let i = 0; let j = 0; let x = []; return a; }",
                    "f");
    for (int round = 0; round < 10; round++) EXPECT_EQ(spilled.call({3}), 3);
    ASSERT_TRUE(spilled.compiled() && spilled.compiled()->nativeCode != 0);
    calls.clear();
    EXPECT_EQ(spilled.call({-3}), -3);
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {static_cast<uint32_t>(JitNative::jitNewArrayEmptyAddr()), 0}, {dec, 0}, {dec, array}}));
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

TEST(Ppc32OnEmulator, PropertyReadsOfOwnedObjects) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    const uint32_t object = 0x70004560;
    uint32_t receiver = 0;
    answerHelpers(host, [&](uint32_t id, const uint32_t* args) -> uint64_t {
        if (id == JitNative::jitNewObjectEmptyAddr()) return static_cast<uint64_t>(object) << 32;
        if (id != JitNative::jitGetPropIntAddr()) return 0;
        receiver = args[0];
        return static_cast<uint64_t>(static_cast<uint32_t>(-5)) << 32;
    });
    Subject read(JitMode::PPC32, "function f(a) { let o = {}; return o.x; }", "f");
    for (int round = 0; round < 12; round++) read.call({1});
    ASSERT_TRUE(read.compiled() && read.compiled()->nativeCode != 0);
    // The Int the helper answers is a number of 32 bits: -5 stays -5.
    EXPECT_EQ(read.call({1}), -5);
    EXPECT_EQ(receiver, object);
}

TEST(Ppc32OnEmulator, HelperIdsComeFromCtr) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    std::vector<uint32_t> ids;
    answerHelpers(host, [&](uint32_t id, const uint32_t*) -> uint64_t {
        ids.push_back(id);
        return 1234;
    });
    // The ids 8 and 7 arrive at the words 0x40000008 and 0x40000004, id 3 at 0x40000000: the
    // handler sees the ids themselves.
    Subject now(JitMode::PPC32, "function f(a) { let x = []; return Date.now(); }", "f");
    for (int round = 0; round < 12; round++) now.call({1});
    ASSERT_TRUE(now.compiled() && now.compiled()->nativeCode != 0);
    ids.clear();
    EXPECT_EQ(now.call({1}), 1234);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x40000008, 0x40000003, 0x40000007, 0x40000003}));
}

// Random functions of the translated shapes, each compiled and run natively on a few inputs.
TEST(Ppc32OnEmulator, RandomFunctionsAgreeWithTheBytecodeMachine) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    VxTest::Emu::RandomPpcFunction generator(20261218);
    std::mt19937 inputs(7);
    for (int n = 0; n < 150; n++) {
        std::string source = generator.next();
        Case c{"random", source.c_str(), {}};
        for (int i = 0; i < 5; i++)
            c.inputs.push_back({static_cast<double>(static_cast<int>(inputs() % 2001) - 1000),
                                static_cast<double>(static_cast<int>(inputs() % 2001) - 1000)});
        SCOPED_TRACE(source);
        agree(c, host);
    }
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

// Random functions whose wide locals gain and lose 32-bit sums, differences and products,
// called with one-word values large enough that these pass 32 bits.
TEST(Ppc32OnEmulator, RandomWideLocalsAgreeWithTheBytecodeMachine) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    VxTest::Emu::RandomPpcFunction generator(20261227, true);
    std::mt19937 inputs(11);
    int wrapping = 0;
    for (int n = 0; n < 150; n++) {
        std::string source = generator.next();
        Case c{"random wide", source.c_str(), {}};
        for (int i = 0; i < 5; i++)
            c.inputs.push_back({static_cast<double>(static_cast<int>(inputs() % 2001) - 1000),
                                static_cast<double>(static_cast<int>(inputs() % 2001) - 1000)});
        if (source.find(" * 1073741824)") != std::string::npos || source.find(" * 2147483647)") != std::string::npos) wrapping++;
        SCOPED_TRACE(source);
        agree(c, host);
    }
    // Products past 32 bits are among them.
    EXPECT_GE(wrapping, 5);
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

}  // namespace
