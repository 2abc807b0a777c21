// Translated PowerPC code agrees with the machine at the edges: arguments of other kinds than
// the translation assumed run on the machine, an endless loop in the code is stopped by the time
// limit, and the differences the mode keeps are answered as kept.
#include <gtest/gtest.h>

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
    const std::vector<EdgeRow> rows = {
        {"an integer argument", addOne, "g(i)", "g(7)", Edge::Native},
        {"a fraction", addOne, "g(i)", "g(2.5)", Edge::Machine},
        {"a string", addOne, "g(i)", "g('7')", Edge::Machine},
        {"past 32 bits", addOne, "g(i)", "g(5000000000)", Edge::Machine},
        {"an array where a number was assumed", addOne, "g(i)", "g([1, 2])", Edge::Machine},
        {"no argument", addOne, "g(i)", "g()", Edge::Machine},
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
    };
    for (const EdgeRow& row : rows) VxTest::Emu::expectEdge(row, Vx::Js::Jit::JitMode::PPC32, host);
}
