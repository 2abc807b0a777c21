// 68020 code from the script compiler's output, run in the emulator: template code with its Int
// fast paths gives the interpreter's answers, the direct compiler's code gives the answers its
// mode documents, and the conventions hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/jit/ScriptJitNative.h"
#include "script/jit/m68k/M68kCompiler.h"
#include "script/jit/m68k/M68kTemplateCompiler.h"
#include "script/program/ScriptOp.h"
#include "tests/support/emu/RandomIntProgram.h"
#include "tests/support/emu/ScriptEdges.h"
#include "tests/support/emu/ScriptOnMachine.h"

namespace {

using namespace Vx::Script;
using VxTest::Emu::Arch;
using VxTest::Emu::ScriptOnMachine;

ScriptValue I(int32_t v) { return ScriptValue::ofInt(v); }

struct Call {
    const char* cls;
    const char* method;
    std::vector<ScriptValue> args;
};

void agree(ScriptOnMachine& run, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.method);
        EXPECT_EQ(run.native(c.cls, c.method, c.args), run.interpreted(c.cls, c.method, c.args));
    }
    EXPECT_EQ(run.machine().conventionFaults(), 0);
}

}  // namespace

// Int locals in native slots, Int arithmetic and compare-and-branch on the machine stack,
// fields of `this` written natively, and everything else through the executor.
TEST(M68kTemplate, FastPathsGiveTheInterpretersAnswers) {
    ScriptOnMachine run(Arch::M68k,
                        "class Main(var n: Int, var s: String) {\n"
                        "    static fun sum(limit: Int): Int {\n"
                        "        var total = 0\n"
                        "        var i = 0\n"
                        "        while (i < limit) {\n"
                        "            total = total + i * 3 - -i\n"
                        "            i = i + 1\n"
                        "        }\n"
                        "        return total\n"
                        "    }\n"
                        "    static fun wrap(a: Int): Int { var x = 2147483647 + a  return x * 65537 }\n"
                        "    static fun order(a: Int, b: Int): String {\n"
                        "        if (a < b) { return \"lt\" }\n"
                        "        if (a >= b && a != b) { return \"gt\" }\n"
                        "        return \"eq\"\n"
                        "    }\n"
                        "    static fun divide(a: Int, b: Int): Int { return a / b }\n"
                        "    fun bump(by: Int): Int {\n"
                        "        this.n = 5\n"
                        "        this.n = this.n + by\n"
                        "        return this.n\n"
                        "    }\n"
                        "}\n");
    agree(run, {{"Main", "sum", {I(100)}},
                {"Main", "sum", {I(0)}},
                {"Main", "wrap", {I(1)}},
                {"Main", "order", {I(1), I(2)}},
                {"Main", "order", {I(2), I(1)}},
                {"Main", "order", {I(-7), I(-7)}},
                {"Main", "divide", {I(7), I(0)}},
                {"Main", "divide", {I(INT32_MIN), I(-1)}},
                {"Main", "bump", {I(3)}}});
    EXPECT_GT(run.machine().shimCalls(Vx::Script::Jit::ScriptJitShim::SetThisFieldInt), 0);
}

// The field rules the issue names: a field read on another receiver and an unset Int field
// must not read as INT 0, and an Int local that holds null stays null.
TEST(M68kTemplate, NullsAndOtherReceiversKeepTheirValues) {
    ScriptOnMachine run(Arch::M68k,
                        "class Box(var label: String, var count: Int) {\n"
                        "}\n"
                        "class Main(var n: Int) {\n"
                        "    fun label(b: Box): String { return b.label }\n"
                        "    fun count(b: Box): Int { return b.count }\n"
                        "    fun make(): String { return this.label(new Box(\"x\", 4)) + this.count(new Box(\"y\", 9)).toString() }\n"
                        "    fun unset(): Bool { return this.n == null }\n"
                        "    static fun local(): Bool { var k: Int = null\n return k == null }\n"
                        "    static fun later(): Bool { var k = 1\n k = null\n return k == null }\n"
                        "}\n");
    agree(run, {{"Main", "make", {}}, {"Main", "unset", {}}, {"Main", "local", {}}, {"Main", "later", {}}});
    EXPECT_EQ(run.native("Main", "make", {}), "VALUE x9");
    EXPECT_EQ(run.native("Main", "local", {}), "BOOL true");
}

// Without the Int shims every instruction but the jumps and returns goes through execop and
// no native slots are made; the answers stay the same.
TEST(M68kTemplate, WithoutTheIntShimsEverythingGoesThroughTheExecutor) {
    const char* source =
        "class Main {\n"
        "    static fun sum(limit: Int): Int { var t = 0\n var i = 0\n while (i < limit) { t = t + i\n i = i + 1 }\n return t }\n"
        "}\n";
    ScriptOnMachine run(Arch::M68k, source);
    run.machine().withholdShim(Vx::Script::Jit::ScriptJitShim::PopInt);
    EXPECT_EQ(run.native("Main", "sum", {I(10)}), "INT 45");
    EXPECT_EQ(run.machine().shimCalls(Vx::Script::Jit::ScriptJitShim::PushInt), 0);
    EXPECT_EQ(run.machine().shimCalls(Vx::Script::Jit::ScriptJitShim::LoadLocalInt), 0);
    ScriptOnMachine fast(Arch::M68k, source);
    EXPECT_EQ(fast.native("Main", "sum", {I(10)}), "INT 45");
    EXPECT_GT(fast.machine().shimCalls(Vx::Script::Jit::ScriptJitShim::LoadLocalInt), 0);
    EXPECT_LT(fast.machine().shimCalls(Vx::Script::Jit::ScriptJitShim::ExecOp),
              run.machine().shimCalls(Vx::Script::Jit::ScriptJitShim::ExecOp));
}

// A `this` put off and then needed while Int values wait on the machine stack: when it fails
// (no receiver) the code leaves with A2 and the stack as the convention needs.
TEST(M68kTemplate, FailingThisWithPendingValuesLeavesCleanly) {
    ScriptOnMachine run(Arch::M68k,
                        "class Main(var n: Int) {\n"
                        "    fun g(): Int { return 2 }\n"
                        "    fun f(): Int {\n"
                        "        this.n = 5 + this.g()\n"
                        "        return this.n\n"
                        "    }\n"
                        "}\n");
    EXPECT_EQ(run.native("Main", "f", {}), "INT 7");
    EXPECT_EQ(run.viaNative("Main", "f", {}), "raises script: 'this' in static context");
    EXPECT_EQ(run.machine().conventionFaults(), 0);
}

// Recursion deeper than the engine can nest runs on in the interpreter past the cap and still
// ends in the language's own depth error.
TEST(M68kTemplate, DeepRecursionPassesTheNestingCap) {
    ScriptOnMachine run(Arch::M68k,
                        "class Main {\n"
                        "    static fun down(n: Int): Int { if (n == 0) { return 0 }\n return 1 + down(n - 1) }\n"
                        "}\n");
    EXPECT_EQ(run.native("Main", "down", {I(150)}), "INT 150");
    EXPECT_EQ(run.machine().deepestNesting(), VxTest::Emu::EmulatedMachine::maxNesting);
    EXPECT_EQ(run.native("Main", "down", {I(100000)}), "raises script: call depth exceeded");
    EXPECT_EQ(run.machine().conventionFaults(), 0);
}

// Direct code: the interpreter's answers for Int-only static methods, except the documented
// zero divisor; -2147483648 % -1 is 0 (the 68020's overflow leaves D2, the caller's register).
TEST(M68kDirect, IntOnlyMethodsGiveTheInterpretersAnswers) {
    ScriptOnMachine run(Arch::M68k,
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
                        "    static fun nothing(a: Int) { var x = a }\n"
                        "    static fun three(a: Int, b: Int, c: Int): Int { return a - b * c }\n"
                        "    static fun calls(n: Int): Int { return loop(n) }\n"
                        "    static fun text(n: Int): String { return \"x\" }\n"
                        "}\n");
    const std::vector<Call> calls = {
        {"Main", "loop", {I(30)}},          {"Main", "mix", {I(7), I(-3), I(5), I(4)}},
        {"Main", "mix", {I(INT32_MAX), I(2), I(-1), I(-7)}},
        {"Main", "div", {I(INT32_MIN), I(-1)}}, {"Main", "div", {I(-7), I(2)}},
        {"Main", "mod", {I(INT32_MIN), I(-1)}}, {"Main", "mod", {I(-7), I(2)}},
        {"Main", "logic", {I(3), I(2)}},    {"Main", "logic", {I(2), I(2)}}, {"Main", "logic", {I(1), I(2)}},
        {"Main", "three", {I(1), I(2), I(-3)}},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(std::string(c.method));
        EXPECT_EQ(run.direct(c.cls, c.method, c.args), run.interpreted(c.cls, c.method, c.args));
    }
    EXPECT_EQ(run.direct("Main", "div", {I(7), I(0)}), "INT 0");
    EXPECT_EQ(run.direct("Main", "mod", {I(7), I(0)}), "INT 7");
    EXPECT_EQ(run.direct("Main", "nothing", {I(7)}), "VOID");
    EXPECT_EQ(run.direct("Main", "calls", {I(7)}), std::nullopt);
    EXPECT_EQ(run.direct("Main", "text", {I(7)}), std::nullopt);
    EXPECT_EQ(run.machine().conventionFaults(), 0);
}

// A frame beyond LINK's 16-bit displacement, or a local beyond the frame, is refused.
TEST(M68kDirect, RefusesWhatItsFrameCannotHold) {
    auto method = Vx::make<ScriptMethodInfo>(Vx::Lang::String::fromUtf8("m"), 0);
    method->isStatic = true;
    method->returnType = ScriptType::simple("Int");
    method->code = {ScriptOp::PUSH_INT, 1, ScriptOp::RETURN};
    method->localCount = 8190;
    EXPECT_TRUE(Vx::Script::Jit::M68kCompiler::compile(*method));
    method->localCount = 8191;
    EXPECT_FALSE(Vx::Script::Jit::M68kCompiler::compile(*method));
    method->localCount = 1;
    method->code = {ScriptOp::LOAD_LOCAL, 1, ScriptOp::RETURN};
    EXPECT_FALSE(Vx::Script::Jit::M68kCompiler::compile(*method));
    method->code = {ScriptOp::PUSH_INT, 1, ScriptOp::POP};
    EXPECT_FALSE(Vx::Script::Jit::M68kCompiler::compile(*method)) << "runs off the end";
}

// Random Int-only methods: template code and direct code against the interpreter.
TEST(M68kDifferential, RandomIntMethodsAgreeWithTheInterpreter) {
    for (uint32_t seed = 1; seed <= 6; seed++) {
        VxTest::Emu::RandomIntProgram random(seed);
        std::string source = random.source(4);
        SCOPED_TRACE(source);
        ScriptOnMachine run(Arch::M68k, source);
        for (int m = 0; m < 4; m++) {
            std::string name = "f" + std::to_string(m);
            for (auto [a, b] : {std::pair{3, -7}, std::pair{INT32_MIN, -1}, std::pair{INT32_MAX, 2}}) {
                std::vector<ScriptValue> args = {I(a), I(b)};
                std::string expected = run.interpreted("Main", name.c_str(), args);
                EXPECT_EQ(run.native("Main", name.c_str(), args), expected) << name;
                EXPECT_EQ(run.direct("Main", name.c_str(), args), std::optional<std::string>(expected)) << name;
            }
        }
        EXPECT_EQ(run.machine().conventionFaults(), 0);
    }
}

// Translated code agrees with the machine at the edges: an Int local read while 1,023, 1,024
// and 1,025 values wait on the machine stack (at 1,024 they go to the context first, and the
// local's native slot is still the one read), loops stopped at the limits as the interpreter's
// are, and the zero divisor that direct code keeps.
TEST(M68kEdges, TranslatedCodeAgreesWithTheMachineAtTheEdges) {
    using VxTest::Emu::Edge;
    using VxTest::Emu::Way;
    ScriptOnMachine run(Arch::M68k, VxTest::Emu::edgeProgram({1023, 1024, 1025}));
    std::vector<Edge> rows = VxTest::Emu::templateLoopEdges();
    for (Edge& row : VxTest::Emu::templateCallEdges()) rows.push_back(row);
    for (Edge& row : VxTest::Emu::directLoopEdges()) rows.push_back(row);
    const std::vector<Edge> more = {
        {"1,023 pending values", Way::Template, "pending1023", {}, "INT 1028"},
        {"1,024 pending values", Way::Template, "pending1024", {}, "INT 1029"},
        {"1,025 pending values", Way::Template, "pending1025", {}, "INT 1030"},
        {"1,024 values on the value stack", Way::Direct, "pending1024", {}, "INT 1029"},
        {"a zero divisor", Way::Template, "div", {I(7), I(0)}, "raises script: division by zero"},
        {"an overflow before a compare", Way::Template, "wraps", {I(INT32_MAX)}, "INT 0"},
        {"an overflow before a compare", Way::Direct, "wraps", {I(INT32_MAX)}, "INT 0"},
        {"the remainder of the minimum Int by -1", Way::Direct, "mod", {I(INT32_MIN), I(-1)}, "INT 0"},
        // Kept: direct code's division has no failure path.
        {"a zero divisor gives 0", Way::Direct, "div", {I(7), I(0)}, "raises script: division by zero", "INT 0"},
        {"a zero divisor leaves the dividend", Way::Direct, "mod", {I(7), I(0)}, "raises script: modulo by zero", "INT 7"},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    VxTest::Emu::checkEdges(run, rows);
}

// Backward conditional jumps, which only code from outside the compiler has (a cache file):
// the fused compare-and-branch counts down with its two operands still on the machine stack,
// and the generic one after popbool; both stop at the step budget as the interpreter does, and
// the stop leaves A2 and the stack as the convention needs.
TEST(M68kEdges, BackwardConditionalJumpsMeetTheStepBudget) {
    const std::vector<std::vector<int32_t>> loops = {
        {ScriptOp::PUSH_INT, 1, ScriptOp::PUSH_INT, 2, ScriptOp::LT_INT, ScriptOp::JUMP_IF_TRUE, 0, ScriptOp::PUSH_INT, 0,
         ScriptOp::RETURN},
        {ScriptOp::PUSH_TRUE, ScriptOp::JUMP_IF_TRUE, 0, ScriptOp::PUSH_INT, 0, ScriptOp::RETURN},
    };
    for (const auto& code : loops) {
        VxTest::Emu::EmulatedMachine machine(Arch::M68k);
        std::string answers[2];
        for (int native = 0; native < 2; native++) {
            auto runtime = Vx::make<ScriptRuntime>();
            runtime->setStepBudget(3000);
            auto program = runtime->compile(Vx::Lang::String::fromUtf8("class Main { static fun f(): Int { return 0 } }"),
                                            Vx::Lang::String::fromUtf8("t.vxs"));
            program->findClass("Main")->findMethod("f")->code = code;
            std::optional<VxTest::Emu::UseMachine> use;
            if (native) use.emplace(machine);
            try {
                answers[native] = VxTest::Emu::describe(runtime->invoke(*program, "Main", "f", {}));
            } catch (Vx::RaisedBase& raised) {
                answers[native] = std::string("raises ") + raised.message()->cString();
            }
        }
        EXPECT_EQ(answers[0], "raises script: step budget exhausted");
        EXPECT_EQ(answers[1], answers[0]);
        // The code is entered with what is left of the budget, so its one check is the stop.
        EXPECT_EQ(machine.shimCalls(Vx::Script::Jit::ScriptJitShim::CheckBranches), 1);
        EXPECT_EQ(machine.conventionFaults(), 0);
    }
}
