// The bytecode machine on hand-assembled code, and its tiering counter on compiled scripts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInternalError.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/interpreter/JsUserThrowException.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitVm.h"
#include "javascript/vm/JsBytecodeVm.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

using Vx::Js::JsOp;
using Vx::Js::JsValue;

constexpr int32_t op(JsOp code) { return static_cast<int32_t>(code); }

struct Machine {
    Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    Vx::Js::JsScope scope{nullptr};

    // Runs the code with the constants over `locals` local slots.
    JsValue run(std::vector<int32_t> code, std::vector<JsValue> constants = {}, int32_t locals = 0) {
        auto compiled = Vx::make<Vx::Js::JsCompiledFunction>();
        compiled->code = std::move(code);
        compiled->constants = std::move(constants);
        compiled->localCount = locals;
        std::vector<JsValue> slots(static_cast<size_t>(locals));
        Vx::Js::JsBytecodeVm vm(runtime->interpreter());
        return vm.run(*compiled, slots, &scope);
    }
    // The message of what the run raised; empty when it raised nothing.
    std::string failure(std::initializer_list<int32_t> code, std::initializer_list<JsValue> constants = {}, int32_t locals = 0) {
        try {
            run(code, constants, locals);
        } catch (Vx::Raised<Vx::Js::JsUserThrowException>& thrown) {
            return "thrown " + std::string(thrown->value.debugString()->view());
        } catch (Vx::RaisedBase& raised) {
            return std::string(raised.message()->view());
        }
        return "";
    }
};

JsValue num(double d) { return JsValue::fromNumber(d); }
JsValue str(const char* s) { return JsValue::fromString(Vx::Lang::String::fromUtf8(s)); }
std::string text(const JsValue& v) { return std::string(v.debugString()->view()); }

TEST(BytecodeVm, ArithmeticFollowsTheInstructionSet) {
    Machine m;
    struct Case {
        JsOp code;
        JsValue a, b;
        const char* result;
    };
    const Case cases[] = {
        {JsOp::MOD, num(5), num(0), "5"},          {JsOp::MOD, num(-7), num(2), "-1"},
        {JsOp::MOD, num(2147483647), num(10), "7"}, {JsOp::MOD, num(7.5), num(2), "1.5"},
        {JsOp::MOD, num(4294967297.0), num(2), "1"}, {JsOp::MOD, num(9), num(-4), "1"},
        {JsOp::BIT_OR, num(4294967296.0), num(0), "2147483647"}, {JsOp::BIT_OR, num(0.0 / 0.0), num(0), "0"},
        {JsOp::USHR, num(-1), num(0), "4294967295"}, {JsOp::SHR, num(-1), num(33), "-1"},
        // Two strings compare as text, a string and a number as numbers; NaN fails every test.
        {JsOp::LT, str("10"), str("9"), "true"},    {JsOp::GE, str("a"), str("0"), "true"},
        {JsOp::LE, str("a"), str("9"), "false"},    {JsOp::GT, str("b"), str("ab"), "true"},
        {JsOp::LE, str("ab"), str("ab"), "true"},   {JsOp::LT, str("10"), num(9), "false"},
        {JsOp::GE, num(10), str("9"), "true"},      {JsOp::LE, num(0.0 / 0.0), num(1), "false"},
        {JsOp::GE, str("x"), num(1), "false"},
        {JsOp::ADD, num(1), str("x"), "\"1x\""},     {JsOp::SUB, str("7"), num(2), "5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(m.run({op(JsOp::PUSH_CONST), 0, op(JsOp::PUSH_CONST), 1, op(c.code), op(JsOp::RETURN)}, {c.a, c.b})), c.result)
            << static_cast<int>(c.code);
    }
    // The fused forms on locals: slot 0 holds 5, slot 1 holds 0.
    EXPECT_EQ(text(m.run({op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 0, op(JsOp::PUSH_CONST), 1, op(JsOp::STORE_LOCAL), 1,
                          op(JsOp::MOD_LOCAL_LOCAL), 0, 1, op(JsOp::RETURN)},
                         {num(5), num(0)}, 2)),
              "5");
    EXPECT_EQ(text(m.run({op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 0, op(JsOp::MOD_LOCAL_CONST), 0, 1, op(JsOp::RETURN)},
                         {num(5), num(0)}, 1)),
              "5");
    // NEW_ARRAY keeps push order.
    EXPECT_EQ(text(m.run({op(JsOp::PUSH_CONST), 0, op(JsOp::PUSH_CONST), 1, op(JsOp::PUSH_CONST), 2, op(JsOp::NEW_ARRAY), 3,
                          op(JsOp::RETURN)},
                         {num(1), num(2), num(3)})),
              "[ 1, 2, 3 ]");
}

// Every fused compare-and-jump and every arithmetic on slots and constants, on numbers: each
// variant makes its own test and takes its second operand from its own place.
TEST(BytecodeVm, FusedFormsOnNumbersEachMakeTheirOwnTest) {
    Machine m;
    const double nan = 0.0 / 0.0;
    struct Jump {
        JsOp code;
        bool local;
        double a, b;
        const char* jumps;
    };
    const Jump jumps[] = {
        {JsOp::JUMP_IF_NOT_LT_LOCAL, true, 1, 2, "false"},  {JsOp::JUMP_IF_NOT_LT_LOCAL, true, 2, 2, "true"},
        {JsOp::JUMP_IF_NOT_LE_LOCAL, true, 2, 2, "false"},  {JsOp::JUMP_IF_NOT_LE_LOCAL, true, 3, 2, "true"},
        {JsOp::JUMP_IF_NOT_GT_LOCAL, true, 3, 2, "false"},  {JsOp::JUMP_IF_NOT_GT_LOCAL, true, 2, 2, "true"},
        {JsOp::JUMP_IF_NOT_GE_LOCAL, true, 2, 2, "false"},  {JsOp::JUMP_IF_NOT_GE_LOCAL, true, 1, 2, "true"},
        {JsOp::JUMP_IF_NOT_LT_CONST, false, 1, 2, "false"}, {JsOp::JUMP_IF_NOT_LT_CONST, false, 2, 2, "true"},
        {JsOp::JUMP_IF_NOT_LE_CONST, false, 2, 2, "false"}, {JsOp::JUMP_IF_NOT_LE_CONST, false, 3, 2, "true"},
        {JsOp::JUMP_IF_NOT_GT_CONST, false, 3, 2, "false"}, {JsOp::JUMP_IF_NOT_GT_CONST, false, 2, 2, "true"},
        {JsOp::JUMP_IF_NOT_GE_CONST, false, 2, 2, "false"}, {JsOp::JUMP_IF_NOT_GE_CONST, false, 1, 2, "true"},
        {JsOp::JUMP_IF_NOT_LE_LOCAL, true, nan, 2, "true"}, {JsOp::JUMP_IF_NOT_GE_CONST, false, 2, nan, "true"},
    };
    for (const Jump& c : jumps) {
        // "true" when the jump is taken past the PUSH_FALSE.
        std::vector<int32_t> code = {op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 0};
        if (c.local) code.insert(code.end(), {op(JsOp::PUSH_CONST), 1, op(JsOp::STORE_LOCAL), 1});
        const int32_t taken = static_cast<int32_t>(code.size()) + 6;
        code.insert(code.end(), {op(c.code), 0, 1, taken, op(JsOp::PUSH_FALSE), op(JsOp::RETURN), op(JsOp::PUSH_TRUE), op(JsOp::RETURN)});
        EXPECT_EQ(text(m.run(code, {num(c.a), num(c.b)}, 2)), c.jumps) << static_cast<int>(c.code) << " " << c.a << " " << c.b;
    }
    struct Arithmetic {
        JsOp code;
        bool local;
        const char* result;
    };
    const Arithmetic arithmetic[] = {
        {JsOp::SUB_LOCAL_LOCAL, true, "5"},  {JsOp::MUL_LOCAL_LOCAL, true, "14"},  {JsOp::DIV_LOCAL_LOCAL, true, "3.5"},
        {JsOp::MOD_LOCAL_LOCAL, true, "1"},  {JsOp::SUB_LOCAL_CONST, false, "5"}, {JsOp::MUL_LOCAL_CONST, false, "14"},
        {JsOp::DIV_LOCAL_CONST, false, "3.5"}, {JsOp::MOD_LOCAL_CONST, false, "1"},
    };
    for (const Arithmetic& c : arithmetic) {
        // Slot 1 holds 100 for the constant forms, which must not read it.
        std::vector<int32_t> code = {op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 0, op(JsOp::PUSH_CONST), c.local ? 1 : 2,
                                     op(JsOp::STORE_LOCAL), 1, op(c.code), 0, 1, op(JsOp::RETURN)};
        EXPECT_EQ(text(m.run(code, {num(7), num(2), num(100)}, 2)), c.result) << static_cast<int>(c.code);
    }
}

TEST(BytecodeVm, JumpsAndTheEndOfCode) {
    Machine m;
    EXPECT_TRUE(m.run({}).isUndefined());
    EXPECT_TRUE(m.run({op(JsOp::JUMP), 2}).isUndefined());
    // JUMP_IF_NOT_LT_LOCAL with NaN jumps; JUMP_IF_ZERO does not jump on NaN, JUMP_IF_NONZERO does.
    auto probe = [&](JsOp jump, JsValue value) {
        return text(m.run({op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 0, op(JsOp::LOAD_LOCAL), 0, op(jump), 10,
                           op(JsOp::PUSH_FALSE), op(JsOp::RETURN), op(JsOp::PUSH_TRUE), op(JsOp::RETURN)},
                          {value}, 1));
    };
    EXPECT_EQ(probe(JsOp::JUMP_IF_ZERO, num(0.0 / 0.0)), "false");
    EXPECT_EQ(probe(JsOp::JUMP_IF_NONZERO, num(0.0 / 0.0)), "true");
    EXPECT_EQ(probe(JsOp::JUMP_IF_ZERO, num(0)), "true");
    // The fused ordering jumps compare two strings as text: "a" <= "9" does not hold.
    for (auto [jump, holds] : {std::pair{JsOp::JUMP_IF_NOT_LE_LOCAL, "true"}, std::pair{JsOp::JUMP_IF_NOT_GE_LOCAL, "false"},
                               std::pair{JsOp::JUMP_IF_NOT_LT_CONST, "true"}, std::pair{JsOp::JUMP_IF_NOT_GT_CONST, "false"}}) {
        EXPECT_EQ(text(m.run({op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 0, op(JsOp::PUSH_CONST), 1, op(JsOp::STORE_LOCAL), 1,
                              op(jump), 0, 1, 14, op(JsOp::PUSH_FALSE), op(JsOp::RETURN), op(JsOp::PUSH_TRUE), op(JsOp::RETURN)},
                             {str("a"), str("9")}, 2)),
                  holds)
            << static_cast<int>(jump);
    }
    EXPECT_EQ(text(m.run({op(JsOp::PUSH_CONST), 0, op(JsOp::STORE_LOCAL), 0, op(JsOp::JUMP_IF_NOT_LT_LOCAL), 0, 0, 10,
                          op(JsOp::PUSH_FALSE), op(JsOp::RETURN), op(JsOp::PUSH_TRUE), op(JsOp::RETURN)},
                         {num(0.0 / 0.0)}, 1)),
              "true");
}

TEST(BytecodeVm, UnknownAndMalformedCodeFails) {
    Machine m;
    EXPECT_EQ(m.failure({op(JsOp::PUSH_NULL), op(JsOp::POP), 203}), "JsBytecodeVm: unknown opcode 203 at pc=2");
    EXPECT_EQ(m.failure({op(JsOp::PUSH_TRUE), 181}), "JsBytecodeVm: unknown opcode 181 at pc=1");
    for (auto code : {std::initializer_list<int32_t>{op(JsOp::POP)}, {op(JsOp::LOAD_LOCAL), 3}, {op(JsOp::PUSH_CONST), 9},
                      {op(JsOp::JUMP), -1}, {op(JsOp::END_FINALLY)}, {op(JsOp::CALL), 2}, {op(JsOp::JUMP)}}) {
        EXPECT_EQ(m.failure(code).rfind("JsBytecodeVm: malformed code at pc=0", 0), 0u);
    }
}

// A fault of the machine ends the run with its own error: the open handler's catch and finally
// code (at 11, which sets local 0) never runs, and neither does a script's try around the call.
TEST(BytecodeVm, MachineFaultsPassEveryHandler) {
    Machine m;
    const int32_t handled[] = {op(JsOp::PUSH_TRUE), op(JsOp::STORE_LOCAL), 0, op(JsOp::RETURN_UNDEFINED)};
    struct Case {
        std::vector<int32_t> code;
        const char* message;
    };
    const Case cases[] = {
        {{op(JsOp::NEW_OBJECT), op(JsOp::TRY_ENTER), 11, 11, -1, op(JsOp::DUP), op(JsOp::DUP), 203, op(JsOp::RETURN_UNDEFINED),
          op(JsOp::PUSH_NULL), op(JsOp::RETURN)},
         "JsBytecodeVm: unknown opcode 203 at pc=7"},
        {{op(JsOp::TRY_ENTER), 11, 11, -1, op(JsOp::POP), op(JsOp::POP), op(JsOp::POP), op(JsOp::POP), op(JsOp::POP), op(JsOp::POP),
          op(JsOp::POP)},
         "JsBytecodeVm: malformed code at pc=4: operand stack empty"},
        // Sound code (it runs unchecked) whose fault only its values show.
        {{op(JsOp::TRY_ENTER), -1, 11, -1, op(JsOp::PUSH_NULL), op(JsOp::PUSH_NULL), op(JsOp::INIT_PROP), 0,
          op(JsOp::RETURN_UNDEFINED), op(JsOp::RETURN_UNDEFINED), op(JsOp::RETURN_UNDEFINED)},
         "JsBytecodeVm: malformed code at pc=6: property initialised on no object"},
    };
    for (const Case& c : cases) {
        auto compiled = Vx::make<Vx::Js::JsCompiledFunction>();
        compiled->code = c.code;
        compiled->code.insert(compiled->code.end(), std::begin(handled), std::end(handled));
        compiled->constants = {str("k")};
        compiled->localCount = 1;
        std::vector<JsValue> locals(1);
        Vx::Js::JsBytecodeVm vm(m.runtime->interpreter());
        try {
            vm.run(*compiled, locals, &m.scope);
            ADD_FAILURE() << c.message << ": the run ended normally";
        } catch (Vx::Raised<Vx::Js::JsInternalError>& fault) {
            EXPECT_EQ(std::string(fault.message()->view()), c.message);
        }
        EXPECT_TRUE(locals[0].isUndefined()) << c.message;
    }
    // Called from the tree inside try/catch/finally, the faulting function ends the whole run.
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    VxTest::runScript(*runtime, "function f() { return 1 }");
    auto f = runtime->getGlobal(VX_STR("f"));
    ASSERT_TRUE(f && f->kind == Vx::Js::JsValueType::FUNCTION);
    auto broken = Vx::make<Vx::Js::JsCompiledFunction>();
    broken->code = {op(JsOp::PUSH_TRUE), 203};
    f->functionValue->bytecodeTried = true;
    f->functionValue->compiled = broken;
    EXPECT_EQ(VxTest::runScript(*runtime, "try { try { f() } catch (e) { emit('caught') } } finally { emit('finally') }\nemit('after')"),
              "error: JsBytecodeVm: unknown opcode 203 at pc=1");
}

TEST(BytecodeVm, CodeIsCheckedOnceBeforeItsFirstRun) {
    Machine m;
    auto record = [](std::initializer_list<int32_t> code, std::initializer_list<JsValue> constants = {}) {
        auto compiled = Vx::make<Vx::Js::JsCompiledFunction>();
        compiled->code = std::move(code);
        compiled->constants = std::move(constants);
        return compiled;
    };
    auto runOn = [&](Vx::Js::JsCompiledFunction& compiled) {
        std::vector<JsValue> locals(static_cast<size_t>(compiled.localCount));
        Vx::Js::JsBytecodeVm vm(m.runtime->interpreter());
        return vm.run(compiled, locals, &m.scope);
    };
    struct Case {
        std::initializer_list<int32_t> code;
        int8_t checked;
        int32_t maxStack;
    };
    const Case cases[] = {
        // Sound: the deepest point is three values; an unknown opcode that nothing reaches is no fault.
        {{op(JsOp::PUSH_TRUE), op(JsOp::PUSH_TRUE), op(JsOp::PUSH_TRUE), op(JsOp::NEW_ARRAY), 3, op(JsOp::RETURN), 999}, 1, 3},
        // A catch starts one above the handler's depth.
        {{op(JsOp::PUSH_NULL), op(JsOp::TRY_ENTER), 6, -1, -1, op(JsOp::RETURN_UNDEFINED), op(JsOp::RETURN)}, 1, 2},
        // Two depths meet at one pc.
        {{op(JsOp::PUSH_TRUE), op(JsOp::JUMP_IF_FALSE), 4, op(JsOp::PUSH_NULL), op(JsOp::RETURN_UNDEFINED)}, -1, 256},
        // Too few values, an operand past the end, a jump outside the code.
        {{op(JsOp::ADD)}, -1, 256},
        {{op(JsOp::PUSH_CONST)}, -1, 256},
        {{op(JsOp::JUMP), 7}, -1, 256},
        // Counts at the end of the range: a call pops one value more than its count.
        {{op(JsOp::PUSH_NULL), op(JsOp::CALL), INT32_MAX, op(JsOp::RETURN)}, -1, 256},
        {{op(JsOp::PUSH_NULL), op(JsOp::CALL_METHOD), 0, INT32_MAX, op(JsOp::RETURN)}, -1, 256},
        {{op(JsOp::NEW_ARRAY), INT32_MAX, op(JsOp::RETURN)}, -1, 256},
    };
    for (const Case& c : cases) {
        auto compiled = record(c.code, {str("m")});
        try {
            runOn(*compiled);
        } catch (Vx::RaisedBase&) {
        }
        EXPECT_EQ(compiled->checked, c.checked) << compiled->code.size();
        EXPECT_EQ(compiled->maxStack, c.maxStack) << compiled->code.size();
    }
    // Unsound code runs checked: the same answers, and a loop that only pushes fails cleanly.
    auto uneven = record({op(JsOp::PUSH_TRUE), op(JsOp::JUMP_IF_FALSE), 4, op(JsOp::PUSH_NULL), op(JsOp::RETURN_UNDEFINED)});
    EXPECT_TRUE(runOn(*uneven).isUndefined());
    EXPECT_EQ(m.failure({op(JsOp::PUSH_NULL), op(JsOp::JUMP), 0}), "JsBytecodeVm: malformed code at pc=0: operand stack overflow");
    // Code that stores names or makes functions needs a call scope of its own.
    auto stores = record({op(JsOp::PUSH_TRUE), op(JsOp::STORE_NAME), 0, op(JsOp::RETURN_UNDEFINED)}, {str("x")});
    runOn(*stores);
    EXPECT_TRUE(stores->storesNames);
    EXPECT_TRUE(m.scope.hasLocal(VX_STR("x")));
    // A sound record that runs again is not checked again.
    auto sound = record({op(JsOp::PUSH_CONST), 0, op(JsOp::RETURN)}, {num(4)});
    EXPECT_EQ(text(runOn(*sound)), "4");
    sound->maxStack = 5;
    EXPECT_EQ(text(runOn(*sound)), "4");
    EXPECT_EQ(sound->maxStack, 5);
}

// Without a budget a backward jump loops until the run's deadline; with one it ends there.
TEST(BytecodeVm, AStepBudgetEndsARunThatLoops) {
    Machine m;
    m.runtime->interpreter().machineSteps = 1000;
    EXPECT_EQ(m.failure({op(JsOp::JUMP), 0}), "JsBytecodeVm: the run used up its step budget");
    EXPECT_EQ(m.runtime->interpreter().machineSteps, 0);
    m.runtime->interpreter().machineSteps = 3;
    EXPECT_EQ(m.failure({op(JsOp::PUSH_CONST), 0, op(JsOp::RETURN)}, {num(4)}), "");
    EXPECT_EQ(m.runtime->interpreter().machineSteps, 3);
}

TEST(BytecodeVm, TryHandlersRouteThrows) {
    Machine m;
    // try { throw 1 } catch (e) { return e }: the catch code sees the value on a stack trimmed to
    // its depth at TRY_ENTER (the extra PUSH_NULL below the throw is gone).
    EXPECT_EQ(text(m.run({op(JsOp::TRY_ENTER), 9, -1, 0, op(JsOp::PUSH_NULL), op(JsOp::PUSH_CONST), 0, op(JsOp::THROW),
                          op(JsOp::RETURN_UNDEFINED), op(JsOp::STORE_LOCAL), 0, op(JsOp::LOAD_LOCAL), 0, op(JsOp::RETURN)},
                         {num(1)}, 1)),
              "1");
    // try { throw "x" } finally { local = 7 }: the finally code runs, END_FINALLY throws the same
    // value on, out of run.
    auto compiled = Vx::make<Vx::Js::JsCompiledFunction>();
    compiled->code = {op(JsOp::TRY_ENTER), -1, 8, -1, op(JsOp::PUSH_CONST), 0, op(JsOp::THROW), op(JsOp::RETURN_UNDEFINED),
                      op(JsOp::PUSH_CONST), 1, op(JsOp::STORE_LOCAL), 0, op(JsOp::END_FINALLY), op(JsOp::RETURN_UNDEFINED)};
    compiled->constants = {str("x"), num(7)};
    compiled->localCount = 1;
    std::vector<JsValue> locals(1);
    Vx::Js::JsBytecodeVm vm(m.runtime->interpreter());
    try {
        vm.run(*compiled, locals, &m.scope);
        ADD_FAILURE() << "the finally code did not throw again";
    } catch (Vx::Raised<Vx::Js::JsUserThrowException>& thrown) {
        EXPECT_EQ(text(thrown->value), "\"x\"");
    }
    EXPECT_EQ(text(locals[0]), "7");
    // An outer handler takes the value END_FINALLY throws again.
    EXPECT_EQ(text(m.run({op(JsOp::TRY_ENTER), 18, -1, -1, op(JsOp::TRY_ENTER), -1, 13, -1, op(JsOp::PUSH_CONST), 0, op(JsOp::THROW),
                          op(JsOp::RETURN_UNDEFINED), op(JsOp::RETURN_UNDEFINED), op(JsOp::END_FINALLY), op(JsOp::PUSH_CONST), 1,
                          op(JsOp::RETURN), op(JsOp::RETURN_UNDEFINED), op(JsOp::RETURN)},
                         {str("again"), str("not here")})),
              "\"again\"");
    // An undeclared name is a ReferenceError; caught it is an Error object, uncaught the error itself.
    EXPECT_EQ(m.failure({op(JsOp::LOAD_NAME), 0}, {str("nowhere")}), "at <script>:0: ReferenceError: nowhere is not defined");
    EXPECT_EQ(text(m.run({op(JsOp::TRY_ENTER), 8, -1, -1, op(JsOp::LOAD_NAME), 0, op(JsOp::RETURN), op(JsOp::RETURN_UNDEFINED),
                          op(JsOp::GET_PROP), 1, op(JsOp::RETURN)},
                         {str("nowhere"), str("name")})),
              "\"Error\"");
    // RETURN inside an active handler returns at once.
    EXPECT_EQ(text(m.run({op(JsOp::TRY_ENTER), -1, 6, -1, op(JsOp::PUSH_TRUE), op(JsOp::RETURN), op(JsOp::PUSH_FALSE),
                          op(JsOp::RETURN)})),
              "true");
}

TEST(BytecodeVm, TieringOffersTheJitOnceAtTheTenthCall) {
    for (int32_t mode : {Vx::Js::Jit::JitMode::INT32, Vx::Js::Jit::JitMode::NONE}) {
        auto runtime = Vx::make<Vx::Js::JsRuntime>();
        runtime->setJitMode(mode);
        int64_t before = Vx::Js::Jit::JitVm::attemptCount();
        VxTest::runScript(*runtime, "function f(x) { return x + 1; } for (var i = 0; i < 9; i++) f(i);");
        auto f = runtime->getGlobal(VX_STR("f"));
        ASSERT_TRUE(f && f->kind == Vx::Js::JsValueType::FUNCTION && f->functionValue->compiled);
        const Vx::Js::JsCompiledFunction& compiled = *f->functionValue->compiled;
        EXPECT_EQ(compiled.callCount, 9);
        EXPECT_FALSE(compiled.jitTried);
        EXPECT_EQ(Vx::Js::Jit::JitVm::attemptCount(), before);
        VxTest::runScript(*runtime, "f(9);");
        // The INT32 translation answers true and is dropped on this host: the call starts
        // again through the machine, which counts that entry too.
        const int32_t restart = mode != Vx::Js::Jit::JitMode::NONE ? 1 : 0;
        EXPECT_EQ(compiled.callCount, 10 + restart);
        EXPECT_EQ(compiled.jitTried, mode != Vx::Js::Jit::JitMode::NONE) << mode;
        EXPECT_EQ(Vx::Js::Jit::JitVm::attemptCount(), before + (mode != Vx::Js::Jit::JitMode::NONE ? 1 : 0)) << mode;
        VxTest::runScript(*runtime, "for (var j = 0; j < 20; j++) f(j);");
        EXPECT_EQ(compiled.callCount, 30 + restart);
        EXPECT_EQ(compiled.nativeCode, 0);
        EXPECT_EQ(std::string(Vx::Js::Jit::JitVm::printJitStats()->view()), "=== JIT stats: 0 function(s) compiled ===\n");
        EXPECT_EQ(Vx::Js::Jit::JitVm::attemptCount(), before + (mode != Vx::Js::Jit::JitMode::NONE ? 1 : 0)) << mode;
    }
}

TEST(BytecodeVm, NativeRoadWithoutCodeHandleAnswersFromTheThunks) {
    Machine m;
    auto compiled = Vx::make<Vx::Js::JsCompiledFunction>();
    compiled->nativeCode = 1;
    compiled->returnsDouble = true;
    compiled->paramCount = 4;
    compiled->paramSlots = {0, 1, 2, 3};
    compiled->localCount = 4;
    std::vector<JsValue> locals(4, num(1));
    Vx::Js::JsBytecodeVm vm(m.runtime->interpreter());
    EXPECT_EQ(text(vm.run(*compiled, locals, &m.scope)), "0");
    EXPECT_EQ(compiled->callCount, 0);
}

// A translated function takes the native road only with arguments of the kinds its translation
// assumed; with any other it runs here, and the call counts as one of this machine's. (Without a
// host the thunks answer 0; the code answers "machine".)
TEST(BytecodeVm, NativeEntryTakesOnlyArgumentsOfTheAssumedKinds) {
    Machine m;
    m.runtime->run(VX_STR("var o = {x: 1}; var a = [1, 2];"));
    const JsValue object = *m.runtime->getGlobal(VX_STR("o"));
    const JsValue array = *m.runtime->getGlobal(VX_STR("a"));
    struct Row {
        const char* what;
        std::vector<JsValue> args;  // a number, a string, an object parameter
        const char* answer;
    };
    const std::vector<Row> rows = {
        {"the kinds assumed", {num(7), str("s"), object}, "0"},
        {"an array for the object", {num(-2147483648.0), str(""), array}, "0"},
        {"a fraction", {num(2.5), str("s"), object}, "\"machine\""},
        {"past 32 bits", {num(2147483648.0), str("s"), object}, "\"machine\""},
        {"-0", {num(-0.0), str("s"), object}, "\"machine\""},
        {"NaN", {num(std::nan("")), str("s"), object}, "\"machine\""},
        {"a numeric string for the number", {str("7"), str("s"), object}, "\"machine\""},
        {"undefined for the number", {JsValue::fromUndefined(), str("s"), object}, "\"machine\""},
        {"a number for the string", {num(7), num(7), object}, "\"machine\""},
        {"a number for the object", {num(7), str("s"), num(7)}, "\"machine\""},
        {"a string for the object", {num(7), str("s"), str("o")}, "\"machine\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto compiled = Vx::make<Vx::Js::JsCompiledFunction>();
        compiled->code = {op(JsOp::PUSH_CONST), 0, op(JsOp::RETURN)};
        compiled->constants = {str("machine")};
        compiled->nativeCode = 1;
        compiled->jitTried = true;
        compiled->paramCount = 3;
        compiled->paramSlots = {0, 1, 2};
        compiled->paramIsString = {false, true, false};
        compiled->paramIsObject = {false, false, true};
        compiled->localCount = 3;
        std::vector<JsValue> locals = row.args;
        Vx::Js::JsBytecodeVm vm(m.runtime->interpreter());
        EXPECT_EQ(text(vm.run(*compiled, locals, &m.scope)), row.answer);
        EXPECT_EQ(compiled->callCount, std::string(row.answer) != "0" ? 1 : 0);
    }
}

TEST(BytecodeVm, HandOffRunsCompiledFunctionsLikeTheTree) {
    const char* source =
        "function f(a, b) { return a + b }\n"
        "function g(a = 1) { return a }\n"
        "function h(x) { try { return missing } catch (e) { return e.message } }\n"
        "emit(f(1)); emit(f(1, 2, 3)); emit(g()); emit(h());\n";
    auto compiledRun = Vx::make<Vx::Js::JsRuntime>();
    EXPECT_EQ(VxTest::runScript(*compiledRun, source), "1\n3\n1\nat <script>:3: ReferenceError: missing is not defined\n");
    EXPECT_TRUE(compiledRun->getGlobal(VX_STR("f"))->functionValue->compiled);
    EXPECT_FALSE(compiledRun->getGlobal(VX_STR("g"))->functionValue->compiled);
    EXPECT_TRUE(compiledRun->getGlobal(VX_STR("g"))->functionValue->bytecodeTried);
    auto treeRun = Vx::make<Vx::Js::JsRuntime>();
    treeRun->interpreter().compileFunctions = false;
    EXPECT_EQ(VxTest::runScript(*treeRun, source), VxTest::runScript(source));
    EXPECT_FALSE(treeRun->getGlobal(VX_STR("f"))->functionValue->compiled);
    // Precompiling compiles the top-level declarations before the first statement runs and offers
    // them to the JIT once; in mode NONE it compiles without the JIT.
    auto pre = Vx::make<Vx::Js::JsRuntime>();
    pre->setPrecompile(true);
    VxTest::runScript(*pre, "function never(x) { return x }");
    ASSERT_TRUE(pre->getGlobal(VX_STR("never"))->functionValue->compiled);
    EXPECT_TRUE(pre->getGlobal(VX_STR("never"))->functionValue->compiled->jitTried);
    auto preNone = Vx::make<Vx::Js::JsRuntime>();
    preNone->setPrecompile(true);
    preNone->setJitMode(Vx::Js::Jit::JitMode::NONE);
    VxTest::runScript(*preNone, "function never(x) { return x }");
    ASSERT_TRUE(preNone->getGlobal(VX_STR("never"))->functionValue->compiled);
    EXPECT_FALSE(preNone->getGlobal(VX_STR("never"))->functionValue->compiled->jitTried);
}

}  // namespace
