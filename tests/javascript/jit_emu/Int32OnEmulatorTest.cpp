// INT32 code run as 68020 code in the emulator against the bytecode machine: each function is
// called past the JIT's threshold in a runtime whose native layer is the emulated 68020, so its
// later calls take the native road, and every answer must be the machine's (a runtime with the
// JIT off). Inputs are integers where the two agree; the documented differences of the mode
// (integer division, wrap at 32 bits, undefined returned as 0) are checked on their own, and the
// edges (EdgesOnEmulatorTest) where the two sides meet.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "tests/support/emu/JsJitOnMachine.h"

namespace {

using Vx::Js::JsValue;

// One script in a runtime of its own, with the function under test picked out of the globals. A
// machine subject and a JIT subject therefore share no state, and each counts its own calls.
struct Subject {
    Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    JsValue function;

    Subject(int32_t mode, const std::string& source, const char* name) {
        // The mode has to be set before the script runs, because a script may already call its
        // functions at the top level and warm them up there.
        runtime->setJitMode(mode);
        runtime->run(Vx::Lang::String::fromUtf8(source));
        auto found = runtime->getGlobal(Vx::Lang::String::fromUtf8(name));
        // An EXPECT and not an ASSERT, since the fatal form returns from the function and gtest
        // does not allow that in a constructor.
        EXPECT_TRUE(found && found->kind == Vx::Js::JsValueType::FUNCTION);
        if (found) function = *found;
    }
    // An answer that is not a number becomes NaN. NaN equals nothing, itself included, so two
    // subjects that both answer undefined fail the comparison and do not pass as agreeing.
    double call(const std::vector<double>& args) {
        std::vector<JsValue> values;
        for (double a : args) values.push_back(JsValue::fromNumber(a));
        JsValue r = runtime->callFunction(function, JsValue::fromUndefined(), values);
        return r.isNumber() ? r.numberValue : std::nan("");
    }
    // The pointer is borrowed from the function value and is good only while this subject lives.
    Vx::Js::JsCompiledFunction* compiled() { return function.functionValue ? function.functionValue->compiled.get() : nullptr; }
};

// The source must define a function named f, and inputs must not be empty: its first row also
// serves as the warm-up.
struct Case {
    const char* name;
    const char* source;
    std::vector<std::vector<double>> inputs;
};

// Runs each input on both; the first ten calls of the JIT subject warm it up (and are checked
// too), the rest run natively.
void agree(const Case& c, VxTest::Emu::JsJitOnMachine& host) {
    SCOPED_TRACE(c.name);
    Subject machine(Vx::Js::Jit::JitMode::NONE, c.source, "f");
    Subject jit(Vx::Js::Jit::JitMode::INT32, c.source, "f");
    for (int round = 0; round < 10; round++) EXPECT_EQ(jit.call(c.inputs[0]), machine.call(c.inputs[0]));
    ASSERT_TRUE(jit.compiled());
    // Equal answers alone would not show that native code ran, as a function left untranslated
    // would agree trivially.
    ASSERT_NE(jit.compiled()->nativeCode, 0) << "not translated";
    int64_t before = host.calls();
    for (const auto& input : c.inputs) {
        // Only the first argument is traced, so rows that differ in the second look alike in a
        // failure message.
        SCOPED_TRACE(input.empty() ? 0.0 : input[0]);
        EXPECT_EQ(jit.call(input), machine.call(input));
    }
    // Each input must have made exactly one native call. An input that fell back to the bytecode
    // machine would give the right answer but leave the count short.
    EXPECT_EQ(host.calls() - before, static_cast<int64_t>(c.inputs.size()));
}

}  // namespace

TEST(Int32OnEmulator, CorpusAgreesWithTheBytecodeMachine) {
    VxTest::Emu::JsJitOnMachine host;
    // Values whose sums, differences and products with the cases' constants stay in 32 bits.
    const std::vector<double> edges = {0, 1, -1, 7, -7, 100, 1000, 65535, -65536, 700000000, -700000000};
    // The extra values take one case to its limit: 715827882 * 3 is 2147483646, and 2147482647 +
    // 1000 is 2147483647. They cannot join the common edges, where another case would overflow on
    // them.
    auto unary = [&](std::initializer_list<double> extra = {}) {
        std::vector<std::vector<double>> v;
        for (double x : edges) v.push_back({x});
        for (double x : extra) v.push_back({x});
        return v;
    };
    auto pairs = [](std::initializer_list<std::pair<double, double>> ps) {
        std::vector<std::vector<double>> v;
        for (auto [a, b] : ps) v.push_back({a, b});
        return v;
    };
    // Inputs stop just short of where the mode departs from the machine: 46340 squared is
    // 2147395600 and still fits, 12! fits while 13! does not, and the halves are all even so that
    // no fraction arises. The last pair of max lies further apart than 32 bits can express, so a
    // comparison by the sign of a wrapped difference would get it wrong.
    const std::vector<Case> cases = {
        {"add", "function f(a, b) { return a + b; }", pairs({{1, 2}, {-5, 3}, {1000000, 2000000}, {2147483646, 1}, {-2147483647, -1}})},
        {"sub", "function f(a, b) { return a - b; }", pairs({{1, 2}, {0, -2147483647}, {-2147483647, 1}})},
        {"mul", "function f(a, b) { return a * b; }", pairs({{3, 4}, {-3, 4}, {46340, 46340}, {-65536, 32768}})},
        {"times constant", "function f(a) { return a * 3; }", unary({715827882, -715827882})},
        {"plus constant", "function f(a) { return a + 1000; }", unary({2147482647})},
        {"minus constant", "function f(a) { return a - 100000; }", unary({-2147383648})},
        {"sum loop", "function f(n) { let s = 0; let i = 0; while (i < n) { s = s + i; i++; } return s; }",
         {{0}, {1}, {10}, {100}, {1000}, {-5}}},
        {"count down", "function f(n) { let c = 0; while (n > 0) { n--; c++; } return c; }", {{0}, {5}, {300}, {-3}}},
        {"max", "function f(a, b) { if (a < b) return b; return a; }", pairs({{1, 2}, {2, 1}, {-1, -1}, {-2147483647, 2147483647}})},
        {"compares",
         "function f(a, b) { let r = 0; if (a <= b) { r = r + 1; } if (a > b) { r = r + 10; } if (a >= b) { r = r + 100; } return r; }",
         pairs({{1, 2}, {2, 1}, {3, 3}, {-4, 4}})},
        {"compare with constants", "function f(a) { if (a >= 10) return 1; if (a <= 20) return 2; return 3; }", unary({10, 9, 20, 21})},
        {"factorial", "function f(n) { let r = 1; let i = 2; while (i <= n) { r = r * i; i++; } return r; }", {{0}, {1}, {5}, {10}, {12}}},
        {"even halves", "function f(a) { return a / 2; }", {{0}, {2}, {-2}, {1000}, {-2147483646}, {2147483646}}},
        {"remainders", "function f(a) { return a % 7; }", {{0}, {6}, {7}, {100}, {-8}, {2147483647}, {-2147483647}}},
        {"locals", "function f(a, b) { let x = a + b; let y = a - b; let z = x * y; return z - 1; }", pairs({{5, 3}, {-5, 3}, {100, 100}})},
    };
    for (const Case& c : cases) agree(c, host);
    // The host is shared by all the cases, so this one count covers every native call made above.
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

TEST(Int32OnEmulator, DocumentedDifferencesOfTheMode) {
    VxTest::Emu::JsJitOnMachine host;
    struct Diff {
        const char* what;
        const char* source;
        std::vector<double> input;
        double native;
    };
    // The last field is the native answer. Division truncates toward zero, so -7 / 2 is -3 where
    // the machine has -3.5, and 65536 * 65536 is 2^32, whose low 32 bits are 0.
    const std::vector<Diff> diffs = {
        {"7 / 2 is 3", "function f(a) { return a / 2; }", {7}, 3},
        {"-7 / 2 is -3", "function f(a) { return a / 2; }", {-7}, -3},
        {"7 % 2 is 1", "function f(a) { return a % 2; }", {7}, 1},
        {"sums wrap at 32 bits", "function f(a, b) { return a + b; }", {2147483647, 1}, -2147483648.0},
        {"products wrap", "function f(a, b) { return a * b; }", {65536, 65536}, 0},
        {"op 81 returns 0", "function f(a) { a++; }", {1}, 0},
    };
    for (const Diff& d : diffs) {
        SCOPED_TRACE(d.what);
        Subject jit(Vx::Js::Jit::JitMode::INT32, d.source, "f");
        // Warming up with ones, one per parameter, brings the function to translation. These
        // answers go unchecked because they may change on the way: 1 / 2 is 0.5 on the machine and
        // 0 in native code.
        std::vector<double> warm(d.input.size(), 1);
        for (int round = 0; round < 10; round++) jit.call(warm);
        ASSERT_TRUE(jit.compiled() && jit.compiled()->nativeCode != 0) << "not translated";
        EXPECT_EQ(jit.call(d.input), d.native);
    }
}

TEST(Int32OnEmulator, AnOverflowingDivisionGivesThe68020sAnswer) {
    // Not used by name below, yet it must live as long as the test: it is the emulated 68020 under
    // the native layer through which callInt1 runs the code.
    VxTest::Emu::JsJitOnMachine host;
    // a / -1 and a / 1, by hand: DIVSL.L of -2147483648 by -1 sets V and leaves the registers.
    for (double divisor : {-1.0, 1.0}) {
        auto f = Vx::make<Vx::Js::JsCompiledFunction>();
        // The whole function is one division, local 0 by constant 0, and a return of the quotient.
        // Built by hand, it goes straight to tryCompile and needs no warm-up.
        f->code = {static_cast<int32_t>(Vx::Js::JsOp::DIV_LOCAL_CONST), 0, 0, static_cast<int32_t>(Vx::Js::JsOp::RETURN)};
        f->constants = {JsValue::fromNumber(divisor)};
        f->paramCount = 1;
        f->localCount = 1;
        f->paramSlots = {0};
        ASSERT_TRUE(Vx::Js::Jit::JitVm::tryCompile(*f, Vx::Js::Jit::JitMode::INT32, nullptr));
        ASSERT_NE(f->nativeCode, 0);
        // By -1 the true quotient is 2147483648, one more than 32 bits hold, so the dividend left
        // in the register is the answer. By 1 the quotient is the dividend itself, hence one
        // expectation for both.
        EXPECT_EQ(Vx::Js::Jit::JitNative::callInt1(f->nativeCode, INT32_MIN), INT32_MIN) << divisor;
        // An ordinary dividend shows that the division does take place and that the unchanged
        // answer above belongs to the overflow.
        EXPECT_EQ(Vx::Js::Jit::JitNative::callInt1(f->nativeCode, 12), divisor < 0 ? -12 : 12);
    }
}

TEST(Int32OnEmulator, TranslatedFunctionsCallEachOtherAndShowInTheStatistics) {
    VxTest::Emu::JsJitOnMachine host;
    // The script's own loop calls mix ten times while loading, so mix has had its warm-up before f
    // first calls it.
    Subject jit(Vx::Js::Jit::JitMode::INT32,
                "function mix(a, b, c) { let t = a * b; return t - c; }\n"
                "for (let i = 0; i < 10; i = i + 1) mix(i, i, i);\n"
                "function f(a) { return mix(a, 5, a); }",
                "f");
    // Twelve rounds span the change from bytecode to native code, and the answer must stay 3 * 5 -
    // 3 = 12 throughout.
    for (int round = 0; round < 12; round++) EXPECT_EQ(jit.call({3}), 12);
    ASSERT_TRUE(jit.compiled() && jit.compiled()->nativeCode != 0);
    EXPECT_EQ(jit.call({-7}), -28);
    std::string stats(jit.runtime->getJitStats()->view());
    // Compares the first line with its newline. Without any newline, npos + 1 wraps to 0 and the
    // empty text fails the comparison.
    EXPECT_EQ(stats.substr(0, stats.find('\n') + 1), "=== JIT stats: 2 function(s) compiled ===\n");
    // The text is matched only up to "runs=", so the test does not depend on the number of runs
    // counted.
    EXPECT_NE(stats.find("  mix  mode=INT32  runs="), std::string::npos) << stats;
    EXPECT_NE(stats.find("  f  mode=INT32  runs="), std::string::npos) << stats;
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}
