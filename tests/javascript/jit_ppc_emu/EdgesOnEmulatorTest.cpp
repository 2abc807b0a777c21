// Translated PowerPC code agrees with the machine at the edges: arguments of other kinds than
// the translation assumed run on the machine, an endless loop in the code is stopped by the time
// limit, also in a function translated code calls, and the differences the mode keeps are
// answered as kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "javascript/jit/JitMode.h"
#include "tests/support/emu/JsJitEdges.h"

namespace {

using VxTest::Emu::Edge;
using VxTest::Emu::EdgeRow;

const char* const addOne = "function g(a) { return a + 1; }";

}  // namespace

TEST(EdgesOnEmulator, Ppc32AgreesWithTheMachineAtTheEdges) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    std::vector<EdgeRow> rows = {
        {"an integer argument", addOne, "g(i)", "g(7)", Edge::Native},
        {"a fraction", addOne, "g(i)", "g(2.5)", Edge::Machine},
        {"a string", addOne, "g(i)", "g('7')", Edge::Machine},
        {"past 32 bits", addOne, "g(i)", "g(5000000000)", Edge::Machine},
        {"an array where a number was assumed", addOne, "g(i)", "g([1, 2])", Edge::Machine},
        {"no argument", addOne, "g(i)", "g()", Edge::Machine},
        {"-0", "function g(a) { return a; }", "g(i)", "1 / g(0 * -1)", Edge::Machine},
        // The translation takes the parameter as an object (the property read after the return is
        // never translated, but the slot's kind comes from the whole code).
        {"a number where an object was assumed", "function g(o, v) { return v; o.x; }", "g([1], i)", "g(5, 1)",
         Edge::Machine},
        {"an object where it was assumed", "function g(o, v) { return v; o.x; }", "g([1], i)", "g([2], 3)", Edge::Native},
        // A string parameter would be a slot that owns the caller's reference: refused.
        {"a string parameter", "function g(s, v) { s = 'x'; return v; }", "g('a', i)", "g(5, 1)", Edge::Refused},
        // -0 in the code only comes by negation, which is not translated.
        {"-0 returned", "function g(a) { var z = -0; return z; }", "g(i)", "1 / g(1)", Edge::Refused},
        {"compared with -0", "function g(a) { if (a < -0) { return 1; } return 0; }", "g(i)", "g(-1)", Edge::Refused},
        {"divided by -0", "function g(a) { return a / -0; }", "g(i)", "g(1) < 0", Edge::Refused},
        // A wide local gains or loses the whole sum, difference or product, as in the machine.
        {"a wide local less a product past 32 bits", "function g(a, b) { var y = a; y = y - b * 2; return y; }", "g(i, i)",
         "g(0, 1073741824)", Edge::Native},
        {"a wide local less a product past 32 bits, back within", "function g(a, b) { var y = a; y = y - b * 2; return y; }",
         "g(i, i)", "g(2147483647, 1073741824)", Edge::Native},
        {"a wide local plus a product", "function g(a, b) { var s = 0; s = s + a * b; return s; }", "g(i, i)",
         "g(65536, -65536)", Edge::Native},
        {"a wide local plus a sum", "function g(a, b) { var s = 0; s = s + (a + b); return s; }", "g(i, i)",
         "g(2147483647, 2147483647)", Edge::Native},
        {"a wide local less a difference", "function g(a, b) { var s = 1; s = s - (a - b); return s; }", "g(i, i)",
         "g(-2147483648, 2147483647)", Edge::Native},
        // The fourth wide local lives in the spill area.
        {"a spilled wide local plus a product",
         "function g(a, b) { var p = 0; var q = 0; var r = 0; var s = 0; p = p + a; q = q + a; r = r + a; s = s + a * b;"
         " return s; }",
         "g(i, i)", "g(65536, 65536)", Edge::Native},
        {"a wide local less a constant's difference", "function g(a) { var s = 0; s = s - (a - 100000); return s; }", "g(i)",
         "g(-2147483648)", Edge::Native},
        {"a loop past many budgets ends", "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s++; } return s; }", "g(i)",
         "g(200000)", Edge::Native},
        {"an endless loop is stopped by the limit", "function g(n) { var s = 0; while (n > 0) { s++; } return s; }", "g(0)",
         "g(1)", Edge::Stopped},
        // A stop leaves by the exit of a return, which releases the strings the code holds.
        {"a stopped loop holding a concatenated string",
         "function g(n) { var s = 'x'; var r = ''; r = s + 'y'; var k = 0; while (n > 0) { k++; } return k; }", "g(0)", "g(1)",
         Edge::Stopped},
        {"a stopped loop concatenating",
         "function g(n) { var s = 'x'; var r = ''; var k = 0; while (n > 0) { r = s + 'y'; k++; } return k; }", "g(0)", "g(1)",
         Edge::Stopped},
        // Kept: the mode computes its expressions in 32 bits.
        {"kept: expressions keep 32 bits", "function g(a, b) { return a + b; }", "g(i, i)", "g(2147483647, 1)", Edge::Kept,
         "number:-2147483648"},
        {"kept: / is the integer division", "function g(a) { return a / 2; }", "g(i)", "g(7)", Edge::Kept, "number:3"},
        {"kept: a return without a value is 0", "function g(a) { a++; }", "g(i)", "g(1)", Edge::Kept, "number:0"},
        {"kept: a wide local assigned a 32-bit expression gets its 32 bits",
         "function g(a, b) { var y = 0; y = y + a; y = a * b; return y; }", "g(i, i)", "g(65536, 65536)", Edge::Kept,
         "number:0"},
        // 32-bit integers have no -0.
        {"kept: a product of 0 and a negative number is 0", "function g(a, b) { return a * b; }", "g(i, i)", "1 / g(0, -5) < 0",
         Edge::Kept, "boolean:false"},
        VxTest::Emu::callStopBeforeAnArrayPush(),
        {"a stop in a callee comes before the caller's property store",
         VxTest::Emu::withSpin(
             "function g(m) { var o = {x: 0}; var k = 0; while (k < 3) { var t = spin(m); o.x = t; k++; } return k; }"),
         "g(0)", "g(1)", Edge::Stopped},
    };
    for (const auto& more : {VxTest::Emu::callStopRows(), VxTest::Emu::negativeZeroRows()}) rows.insert(rows.end(), more.begin(), more.end());
    for (const EdgeRow& row : rows) VxTest::Emu::expectEdge(row, Vx::Js::Jit::JitMode::PPC32, host);
    VxTest::Emu::expectAnEarlierStopMisleadsNoCaller(Vx::Js::Jit::JitMode::PPC32, host);
}

// The time limit's countdown costs a translated loop four instructions a turn (the count in the
// frame loaded, counted and stored, and the branch over the check): a loop of four (the fused
// compare and its branch, the step, the jump back) runs eight a turn. The count is kept in the
// data area between calls.
TEST(EdgesOnEmulator, Ppc32LoopCountdownCostsFourInstructionsATurn) {
    VxTest::Emu::JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    host.machine().countInstructions(true);
    auto jit = Vx::make<Vx::Js::JsRuntime>();
    jit->setJitMode(Vx::Js::Jit::JitMode::PPC32);
    EXPECT_EQ(VxTest::runScript(*jit, "function g(n) { var i = 0; while (i < n) { i++; } return i; }\n"
                                      "for (var k = 0; k < 12; k++) g(k);"),
              "");
    auto g = jit->getGlobal(VX_STR("g"));
    ASSERT_TRUE(g && g->functionValue && g->functionValue->compiled && g->functionValue->compiled->nativeCode != 0);
    auto instructions = [&](int turns) {
        const int64_t before = host.machine().instructionsRun();
        const int64_t calls = host.calls();
        EXPECT_EQ(VxTest::runScript(*jit, "emit('' + g(" + std::to_string(turns) + "));"), std::to_string(turns) + "\n");
        EXPECT_EQ(host.calls() - calls, 1);
        return host.machine().instructionsRun() - before;
    };
    const int64_t few = instructions(1000);
    const int64_t many = instructions(3000);
    EXPECT_EQ(many - few, 2000 * 8);
    // The count goes on from one call to the next: calls of 1,000 turns each reach the check.
    const int64_t checks = host.helperCalls();
    EXPECT_EQ(VxTest::runScript(*jit, "var t = 0; for (var k = 0; k < 70; k++) t += g(1000); emit('' + t);"), "70000\n");
    EXPECT_GT(host.helperCalls(), checks);
}
