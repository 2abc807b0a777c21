// 32-bit PowerPC template code from the script compiler's output, run in the emulator (big
// endian): the interpreter's answers, and the System V registers kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/emu/RandomIntProgram.h"
#include "tests/support/emu/ScriptEdges.h"
#include "tests/support/emu/ScriptOnMachine.h"

namespace {

using namespace Vx::Script;
using VxTest::Emu::Arch;
using VxTest::Emu::ScriptOnMachine;

ScriptValue I(int32_t v) { return ScriptValue::ofInt(v); }

}  // namespace

TEST(Ppc32Template, GivesTheInterpretersAnswers) {
    // The methods cover recursion, wrapping arithmetic, objects with a map, a failing division and
    // deep calls. In big, the "- -1" adds one by way of a negated constant.
    ScriptOnMachine run(Arch::Ppc32,
                        "class Box(var label: String, var count: Int) {\n"
                        "    fun grow(by: Int): Int { this.count = this.count + by\n return this.count }\n"
                        "}\n"
                        "class Main {\n"
                        "    static fun fib(n: Int): Int { if (n < 2) { return n }\n return fib(n - 1) + fib(n - 2) }\n"
                        "    static fun big(n: Int): Int { return n * 70000 - -1 }\n"
                        "    static fun boxes(n: Int): String {\n"
                        "        var b = new Box(\"b\", n)\n var m = new HashMap<String, Int>()\n m.set(\"k\", b.grow(2))\n"
                        "        return b.label + m.get(\"k\").toString() + m.getSize().toString()\n"
                        "    }\n"
                        "    static fun div(a: Int, b: Int): Int { return a / b }\n"
                        "    static fun down(n: Int): Int { if (n == 0) { return 0 }\n return 1 + down(n - 1) }\n"
                        "}\n");
    struct Call {
        const char* method;
        std::vector<ScriptValue> args;
    };
    // big(-40000) is -2800000000 + 1, which wraps to 1494967297. boxes(3) grows the count to 5 and
    // joins "b", 5 and the map's size 1. down(200) must still return 200, while down(100000) is
    // there to run into the depth limit, where both sides have to fail alike.
    const Call calls[] = {{"fib", {I(15)}},          {"big", {I(-40000)}},  {"boxes", {I(3)}},
                          {"div", {I(7), I(0)}},     {"div", {I(INT32_MIN), I(-1)}},
                          {"down", {I(200)}},        {"down", {I(100000)}}};
    for (const Call& c : calls) {
        SCOPED_TRACE(c.method);
        // Results and raised errors are both compared as text, so a call that fails must fail with
        // the same message.
        EXPECT_EQ(run.native("Main", c.method, c.args), run.interpreted("Main", c.method, c.args));
    }
    // A literal answer, because the comparison above cannot notice an error that both sides share.
    EXPECT_EQ(run.native("Main", "fib", {I(20)}), "INT 6765");
    // Also covers the calls above that raised: leaving through an error must keep the registers
    // just as a normal return does.
    EXPECT_EQ(run.machine().conventionFaults(), 0);
    // PowerPC has no direct compiler.
    EXPECT_EQ(run.direct("Main", "big", {I(1)}), std::nullopt);
}

// Random Int-only methods as template code against the interpreter.
TEST(Ppc32Differential, RandomIntMethodsAgreeWithTheInterpreter) {
    // Each seed gets its own program and its own machine, so the convention check at the end of
    // the pass speaks for that seed alone.
    for (uint32_t seed = 11; seed <= 14; seed++) {
        VxTest::Emu::RandomIntProgram random(seed);
        // Four methods, called below as f0 to f3; keep this count and the loop's bound equal.
        std::string source = random.source(4);
        SCOPED_TRACE(source);
        ScriptOnMachine run(Arch::Ppc32, source);
        for (int m = 0; m < 4; m++) {
            std::string name = "f" + std::to_string(m);
            // INT32_MIN with -1 is the division whose true quotient, 2147483648, does not fit an
            // Int; INT32_MAX with 2 makes sums and products wrap.
            for (auto [a, b] : {std::pair{3, -7}, std::pair{INT32_MIN, -1}, std::pair{INT32_MAX, 2}}) {
                std::vector<ScriptValue> args = {I(a), I(b)};
                EXPECT_EQ(run.native("Main", name.c_str(), args), run.interpreted("Main", name.c_str(), args)) << name;
            }
        }
        EXPECT_EQ(run.machine().conventionFaults(), 0);
    }
}

// Translated code agrees with the machine at the edges: loops stop at the limits as the
// interpreter's do; the template code keeps no difference (every instruction but the jumps
// and returns is the op executor's).
TEST(Ppc32Edges, TranslatedCodeAgreesWithTheMachineAtTheEdges) {
    using VxTest::Emu::Edge;
    using VxTest::Emu::Way;
    ScriptOnMachine run(Arch::Ppc32, VxTest::Emu::edgeProgram({}));
    // Only the template rows are gathered; the direct loop rows are left out because this
    // processor has no direct code to run them.
    std::vector<Edge> rows = VxTest::Emu::templateLoopEdges();
    for (Edge& row : VxTest::Emu::templateCallEdges()) rows.push_back(row);
    // No row has a sixth field, the place for an answer that differs from the interpreter's: here
    // the machine must give the listed one. wraps turns 2147483647 + 1 into a negative Int before
    // comparing, hence 0.
    const std::vector<Edge> more = {
        {"a zero divisor", Way::Template, "div", {I(7), I(0)}, "raises script: division by zero"},
        {"a zero modulus", Way::Template, "mod", {I(7), I(0)}, "raises script: modulo by zero"},
        {"the minimum Int by -1", Way::Template, "div", {I(INT32_MIN), I(-1)}, "INT -2147483648"},
        {"an overflow before a compare", Way::Template, "wraps", {I(INT32_MAX)}, "INT 0"},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    VxTest::Emu::checkEdges(run, rows);
}
