// arm64 code from the script compiler's output, run in the emulator: template code gives the
// interpreter's answers; direct code gives them for Int-only static methods, except the
// differences its 64-bit slots document, and refuses what its 2,048-byte frame cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/jit/arm64/Arm64Compiler.h"
#include "script/program/ScriptOp.h"
#include "tests/support/emu/RandomIntProgram.h"
#include "tests/support/emu/ScriptEdges.h"
#include "tests/support/emu/ScriptOnMachine.h"

namespace {

using namespace Vx::Script;
using VxTest::Emu::Arch;
using VxTest::Emu::ScriptOnMachine;

// Shortens the argument lists below; the int32_t parameter keeps INT32_MIN and INT32_MAX exact.
ScriptValue I(int32_t v) { return ScriptValue::ofInt(v); }

// Both the template and the direct test run this source, so a change here moves both. The methods
// that take and return only Int are the ones direct code can compile; boxes (a String result) and
// overflow (a Bool result) are there for template code to run and for direct code to refuse.
const char* program =
    "class Box(var label: String, var count: Int) {\n"
    "    fun grow(by: Int): Int { this.count = this.count + by\n return this.count }\n"
    "}\n"
    "class Main {\n"
    "    static fun loop(n: Int): Int {\n"
    "        var a = 0\n var b = 1\n"
    "        while (n > 0) { var t = a + b\n a = b\n b = t\n n = n - 1 }\n"
    "        return a\n"
    "    }\n"
    "    static fun mix(a: Int, b: Int, c: Int, d: Int): Int { return (a * b - c) / d + a % d }\n"
    "    static fun div(a: Int, b: Int): Int { return a / b }\n"
    "    static fun mod(a: Int, b: Int): Int { return a % b }\n"
    "    static fun logic(a: Int, b: Int): Int {\n"
    "        if (!(a <= b) || a == b && true != false) { return 1 }\n return -a\n"
    "    }\n"
    "    static fun boxes(n: Int): String {\n"
    "        var b = new Box(\"b\", n)\n var list = new List<Int>()\n list.add(b.grow(2))\n"
    "        return b.label + list.get(0).toString() + list.getSize().toString()\n"
    "    }\n"
    "    static fun overflow(a: Int): Bool { return a + 1 > 0 }\n"
    "}\n";

}  // namespace

TEST(Arm64Template, GivesTheInterpretersAnswers) {
    ScriptOnMachine run(Arch::Arm64, program);
    struct Call {
        const char* method;
        std::vector<ScriptValue> args;
    };
    // Traced by hand: loop(30) walks the Fibonacci numbers to 832040; mix gives (-21 - 5) / 4 + 7
    // % 4, where -26 / 4 leaves a remainder and so shows the rounding direction; logic(3, 2)
    // returns 1 through the negated compare, while logic(1, 2) falls through to -1; boxes(40)
    // joins "b", 42 and 1. The last call wraps to the minimum Int before its compare.
    const Call calls[] = {{"loop", {I(30)}},         {"mix", {I(7), I(-3), I(5), I(4)}},
                          {"div", {I(7), I(0)}},     {"mod", {I(INT32_MIN), I(-1)}},
                          {"logic", {I(3), I(2)}},   {"logic", {I(1), I(2)}},
                          {"boxes", {I(40)}},        {"overflow", {I(INT32_MAX)}}};
    for (const Call& c : calls) {
        SCOPED_TRACE(c.method);
        // Both sides are text that covers raised errors too, so the call with a zero divisor has
        // to fail with the same message in both.
        EXPECT_EQ(run.native("Main", c.method, c.args), run.interpreted("Main", c.method, c.args));
    }
    // The comparison above would also pass if both sides were wrong in the same way; this pins the
    // actual message.
    EXPECT_EQ(run.native("Main", "div", {I(7), I(0)}), "raises script: division by zero");
    // Checked once, after the calls, since they all run on the one machine held by run.
    EXPECT_EQ(run.machine().conventionFaults(), 0);
}

TEST(Arm64Direct, IntOnlyMethodsGiveTheInterpretersAnswers) {
    ScriptOnMachine run(Arch::Arm64, program);
    struct Call {
        const char* method;
        std::vector<ScriptValue> args;
    };
    // Only cases where direct code must match the interpreter belong here; the differing ones have
    // literal answers further down. logic(2, 2) is the case that needs the right side of the ||: 2
    // <= 2 makes the negation false, then a == b and true != false give 1.
    const Call calls[] = {{"loop", {I(30)}},       {"mix", {I(7), I(-3), I(5), I(4)}},
                          {"div", {I(-7), I(2)}},  {"mod", {I(-7), I(2)}},
                          {"mod", {I(INT32_MIN), I(-1)}},
                          {"logic", {I(3), I(2)}}, {"logic", {I(2), I(2)}}, {"logic", {I(1), I(2)}}};
    for (const Call& c : calls) {
        SCOPED_TRACE(c.method);
        // direct gives an empty optional for a method it refuses, so a refusal fails here instead
        // of being skipped.
        EXPECT_EQ(run.direct("Main", c.method, c.args), run.interpreted("Main", c.method, c.args));
    }
    // What the 64-bit slots document: a zero divisor, the minimum Int by -1, compares after an
    // overflow.
    EXPECT_EQ(run.direct("Main", "div", {I(7), I(0)}), "INT 0");
    // The remainder is the dividend less quotient times divisor: with a quotient of 0 that is 7 -
    // 0 * 0 = 7.
    EXPECT_EQ(run.direct("Main", "mod", {I(7), I(0)}), "INT 7");
    // In 64 bits the quotient is 2147483648, which does not overflow; its low 32 bits read as a
    // signed Int are -2147483648.
    EXPECT_EQ(run.direct("Main", "div", {I(INT32_MIN), I(-1)}), "INT -2147483648");
    EXPECT_EQ(run.direct("Main", "overflow", {I(INT32_MAX)}), std::nullopt) << "Bool results are not Int";
    EXPECT_EQ(run.direct("Main", "boxes", {I(1)}), std::nullopt);
    EXPECT_EQ(run.machine().conventionFaults(), 0);
}

// Locals and value stack share 2,048 bytes, and slots past 31 are out of a 9-bit offset's reach.
TEST(Arm64Direct, RefusesWhatItsFrameCannotHold) {
    // Built by hand, without source, so that stack depth and local count can be set exactly.
    // Static with an Int result keeps the method within what direct code accepts, which leaves the
    // frame as the reason for a refusal.
    auto method = Vx::make<ScriptMethodInfo>(Vx::Lang::String::fromUtf8("m"), 0);
    method->isStatic = true;
    method->returnType = ScriptType::simple("Int");
    // Pushes all the values before the first add, so the value stack peaks at exactly that many
    // slots; the values - 1 adds then leave one result for RETURN. The method object is shared
    // between calls, hence the clear. The code is only compiled, not run.
    auto pushes = [&](int32_t values, int32_t locals) {
        method->localCount = locals;
        method->code.clear();
        for (int32_t i = 0; i < values; i++) method->code.insert(method->code.end(), {ScriptOp::PUSH_INT, i});
        for (int32_t i = 1; i < values; i++) method->code.push_back(ScriptOp::ADD_INT);
        method->code.push_back(ScriptOp::RETURN);
        return Vx::Script::Jit::Arm64Compiler::compile(*method).has_value();
    };
    // At 8 bytes a slot, 224 + 32 = 256 slots fill the 2,048 bytes exactly; one more value needs
    // 2,056.
    EXPECT_TRUE(pushes(224, 32));
    EXPECT_FALSE(pushes(225, 32));
    // With no locals the value stack may take the whole frame, so the limit is on the sum and not
    // on a fixed share for each.
    EXPECT_TRUE(pushes(256, 0));
    EXPECT_FALSE(pushes(257, 0));
    // These 34 slots need only 272 bytes, so the frame is not what refuses them: a signed 9-bit
    // offset spans -256 to 255, which is 32 slots of 8 bytes, and the 33rd local falls outside.
    EXPECT_FALSE(pushes(1, 33));
}

// Random Int-only methods as template code against the interpreter.
TEST(Arm64Differential, RandomIntMethodsAgreeWithTheInterpreter) {
    for (uint32_t seed = 11; seed <= 14; seed++) {
        VxTest::Emu::RandomIntProgram random(seed);
        // The count has to match the loop below, which calls f0 to f3. The source goes into the
        // trace so that a failure shows the program that caused it.
        std::string source = random.source(4);
        SCOPED_TRACE(source);
        ScriptOnMachine run(Arch::Arm64, source);
        for (int m = 0; m < 4; m++) {
            std::string name = "f" + std::to_string(m);
            // The pairs bring mixed signs, the one quotient that does not fit an Int, and a value
            // that wraps on a small addition or doubling.
            for (auto [a, b] : {std::pair{3, -7}, std::pair{INT32_MIN, -1}, std::pair{INT32_MAX, 2}}) {
                std::vector<ScriptValue> args = {I(a), I(b)};
                EXPECT_EQ(run.native("Main", name.c_str(), args), run.interpreted("Main", name.c_str(), args)) << name;
            }
        }
        EXPECT_EQ(run.machine().conventionFaults(), 0);
    }
}

// Translated code agrees with the machine at the edges: loops stop at the limits as the
// interpreter's do, on both modes, and direct code keeps only what its 64-bit slots fix.
TEST(Arm64Edges, TranslatedCodeAgreesWithTheMachineAtTheEdges) {
    using VxTest::Emu::Edge;
    using VxTest::Emu::Way;
    // The empty list asks for no methods with pending values, which the 68020 test requests by
    // count.
    ScriptOnMachine run(Arch::Arm64, VxTest::Emu::edgeProgram({}));
    std::vector<Edge> rows = VxTest::Emu::templateLoopEdges();
    for (Edge& row : VxTest::Emu::templateCallEdges()) rows.push_back(row);
    for (Edge& row : VxTest::Emu::directLoopEdges()) rows.push_back(row);
    // The fifth field is the interpreter's answer; a sixth is given only where direct code keeps a
    // different one. For wraps, 2147483647 + 1 stays positive in a 64-bit slot and compares as 1,
    // while the wrapped Int is negative and gives 0.
    const std::vector<Edge> more = {
        {"a zero divisor", Way::Template, "div", {I(7), I(0)}, "raises script: division by zero"},
        {"the minimum Int by -1", Way::Template, "div", {I(INT32_MIN), I(-1)}, "INT -2147483648"},
        {"an overflow before a compare", Way::Template, "wraps", {I(INT32_MAX)}, "INT 0"},
        {"the minimum Int by -1", Way::Direct, "div", {I(INT32_MIN), I(-1)}, "INT -2147483648"},
        {"the remainder of the minimum Int by -1", Way::Direct, "mod", {I(INT32_MIN), I(-1)}, "INT 0"},
        // Kept: the 64-bit slots and SDIV of direct code.
        {"a zero divisor gives 0", Way::Direct, "div", {I(7), I(0)}, "raises script: division by zero", "INT 0"},
        {"a zero divisor leaves the dividend", Way::Direct, "mod", {I(7), I(0)}, "raises script: modulo by zero", "INT 7"},
        {"a sum past the largest Int compares unwrapped", Way::Direct, "wraps", {I(INT32_MAX)}, "INT 0", "INT 1"},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    VxTest::Emu::checkEdges(run, rows);
}
