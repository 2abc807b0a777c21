// Translated 68020 code agrees with the machine at the edges, in both modes: arguments of other
// kinds than the translation assumed run on the machine, INT32 refuses constants it cannot hold,
// an endless loop in the code is stopped by the time limit, also in a function translated code
// calls, and the differences the modes keep are answered as kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitVm.h"
#include "tests/javascript/jit/Long64Scope.h"
#include "tests/support/emu/JsJitEdges.h"

namespace {

using VxTest::Emu::Edge;
using VxTest::Emu::EdgeRow;

const char* const addOne = "function g(a) { return a + 1; }";
const char* const endless = "function g(n) { var s = 0; while (n > 0) { s++; } return s; }";
const char* const lessThanAFraction = "function g(a) { if (a < 2.5) { return 1; } return 0; }";
const char* const remainderByAFraction = "function g(a) { if (a % 2.5 == 0) { return 1; } return 0; }";
const char* const holdsAConcatenation =
    "function g(n) { var s = 'x'; var r = ''; r = s + 'y'; var k = 0; while (n > 0) { k++; } return k; }";
const char* const concatenatesInTheLoop =
    "function g(n) { var s = 'x'; var r = ''; var k = 0; while (n > 0) { r = s + 'y'; k++; } return k; }";
const char* const counting = "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s++; } return s; }";

// A loop whose body is `count` increments of x.
std::string incrementsInALoop(int count) {
    std::string body;
    for (int k = 0; k < count; k++) body += "x++; ";
    return "function g(n) { var x = 0; for (var i = 0; i < n; i++) { " + body + "} return x; }";
}

// The rows both modes share: the entry checks, the loops, a stop inside a callee and -0.
std::vector<EdgeRow> entryAndLoopRows() {
    // The longest body whose back jump a short branch reached before loop heads counted down
    // the time limit's budget: it still translates, the back jump taking the word form.
    static const std::string sixtyIncrements = incrementsInALoop(60);
    std::vector<EdgeRow> rows = {
        {"an integer argument", addOne, "g(i)", "g(7)", Edge::Native},
        {"a fraction", addOne, "g(i)", "g(2.5)", Edge::Machine},
        {"a string", addOne, "g(i)", "g('7')", Edge::Machine},
        {"past 32 bits", addOne, "g(i)", "g(5000000000)", Edge::Machine},
        {"an array where a number was assumed", addOne, "g(i)", "g([1, 2])", Edge::Machine},
        {"no argument", addOne, "g(i)", "g()", Edge::Machine},
        {"-0", "function g(a) { return a; }", "g(i)", "1 / g(0 * -1)", Edge::Machine},
        // Parameters arrive as 32-bit integers in both modes, so a function with a string or an
        // object parameter is never translated: a number in its place meets no code that assumed
        // otherwise.
        {"a string parameter", "function g(s) { var n = s.length; return n; }", "g('ab' + i)", "g(5)", Edge::Refused},
        {"an object parameter", "function g(o) { var x = o.x; return x; }", "g({x: i})", "g(5)", Edge::Refused},
        {"a loop past many budgets ends", counting, "g(i)", "g(200000)", Edge::Native},
        {"an endless loop is stopped by the limit", endless, "g(0)", "g(1)", Edge::Stopped},
        {"a loop of 60 increments", sixtyIncrements.c_str(), "g(i)", "g(70000)", Edge::Native},
    };
    for (const auto& more : {VxTest::Emu::callStopRows(), VxTest::Emu::negativeZeroRows()}) rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

}  // namespace

TEST(EdgesOnEmulator, Int32AgreesWithTheMachineAtTheEdges) {
    VxTest::Emu::JsJitOnMachine host;
    std::vector<EdgeRow> rows = entryAndLoopRows();
    const std::vector<EdgeRow> own = {
        {"a string constant", "function g(a) { var s = \"5\"; return a + s; }", "g(i)", "g(1)", Edge::Refused},
        {"a string returned", "function g() { return \"abc\"; }", "g()", "g()", Edge::Refused},
        {"a fraction compared", "function g(a) { if (a < 2.5) return 1; return 0; }", "g(i)", "g(2)", Edge::Refused},
        // Kept: the mode's integer behaviour.
        {"kept: sums keep 32 bits", addOne, "g(i)", "g(2147483647)", Edge::Kept, "number:-2147483648"},
        {"kept: / is the integer division", "function g(a) { return a / 2; }", "g(i)", "g(7)", Edge::Kept, "number:3"},
        {"kept: a return without a value is 0", "function g(a) { a++; }", "g(i)", "g(1)", Edge::Kept, "number:0"},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    for (const EdgeRow& row : rows) VxTest::Emu::expectEdge(row, Vx::Js::Jit::JitMode::INT32, host);
    VxTest::Emu::expectAnEarlierStopMisleadsNoCaller(Vx::Js::Jit::JitMode::INT32, host);
}

TEST(EdgesOnEmulator, Long64AgreesWithTheMachineAtTheEdges) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Emu::JsJitOnMachine host;
    // The entry log's routine belongs to the driver's own runs.
    Vx::Js::Jit::JitVm::entryLogOff = true;
    std::vector<EdgeRow> rows = entryAndLoopRows();
    const std::vector<EdgeRow> own = {
        {"kept: a narrow local keeps 32 bits", "function g(a, b) { var x = a * b; return x; }", "g(i, i)", "g(65536, 65536)",
         Edge::Kept, "number:0"},
        // The fused compares and remainders hold their constant as a 32-bit immediate: a fraction
        // would be compared as its integer part.
        {"a fraction compared", lessThanAFraction, "g(i)", "g(2)", Edge::Refused},
        {"a fraction compared by >=", "function g(a) { if (a >= 2.5) { return 1; } return 0; }", "g(i)", "g(2)", Edge::Refused},
        {"a remainder by a fraction, -2", remainderByAFraction, "g(i)", "g(-2)", Edge::Refused},
        {"a remainder by a fraction, 2", remainderByAFraction, "g(i)", "g(2)", Edge::Refused},
        {"a remainder by a fraction, 4", remainderByAFraction, "g(i)", "g(4)", Edge::Refused},
        {"a fraction compared in a loop",
         "function g(n) { var c = 0; for (var i = 0; i < n; i++) { if (i < 1.5) { c++; } } return c; }", "g(i)", "g(5)",
         Edge::Refused},
        // A stop leaves by the exit of a return, which releases the strings the code holds.
        {"a stopped loop holding a concatenated string", holdsAConcatenation, "g(0)", "g(1)", Edge::Stopped},
        {"a stopped loop concatenating", concatenatesInTheLoop, "g(0)", "g(1)", Edge::Stopped},
        VxTest::Emu::callStopBeforeAnArrayPush(),
        {"an integer compared", "function g(a) { if (a < 3) { return 1; } return 0; }", "g(i)", "g(2)", Edge::Native},
        {"kept: / is the integer division", "function g(a) { return a / 2; }", "g(i)", "g(7)", Edge::Kept, "number:3"},
        {"kept: a return without a value is 0", "function g(a) { a++; }", "g(i)", "g(1)", Edge::Kept, "number:0"},
        // Past 2^53 by the loop's last step (9007201398030335, which the machine's doubles round to
        // ...336), then three single steps: exact in 64 bits, lost in the doubles (...336).
        {"kept: wide locals are 64-bit integers past 2^53",
         "function g(n, m) { var s = 0; for (var i = 0; i < n; i++) { s = s + m; } s = s + 1; s = s + 1; s = s + 1; return s; }",
         "g(i, i)", "g(4194305, 2147483647)", Edge::Kept, "number:9007201398030338"},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    for (const EdgeRow& row : rows) VxTest::Emu::expectEdge(row, Vx::Js::Jit::JitMode::LONG64, host);
    VxTest::Emu::expectAnEarlierStopMisleadsNoCaller(Vx::Js::Jit::JitMode::LONG64, host);
    Vx::Js::Jit::JitVm::entryLogOff = false;
}
