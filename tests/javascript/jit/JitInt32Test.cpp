// The JIT's door, its 32-bit integer translation and what the bytecode machine does with them:
// the mode dispatch, the refusal tables, the code made for the worked examples (read from a
// host over plain memory), the mends (parameter slots, divisors, direct calls, capacity, a
// branch of displacement 0), the offer at the threshold and the statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/jit/JitLoopBudget.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"
#include "tests/javascript/jit/MemoryHost.h"

namespace {

using Vx::Js::JsCompiledFunction;
using Vx::Js::JsOp;
using Vx::Js::JsValue;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitVm;

constexpr int32_t op(JsOp o) { return static_cast<int32_t>(o); }

Vx::Ref<JsCompiledFunction> fn(std::vector<int32_t> code, std::vector<double> constants = {}, int32_t params = 0,
                                int32_t locals = 0, std::vector<int32_t> slots = {}) {
    auto f = Vx::make<JsCompiledFunction>();
    f->code = std::move(code);
    for (double c : constants) f->constants.push_back(JsValue::fromNumber(c));
    f->paramCount = params;
    f->localCount = locals;
    f->paramSlots = slots.empty() && params > 0 ? std::vector<int32_t>() : slots;
    if (slots.empty()) {
        for (int32_t p = 0; p < params; p++) f->paramSlots.push_back(p);
    }
    return f;
}

std::vector<uint8_t> words(std::initializer_list<uint16_t> ws) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : ws) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

// The code of a translation made on the memory host: the whole buffer up to `length` bytes.
std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i > 0 && i % 2 == 0) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::vector<uint8_t> translate(VxTest::Jit::MemoryHost& host, JsCompiledFunction& f, size_t length) {
    EXPECT_TRUE(JitVm::tryCompile(f, JitMode::INT32, nullptr));
    if (f.nativeCode == 0) return {};
    return host.code(f, length);
}

const int32_t RET = op(JsOp::RETURN);

Vx::Ref<JsCompiledFunction> named(Vx::Ref<JsCompiledFunction> f) {
    f->constants.push_back(JsValue::fromString(VX_STR("g")));
    return f;
}

}  // namespace

TEST(JitEntry, ModesDispatch) {
    auto good = fn({op(JsOp::ADD_LOCAL_LOCAL), 0, 1, RET}, {}, 2, 2);
    int64_t before = JitVm::attemptCount();
    EXPECT_FALSE(JitVm::tryCompile(*good, JitMode::NONE, nullptr));
    EXPECT_EQ(JitVm::attemptCount(), before);
    EXPECT_FALSE(JitVm::tryCompile(nullptr, JitMode::INT32, nullptr));
    // ARM64 checks and declines (LONG64 and PPC32 have tests of their own).
    for (int32_t mode : {JitMode::ARM64}) EXPECT_FALSE(JitVm::tryCompile(*good, mode, nullptr)) << mode;
    for (int32_t mode : {JitMode::INT32, 7, -1}) EXPECT_TRUE(JitVm::tryCompile(*good, mode, nullptr)) << mode;
    EXPECT_EQ(good->nativeCode, 0);
    EXPECT_EQ(good->nativeSize, 0);
    EXPECT_EQ(JitVm::regForSlot(0), 2);
    EXPECT_EQ(JitVm::regForSlot(5), 7);
    EXPECT_EQ(JitMode::getValue(3), 3);
}

TEST(JitEntry, EligibilityRefusals) {
    const int32_t PC = op(JsOp::PUSH_CONST), LL = op(JsOp::LOAD_LOCAL);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Vx::Ref<JsCompiledFunction> f;
        bool ok;
    };
    std::vector<int32_t> long192(190, op(JsOp::LINE));
    long192.push_back(op(JsOp::RETURN_UNDEFINED));
    long192.push_back(op(JsOp::RETURN_UNDEFINED));
    std::vector<int32_t> long193 = long192;
    long193.push_back(op(JsOp::RETURN_UNDEFINED));
    std::vector<Case> cases = {
        {"192 ints", fn(long192), true},
        {"193 ints", fn(long193), false},
        {"6 locals", fn({RET}, {}, 0, 6), true},
        {"7 locals", fn({RET}, {}, 0, 7), false},
        {"7 parameters", fn({RET}, {}, 7, 6, {0, 1, 2, 3, 4, 5, 0}), false},
        {"slot 5", fn({LL, 5, RET}), true},
        {"slot 6", fn({LL, 6, RET}), false},
        {"slot -1", fn({LL, -1, RET}), false},
        {"2147483647", fn({PC, 0, RET}, {2147483647.0}), true},
        {"2147483648", fn({PC, 0, RET}, {2147483648.0}), false},
        {"-2147483648", fn({PC, 0, RET}, {-2147483648.0}), true},
        {"-2147483649", fn({PC, 0, RET}, {-2147483649.0}), false},
        // Constants the mode cannot hold exactly.
        {"1.5", fn({PC, 0, RET}, {1.5}), false},
        {"NaN", fn({PC, 0, RET}, {nan}), false},
        {"-0", fn({PC, 0, RET}, {-0.0}), false},
        {"compare with 2.5", fn({op(JsOp::JUMP_IF_NOT_LT_CONST), 0, 0, 5, RET, RET}, {2.5}, 1, 1), false},
        {"constant index = length", fn({PC, 1, RET}, {1.0}), false},
        {"op 70 with 4 arguments", fn({op(JsOp::CALL), 4, RET}), false},
        {"only op 81", fn({op(JsOp::RETURN_UNDEFINED)}), true},
        {"endless loop", fn({op(JsOp::JUMP), 0}), false},
        {"op 20 after the return", fn({RET, op(JsOp::ADD)}), false},
        {"operand past the end", fn({RET, LL}), false},
        {"mod by a local", fn({op(JsOp::MOD_LOCAL_LOCAL), 0, 1, RET}, {}, 2, 2), false},
        {"divide by a local", fn({op(JsOp::DIV_LOCAL_LOCAL), 0, 1, RET}, {}, 2, 2), false},
        {"jump if a % b", fn({op(JsOp::JUMP_IF_MOD_ZERO_LOCAL), 0, 1, 4, RET}, {}, 2, 2), false},
        {"divide by 0", fn({op(JsOp::DIV_LOCAL_CONST), 0, 0, RET}, {0.0}, 1, 1), false},
        {"divide by -1", fn({op(JsOp::DIV_LOCAL_CONST), 0, 0, RET}, {-1.0}, 1, 1), true},
        {"mod by -1", fn({op(JsOp::MOD_LOCAL_CONST), 0, 0, RET}, {-1.0}, 1, 1), false},
        {"jump if a % -1", fn({op(JsOp::JUMP_IF_MOD_ZERO_CONST), 0, 0, 5, RET, RET}, {-1.0}, 1, 1), false},
        {"jump if a % 0.5 (0)", fn({op(JsOp::JUMP_IF_MOD_ZERO_CONST), 0, 0, 5, RET, RET}, {0.5}, 1, 1), false},
        {"parameter slot 6", fn({RET}, {}, 1, 6, {6}), false},
        {"parameter slot -1", fn({RET}, {}, 1, 6, {-1}), false},
        {"a call on this host", named(fn({op(JsOp::LOAD_NAME), 0, op(JsOp::CALL), 0, RET})), false},
        // An empty if body: the branch would land on the very next instruction.
        {"displacement 0", fn({op(JsOp::JUMP_IF_ZERO), 2, RET}), false},
        {"target inside an op", fn({op(JsOp::JUMP), 1, RET}), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.f->jitTried = true;
        EXPECT_EQ(JitVm::tryCompile(*c.f, JitMode::INT32, nullptr), c.ok);
        EXPECT_EQ(c.f->nativeCode, 0);
    }
}

TEST(JitEntry, BranchesOutOfShortReachFailAndFreeTheBuffer) {
    VxTest::Jit::MemoryHost host;
    // 40 pushes of 1000 (6 bytes each) between a loop head and its back jump: over 128 bytes.
    std::vector<int32_t> code = {op(JsOp::LINE), 1};
    for (int i = 0; i < 40; i++) code.insert(code.end(), {op(JsOp::PUSH_CONST), 0});
    code.insert(code.end(), {op(JsOp::JUMP_IF_NONZERO), 0, RET});
    auto far = fn(code, {1000.0});
    EXPECT_FALSE(JitVm::tryCompile(*far, JitMode::INT32, nullptr));
    EXPECT_EQ(far->nativeCode, 0);
    EXPECT_TRUE(host.live.empty());
    // 18 pushes (108 bytes) after the loop head's 10-byte countdown stay in reach.
    code.erase(code.begin() + 2, code.begin() + 46);
    auto near = fn(code, {1000.0});
    EXPECT_TRUE(JitVm::tryCompile(*near, JitMode::INT32, nullptr));
    EXPECT_NE(near->nativeCode, 0);
    EXPECT_EQ(host.live.size(), 1u);
}

TEST(JitInt32, WorkedExamplesOnAHostThatKeepsTheCode) {
    VxTest::Jit::MemoryHost host;
    auto add = fn({op(JsOp::ADD_LOCAL_LOCAL), 0, 1, RET}, {}, 2, 2);
    // movem.l d2-d7,-(sp); move.l 28(sp),d2; move.l 32(sp),d3; move.l d2,d0; add.l d3,d0;
    // movem.l (sp)+,d2-d7; rts
    EXPECT_EQ(translate(host, *add, 22), words({0x48E7, 0x3F00, 0x242F, 0x001C, 0x262F, 0x0020, 0x2002, 0xD083, 0x4CDF, 0x00FC, 0x4E75}));
    EXPECT_EQ(add->nativeSize, 4 * 8 + 32);
    ASSERT_FALSE(JitVm::compiledFunctions.empty());
    EXPECT_EQ(JitVm::compiledFunctions.back().get(), add.get());
    EXPECT_EQ(host.flushes, 1);

    struct Push {
        double value;
        std::vector<uint8_t> bytes;
    };
    for (const Push& p : std::vector<Push>{{100, words({0x7064})}, {1000, words({0x203C, 0x0000, 0x03E8})},
                                           {-2, words({0x70FE})}}) {
        SCOPED_TRACE(p.value);
        auto f = fn({op(JsOp::PUSH_CONST), 0, RET}, {p.value});
        std::vector<uint8_t> code = translate(host, *f, 4 + p.bytes.size() + 6);
        std::vector<uint8_t> expected = words({0x48E7, 0x3F00});
        expected.insert(expected.end(), p.bytes.begin(), p.bytes.end());
        for (uint8_t b : words({0x4CDF, 0x00FC, 0x4E75})) expected.push_back(b);
        EXPECT_EQ(code, expected);
    }

    // A loop: for (i = 0; i < n; i++) s += i; with a forward exit and a backward jump.
    // 0: push 0  2: store s(1)  4: push 0  6: store i(2)  8: if !(i < n) goto 20
    // 12: load i  14: s += top  16: i++  18: goto 8  20: load s  22: return
    auto loop = fn({op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 1, op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 2,
                    op(JsOp::JUMP_IF_NOT_LT_LOCAL), 2, 0, 20, op(JsOp::LOAD_LOCAL), 2, op(JsOp::LOCAL_ADD_ASSIGN), 1,
                    op(JsOp::INC_LOCAL), 2, op(JsOp::JUMP), 8, op(JsOp::LOAD_LOCAL), 1, RET},
                   {0.0}, 1, 3);
    // The loop head (index 8) counts the budget word down first: subq.l #1, (cell).l and beq.w to
    // the check after the code, which refills the word, calls the host's check with d0, d1 and
    // a1 saved, and goes back to the compare, or past the time limit to the stop exit (st of the
    // stop word after the budget word, then the exit of a return, before the check).
    std::vector<uint8_t> code = translate(host, *loop, 94);
    ASSERT_EQ(code.size(), 94u);
    const uint16_t cellHi = static_cast<uint16_t>(code[18] << 8 | code[19]);
    const uint16_t cellLo = static_cast<uint16_t>(code[20] << 8 | code[21]);
    const auto stopLo = static_cast<uint16_t>(cellLo + 4);
    EXPECT_EQ(hex(code), hex(words({0x48E7, 0x3F00, 0x242F, 0x001C, 0x7000, 0x2600, 0x7000, 0x2800, 0x53B9, cellHi, cellLo, 0x6700,
                           0x0022, 0xB882, 0x6C08, 0x2004, 0xD680, 0x5284, 0x60EA, 0x2003, 0x4CDF, 0x00FC, 0x4E75, 0x50F9,
                           cellHi, stopLo, 0x4CDF, 0x00FC, 0x4E75, 0x23FC, 0x0001, 0x0000, cellHi, cellLo, 0x48E7, 0xC040,
                           0x207C, 0x4000, 0x003F, 0x4E90, 0x4A81, 0x4CDF, 0x0203, 0x6600, 0xFFD6, 0x6000, 0xFFBE})));
    // The word is the first of the code's data area, which the host keeps apart from the code,
    // and holds the count.
    const uint32_t cell = static_cast<uint32_t>(cellHi) << 16 | cellLo;
    int64_t area = 0;
    for (const auto& [h, size] : host.data) {
        if (static_cast<uint32_t>(h) == cell) area = h;
    }
    ASSERT_NE(area, 0);
    EXPECT_EQ(host.readByte(area, 0) << 24 | host.readByte(area, 1) << 16 | host.readByte(area, 2) << 8 | host.readByte(area, 3),
              Vx::Js::Jit::JitLoopBudget::iterations);
}

TEST(JitInt32, DirectCallsOnlyOfThisBackEndsIntegerCode) {
    VxTest::Jit::MemoryHost host;
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->setJitMode(JitMode::NONE);
    VxTest::runScript(*runtime, "function g(a, b) { return a - b; } function h(a) { return a; } g(1, 2); h(1);");
    auto g = runtime->getGlobal(VX_STR("g"));
    auto h = runtime->getGlobal(VX_STR("h"));
    ASSERT_TRUE(g && g->functionValue->compiled && h && h->functionValue->compiled);
    Vx::Js::JsScope* scope = h->functionValue->closure;
    JsCompiledFunction& callee = *g->functionValue->compiled;
    ASSERT_TRUE(JitVm::tryCompile(callee, JitMode::INT32, scope));
    ASSERT_NE(callee.nativeCode, 0);

    auto caller = [&](std::vector<int32_t> code) {
        auto f = fn(std::move(code), {5.0}, 1, 1);
        f->constants.push_back(JsValue::fromString(VX_STR("g")));
        return f;
    };
    // g(x, 5): push 5, push x, movea.l #g, a0; jsr (a0); lea 8(sp), sp
    std::vector<int32_t> call = {op(JsOp::LOAD_NAME), 1, op(JsOp::LOAD_LOCAL), 0, op(JsOp::PUSH_CONST), 0, op(JsOp::CALL), 2, RET};
    auto ok = caller(call);
    ASSERT_TRUE(JitVm::tryCompile(*ok, JitMode::INT32, scope));
    auto handle = static_cast<uint32_t>(callee.nativeCode);
    EXPECT_EQ(host.code(*ok, 34), words({0x48E7, 0x3F00, 0x242F, 0x001C, 0x2F3C, 0x0000, 0x0005, 0x2F02, 0x207C,
                                         static_cast<uint16_t>(handle >> 16), static_cast<uint16_t>(handle), 0x4E90, 0x4FEF,
                                         0x0008, 0x4CDF, 0x00FC, 0x4E75}));

    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const int64_t own = callee.nativeCode;
    std::vector<Case> refusals = {
        {"returns an object", [&] { callee.returnsObject = true; }},
        {"returns a double", [&] { callee.returnsDouble = true; }},
        {"another back end's handle", [&] { callee.nativeCode = 0x12345678; }},
        {"no native code", [&] { callee.nativeCode = 0; }},
        {"different parameter count", [&] { callee.paramCount = 3; }},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        c.prepare();
        auto f = caller(call);
        EXPECT_FALSE(JitVm::tryCompile(*f, JitMode::INT32, scope));
        callee.returnsObject = callee.returnsDouble = false;
        callee.nativeCode = own;
        callee.paramCount = 2;
    }
    auto four = caller({op(JsOp::LOAD_NAME), 1, op(JsOp::LOAD_LOCAL), 0, op(JsOp::LOAD_LOCAL), 0, op(JsOp::LOAD_LOCAL), 0,
                        op(JsOp::LOAD_LOCAL), 0, op(JsOp::CALL), 4, RET});
    EXPECT_FALSE(JitVm::tryCompile(*four, JitMode::INT32, scope));
    auto wide = caller({op(JsOp::LOAD_NAME), 1, op(JsOp::LOAD_LOCAL), 9, op(JsOp::LOAD_LOCAL), 0, op(JsOp::CALL), 2, RET});
    EXPECT_FALSE(JitVm::tryCompile(*wide, JitMode::INT32, scope));
}

TEST(JitInt32, AFaultInATranslationLeavesTheFunctionInterpreted) {
    VxTest::Jit::MemoryHost host;
    host.failAllocation = true;
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    EXPECT_EQ(VxTest::runScript(*runtime,
                                "function f(a, b) { return a + b; } var s = 0; for (var i = 0; i < 20; i++) s += f(i, 1);"
                                "if (s === 210) emit('ok');"),
              "ok\n");
    auto f = runtime->getGlobal(VX_STR("f"));
    ASSERT_TRUE(f && f->functionValue->compiled);
    EXPECT_TRUE(f->functionValue->compiled->jitTried);
    EXPECT_EQ(f->functionValue->compiled->nativeCode, 0);
    EXPECT_EQ(host.calls, 0);
}

TEST(JitEntry, TheMachineOffersAtTheThresholdOrTheFirstCall) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    VxTest::runScript(*runtime, "function f(x) { return x + 1; } function g(x) { return x; } f(1); g(1);");
    auto f = runtime->getGlobal(VX_STR("f"));
    auto g = runtime->getGlobal(VX_STR("g"));
    ASSERT_TRUE(f && f->functionValue->compiled && g && g->functionValue->compiled);
    EXPECT_FALSE(f->functionValue->compiled->jitTried);
    g->functionValue->compiled->lowThreshold = true;
    g->functionValue->compiled->callCount = 0;
    int64_t before = JitVm::attemptCount();
    VxTest::runScript(*runtime, "g(2);");
    EXPECT_TRUE(g->functionValue->compiled->jitTried);
    EXPECT_EQ(JitVm::attemptCount(), before + 1);
    // Translated and dropped on this host: the function stays in the machine, never offered again.
    EXPECT_EQ(VxTest::runScript(*runtime, "for (var i = 0; i < 30; i++) if (g(i) !== i) emit('wrong'); emit('done');"), "done\n");
    EXPECT_EQ(JitVm::attemptCount(), before + 1);
    EXPECT_EQ(g->functionValue->compiled->nativeCode, 0);
    EXPECT_EQ(std::string(runtime->getJitStats()->view()), "=== JIT stats: 0 function(s) compiled ===\n");
}

TEST(JitEntry, StatisticsText) {
    auto& list = JitVm::compiledFunctions;
    const size_t before = list.size();
    auto sum = Vx::make<JsCompiledFunction>();
    sum->name = VX_STR("sum");
    sum->long64 = true;
    sum->callCount = 10;
    sum->nativeSize = 120;
    auto anon = Vx::make<JsCompiledFunction>();
    anon->nativeSize = 64;
    anon->callCount = -1;
    auto empty = Vx::make<JsCompiledFunction>();
    empty->name = VX_STR("");
    list.push_back(sum);
    list.push_back(anon);
    list.push_back(empty);
    std::string text(JitVm::printJitStats()->view());
    list.resize(before);
    EXPECT_EQ(text,
              "=== JIT stats: 3 function(s) compiled ===\n"
              "  sum  mode=LONG64  runs=10  size=120b\n"
              "  <anon>  mode=INT32  runs=-1  size=64b\n"
              "  <anon>  mode=INT32  runs=0  size=0b\n");
}

// A translation's code and its data area (the loop's budget word) go back to the native layer
// when its runtime goes, on a host that keeps code.
TEST(JitInt32, ARuntimesTranslationsGiveBackTheirCodeAndData) {
    VxTest::Jit::MemoryHost host;
    const size_t codeBefore = host.live.size(), dataBefore = host.data.size();
    for (int round = 0; round < 20; round++) {
        auto runtime = Vx::make<Vx::Js::JsRuntime>();
        runtime->setJitMode(JitMode::INT32);
        VxTest::runScript(*runtime, "function f(n) { var s = 0; while (n > 0) { s++; n--; } return s; }"
                                    "for (var i = 0; i < 12; i++) f(3);");
        auto f = runtime->getGlobal(VX_STR("f"));
        ASSERT_TRUE(f && f->functionValue->compiled);
        ASSERT_NE(f->functionValue->compiled->nativeCode, 0) << round;
        ASSERT_NE(f->functionValue->compiled->nativeData, 0) << round;
        EXPECT_EQ(host.data.size(), dataBefore + 1) << round;
    }
    EXPECT_EQ(host.live.size(), codeBefore);
    EXPECT_EQ(host.data.size(), dataBefore);
}
