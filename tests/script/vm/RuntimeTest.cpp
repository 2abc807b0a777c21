// The runtime as hosts use it: instances and calls, the failures they see, the op executor's
// protocol, limits on running scripts, and the heap that frees what scripts made.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/OutOfMemoryException.h"
#include "script/program/ScriptInstance.h"
#include "script/program/ScriptList.h"
#include "script/program/ScriptMap.h"
#include "script/program/ScriptOp.h"
#include "script/program/ScriptWrapperClass.h"
#include "script/program/WrappedObject.h"
#include "script/vm/ScriptExecContext.h"
#include "script/vm/ScriptRuntime.h"
#include "script/vm/ScriptVm.h"

namespace {

using namespace Vx::Script;
using Vx::Lang::String;
using Vx::Ref;

// Declares a Void method that nevertheless answers a value, and one that fails.
class Host : public ScriptWrapperClass {
    VX_OBJECT(Host, "Test.Runtime.Host", ScriptWrapperClass)
public:
    Ref<ScriptClassDesc> describe() override {
        auto desc = Vx::make<ScriptClassDesc>(VX_STR("H"));
        desc->addStatic("noisy", "()", "Void");
        desc->addStatic("boom", "(text: String)", "Int");
        desc->addStatic("seven", "()", "Int");
        desc->addStatic("exhaust", "()", "Int");
        return desc;
    }
    ScriptValue invokeStatic(int32_t index, const std::vector<ScriptValue>& args) override {
        VX_FRAME();
        if (index == 0) return ScriptValue::ofInt(99);
        if (index == 1) VX_FAIL(String::concat({VX_STR("host: ").get(), args.at(0).asString().get()}));
        // What a List or a text grown past the memory left meets inside a run.
        if (index == 3) throw std::bad_alloc();
        return ScriptValue::ofInt(7);
    }
};

struct Fixture {
    Ref<ScriptRuntime> runtime = Vx::make<ScriptRuntime>();
    Ref<ScriptProgram> program;
    explicit Fixture(const std::string& source) {
        runtime->registerClass(Vx::make<Host>());
        program = runtime->compile(String::fromUtf8(source), VX_STR("main"));
        EXPECT_FALSE(program->hasErrors()) << program->firstError()->toStdString();
    }
    ScriptValue invoke(const char* cls, const char* method, std::vector<ScriptValue> args = {}) {
        return runtime->invoke(*program, cls, method, args);
    }
};

std::string failure(const std::function<void()>& action) {
    try {
        action();
    } catch (Vx::RaisedBase& raised) {
        return raised.message()->toStdString();
    }
    return "no failure";
}

}  // namespace

TEST(Runtime, InstancesCallsAndTheirFailures) {
    Fixture f("class A(var n: Int) {\n"
              "  fun get(): Int { return this.n }\n"
              "  static fun s(x: Int): Int { return x + 1 }\n"
              "}\n"
              "class B { var s: String }\n");
    auto a = f.runtime->newInstance(*f.program, "A", {ScriptValue::ofInt(41)});
    EXPECT_EQ(f.runtime->call(*f.program, &a, *f.program->lookup("A", "get"), {}).intValue(), 41);
    EXPECT_EQ(f.runtime->call(*f.program, &a, *f.program->lookup("A", "s"), {ScriptValue::ofInt(1)}).intValue(), 2);
    EXPECT_EQ(f.invoke("A", "s", {ScriptValue::ofInt(5)}).intValue(), 6);
    auto b = f.runtime->newInstance(*f.program, "B", {ScriptValue::ofInt(1)});
    EXPECT_TRUE(b.instanceValue()->getSlot(0).isNull());
    EXPECT_EQ(failure([&] { f.runtime->newInstance(*f.program, "H", {}); }), "script: unknown class 'H'");
    EXPECT_EQ(failure([&] { f.runtime->newInstance(*f.program, "Z", {}); }), "script: unknown class 'Z'");
    auto get = f.program->lookup("A", "get");
    EXPECT_EQ(failure([&] { f.runtime->call(*f.program, nullptr, *get, {}); }),
              "script: instance method 'get' needs a receiver");
    ScriptValue notInstance = ScriptValue::ofInt(3);
    EXPECT_EQ(failure([&] { f.runtime->call(*f.program, &notInstance, *get, {}); }),
              "script: receiver is not a script instance");
    EXPECT_EQ(failure([&] { f.invoke("A", "get"); }), "script: 'get' is not static \u2014 use newInstance + call");
    EXPECT_EQ(failure([&] { f.invoke("A", "zz"); }), "script: no method 'A.zz'");
    EXPECT_EQ(failure([&] { f.runtime->invokeViaVm(*f.program, "Q", "s", {}); }), "script: no class 'Q'");
    EXPECT_FALSE(f.program->lookup("A", "<init>"));
}

TEST(Runtime, HostCallsFollowTheirDescription) {
    Fixture f("class M {\n"
              "  static fun quiet(): Int { H.noisy() return H.seven() }\n"
              "  static fun deep(n: Int): Int { if (n == 0) { return H.boom(\"deep\") } return M.deep(n - 1) + 1 }\n"
              "}\n");
    for (bool ops : {false, true}) {
        f.runtime->setRunViaOps(ops);
        EXPECT_EQ(f.invoke("M", "quiet").intValue(), 7);
        EXPECT_EQ(failure([&] { f.invoke("M", "deep", {ScriptValue::ofInt(3)}); }), "host: deep");
    }
}

// The executor's instruction protocol: failures come back as 1 with the exception kept.
TEST(Runtime, ExecOpProtocol) {
    Fixture f("class M { static fun f(a: Int, b: Int, c: Int): Int { return a } }");
    ScriptMethodInfo& method = *f.program->findClass("M")->findMethod("f");
    ScriptValue one = ScriptValue::ofInt(1);
    auto context = ScriptExecContext::create(*f.program, *f.runtime, method, nullptr, &one, 1);
    ASSERT_EQ(context->locals.size(), 3u);
    EXPECT_TRUE(context->locals[2].isNull());
    context->pushIntValue(2);
    context->pushIntValue(3);
    EXPECT_EQ(context->execOp(ScriptOp::ADD_INT, 0, 0, 0), 0);
    EXPECT_EQ(context->popIntValue(), 5);
    context->pushIntValue(1);
    context->pushIntValue(0);
    EXPECT_EQ(context->execOp(ScriptOp::DIV_INT, 0, 0, 0), 1);
    EXPECT_EQ(context->pendingException->getMessage()->toStdString(), "script: division by zero");
    EXPECT_TRUE(context->stack.empty());
    for (int32_t op : {ScriptOp::JUMP, ScriptOp::RETURN, 9}) {
        EXPECT_EQ(context->execOp(op, 0, 0, 0), 1);
        EXPECT_EQ(context->pendingException->getMessage()->toStdString(), "script: unknown opcode " + std::to_string(op));
    }
    context->push(ScriptValue::nullValue());
    EXPECT_EQ(context->fieldIntValue(0), 0);
    EXPECT_EQ(context->thisFieldIntValue(0), 0);
    context->push(ScriptValue::ofInt(1));
    EXPECT_EQ(context->popBoolInt(), 0);
    EXPECT_EQ(context->execOp(ScriptOp::LOAD_THIS, 0, 0, 0), 1);
    EXPECT_EQ(context->pendingException->getMessage()->toStdString(), "script: 'this' in static context");
    EXPECT_EQ(context->execOp(ScriptOp::POP, 0, 0, 0), 1);
    EXPECT_EQ(context->pendingException->getMessage()->toStdString(), "script: VM stack underflow");
}

// Instructions the compiler never emits in that shape still fail cleanly in both executors.
TEST(Runtime, HandMadeCodeFailsCleanly) {
    Fixture f("class M { static fun f(): Int { return 0 } }");
    ScriptMethodInfo& method = *f.program->findClass("M")->findMethod("f");
    struct Case {
        std::vector<int32_t> code;
        const char* message;
    };
    const Case cases[] = {
        {{ScriptOp::RETURN}, "script: VM stack underflow"},
        {{9}, "script: unknown opcode 9"},
        {{ScriptOp::PUSH_CONST, 4}, "Index out of bounds: 4"},
        {{ScriptOp::LOAD_LOCAL, 3}, "Index out of bounds: 3"},
        {{ScriptOp::PUSH_NULL, ScriptOp::LIST_SIZE}, "script: null List"},
        {{ScriptOp::PUSH_NULL, ScriptOp::PUSH_NULL, ScriptOp::MAP_GET}, "script: null HashMap"},
        {{ScriptOp::CALL_STATIC, 9, 0, 0}, "Index out of bounds: 9"},
        {{ScriptOp::CALL_HOST_STATIC, 0, 7, 0}, "Index out of bounds: 7"},
        {{ScriptOp::PUSH_NULL, ScriptOp::CALL_HOST_METHOD, 0, 0, 0}, "script: null wrapper receiver"},
        {{ScriptOp::PUSH_INT, 1, ScriptOp::PUSH_INT, 0, ScriptOp::MOD_INT}, "script: modulo by zero"},
        {{ScriptOp::JUMP, -4}, "Index out of bounds: -4"},
        {{ScriptOp::PUSH_NULL, ScriptOp::PUSH_INT, 0, ScriptOp::LIST_GET}, "script: null List"},
        {{ScriptOp::NEW_LIST, ScriptOp::PUSH_INT, 0, ScriptOp::LIST_GET}, "script: List index out of bounds: 0"},
        {{ScriptOp::PUSH_INT, 1, ScriptOp::LIST_ADD}, "script: VM stack underflow"},
        {{ScriptOp::PUSH_NULL, ScriptOp::PUSH_INT, 1, ScriptOp::LIST_ADD}, "script: null List"},
        {{ScriptOp::LOAD_LOCAL, 0, ScriptOp::PUSH_INT, 0, ScriptOp::MOD_INT}, "Index out of bounds: 0"},
    };
    for (const Case& c : cases) {
        method.code = c.code;
        EXPECT_EQ(failure([&] { f.runtime->invokeViaVm(*f.program, "M", "f", {}); }), c.message);
        EXPECT_EQ(failure([&] { f.runtime->invokeViaOps(*f.program, "M", "f", {}); }), c.message);
    }
    method.code = {ScriptOp::PUSH_INT, 5, ScriptOp::JUMP, 4};
    EXPECT_EQ(f.runtime->invokeViaVm(*f.program, "M", "f", {}).kind(), ScriptKind::VOID);
    method.code = {};
    EXPECT_EQ(f.runtime->invokeViaOps(*f.program, "M", "f", {}).kind(), ScriptKind::VOID);
}

// Code replaced between runs, by code of the same length or by a smaller local count, runs as
// it now is on both executors: nothing the interpreter read from the code before is used again.
TEST(Runtime, ReplacedCodeRunsAsItNowIs) {
    Fixture f("class M { static fun f(): Int { return 0 } }");
    ScriptMethodInfo& method = *f.program->findClass("M")->findMethod("f");
    // x = 5; y = x OP 3; return y (or x)
    auto storing = [](int32_t op, int32_t returned = 1) {
        return std::vector<int32_t>{ScriptOp::PUSH_INT, 5, ScriptOp::STORE_LOCAL, 0, ScriptOp::LOAD_LOCAL, 0, ScriptOp::PUSH_INT,
                                    3, op, ScriptOp::STORE_LOCAL, 1, ScriptOp::LOAD_LOCAL, returned, ScriptOp::RETURN};
    };
    // x = 5; if (x OP 3) return 1 else return 0
    auto branching = [](int32_t op) {
        return std::vector<int32_t>{ScriptOp::PUSH_INT, 5, ScriptOp::STORE_LOCAL, 0, ScriptOp::LOAD_LOCAL, 0, ScriptOp::PUSH_INT,
                                    3, op, ScriptOp::JUMP_IF_FALSE, 14, ScriptOp::PUSH_INT, 1, ScriptOp::RETURN,
                                    ScriptOp::PUSH_INT, 0, ScriptOp::RETURN};
    };
    struct Case {
        std::vector<int32_t> code;
        int32_t localCount;
        const char* outcome;
    };
    const Case cases[] = {
        {storing(ScriptOp::ADD_INT), 2, "8"},
        {storing(ScriptOp::SUB_INT), 2, "2"},
        {storing(ScriptOp::MUL_INT), 2, "15"},
        {storing(ScriptOp::DIV_INT), 2, "1"},
        {storing(ScriptOp::MOD_INT), 2, "2"},
        {storing(ScriptOp::ADD_INT, 0), 2, "5"},
        {storing(ScriptOp::ADD_INT, 0), 1, "Index out of bounds: 1"},
        {storing(ScriptOp::ADD_INT), 2, "8"},
        {branching(ScriptOp::GT_INT), 1, "1"},
        {branching(ScriptOp::LT_INT), 1, "0"},
        {branching(ScriptOp::NE_INT), 1, "1"},
        {branching(ScriptOp::ADD_INT), 1, "0"},
    };
    for (const Case& c : cases) {
        method.code = c.code;
        method.localCount = c.localCount;
        for (bool ops : {false, true}) {
            f.runtime->setRunViaOps(ops);
            std::string value;
            std::string outcome = failure([&] { value = std::to_string(f.invoke("M", "f").intValue()); });
            EXPECT_EQ(outcome == "no failure" ? value : outcome, c.outcome) << "ops " << ops << " case " << (&c - cases);
        }
    }
}

// A called method works on a stack of its own: hand-made code that takes more than it put
// there fails, even with values on its caller's stack, and arguments beyond the callee's locals
// are dropped with the call.
TEST(Runtime, CalleesWorkOnTheirOwnStacks) {
    Fixture f("class M {\n"
              "  static fun f(): Int { return 0 }\n"
              "  static fun g(): Int { return 0 }\n"
              "}\n");
    int32_t m = -1;
    for (size_t i = 0; i < f.program->classes.size(); i++)
        if (f.program->classes[i].get() == f.program->findClass("M")) m = static_cast<int32_t>(i);
    ScriptMethodInfo& caller = *f.program->findClass("M")->findMethod("f");
    ScriptMethodInfo& callee = *f.program->findClass("M")->findMethod("g");
    const int32_t g = callee.index;
    struct Case {
        std::vector<int32_t> callerCode;
        std::vector<int32_t> calleeCode;
        const char* outcome;
    };
    const Case cases[] = {
        {{ScriptOp::PUSH_INT, 7, ScriptOp::CALL_STATIC, m, g, 0, ScriptOp::RETURN}, {ScriptOp::RETURN},
         "script: VM stack underflow"},
        {{ScriptOp::PUSH_INT, 7, ScriptOp::CALL_STATIC, m, g, 0, ScriptOp::RETURN}, {ScriptOp::POP, ScriptOp::RETURN_VOID},
         "script: VM stack underflow"},
        {{ScriptOp::PUSH_INT, 7, ScriptOp::PUSH_INT, 8, ScriptOp::PUSH_INT, 9, ScriptOp::CALL_STATIC, m, g, 2, ScriptOp::ADD_INT,
          ScriptOp::RETURN},
         {ScriptOp::PUSH_INT, 5, ScriptOp::RETURN}, "12"},
        // The same method index in the host class, right after a call that passed its checks.
        {{ScriptOp::CALL_STATIC, m, g, 0, ScriptOp::POP, ScriptOp::CALL_STATIC, 0, g, 0, ScriptOp::RETURN},
         {ScriptOp::PUSH_INT, 5, ScriptOp::RETURN}, "script: host class called as a script class"},
    };
    for (const Case& c : cases) {
        caller.code = c.callerCode;
        callee.code = c.calleeCode;
        for (bool ops : {false, true}) {
            f.runtime->setRunViaOps(ops);
            std::string value;
            std::string outcome = failure([&] { value = std::to_string(f.invoke("M", "f").intValue()); });
            EXPECT_EQ(outcome == "no failure" ? value : outcome, c.outcome) << "ops " << ops;
            EXPECT_EQ(f.runtime->depth(), 0);
        }
    }
}

// Calls that alternate between methods of the same index in different classes, one of them
// Void, each keep their own callee and their own effect on the caller's stack.
TEST(Runtime, AlternatingCalleesKeepTheirOwnResults) {
    Fixture f("class A {\n"
              "  static fun f(): Int { return 1 }\n"
              "}\n"
              "class B {\n"
              "  static fun f(): Int { return 20 }\n"
              "  static fun v() { }\n"
              "  static fun g(): Int { return 300 }\n"
              "}\n"
              "class M {\n"
              "  static fun run(): Int {\n"
              "    var s = 0\n"
              "    var i = 0\n"
              "    while (i < 3) {\n"
              "      s = s + A.f() + B.f()\n"
              "      B.v()\n"
              "      s = s + B.g()\n"
              "      i = i + 1\n"
              "    }\n"
              "    return s\n"
              "  }\n"
              "}\n");
    for (bool ops : {false, true}) {
        f.runtime->setRunViaOps(ops);
        EXPECT_EQ(f.invoke("M", "run").intValue(), 963) << "ops " << ops;
    }
}

// The arguments a call passes become the callee's locals, whatever their number against the
// callee's local count, with and without a receiver, while the caller's values below them
// stay; a callee's failure leaves nothing behind (the sanitizer build sees every value); and
// an Int sum returned at once gives what the two instructions give.
TEST(Runtime, ArgumentsBecomeTheCalleesLocals) {
    using Op = ScriptOp;
    // Stand-ins for the operands, replaced by the real indices: the classes M and C, M's
    // methods f (the caller), g and h, C's methods ch (Int) and cv (Void).
    constexpr int32_t m = -1, c = -2, g = -3, h = -4, ch = -5, cv = -6;
    // a + (b is NULL ? 10 : b) + (c is NULL ? 100 : c), from locals 0 to 2.
    const std::vector<int32_t> sum = {
        Op::LOAD_LOCAL, 0, Op::LOAD_LOCAL, 1, Op::PUSH_NULL, Op::EQ_REF, Op::JUMP_IF_FALSE, 12, Op::PUSH_INT, 10, Op::JUMP,
        14, Op::LOAD_LOCAL, 1, Op::ADD_INT, Op::LOAD_LOCAL, 2, Op::PUSH_NULL, Op::EQ_REF, Op::JUMP_IF_FALSE, 25,
        Op::PUSH_INT, 100, Op::JUMP, 27, Op::LOAD_LOCAL, 2, Op::ADD_INT, Op::RETURN};
    // Fifteen values under a call whose callee has more locals than arguments, so that the
    // caller's stack grows while the call is made; added up after it.
    std::vector<int32_t> growing;
    for (int i = 0; i < 15; i++) growing.insert(growing.end(), {Op::PUSH_INT, 1});
    growing.insert(growing.end(), {Op::PUSH_INT, 5, Op::CALL_STATIC, m, g, 1});
    for (int i = 0; i < 15; i++) growing.push_back(Op::ADD_INT);
    growing.push_back(Op::RETURN);
    struct Case {
        std::vector<int32_t> caller;
        int32_t callee;  // g, ch or cv: the method given the code below
        std::vector<int32_t> calleeCode;
        int32_t calleeLocals;
        const char* outcome;
    };
    const Case cases[] = {
        {{Op::PUSH_INT, 7, Op::PUSH_INT, 1, Op::PUSH_INT, 2, Op::PUSH_INT, 3, Op::CALL_STATIC, m, g, 3, Op::ADD_INT, Op::RETURN},
         g, sum, 3, "13"},
        {{Op::PUSH_INT, 7, Op::PUSH_INT, 1, Op::CALL_STATIC, m, g, 1, Op::ADD_INT, Op::RETURN}, g, sum, 3, "118"},
        {{Op::PUSH_INT, 7, Op::PUSH_INT, 1, Op::PUSH_INT, 2, Op::CALL_STATIC, m, g, 2, Op::ADD_INT, Op::RETURN}, g, sum, 3, "110"},
        {{Op::PUSH_INT, 7, Op::PUSH_INT, 1, Op::PUSH_INT, 2, Op::PUSH_INT, 3, Op::PUSH_INT, 4, Op::CALL_STATIC, m, g, 4,
          Op::ADD_INT, Op::RETURN},
         g, sum, 3, "13"},
        {{Op::PUSH_INT, 7, Op::PUSH_INT, 1, Op::PUSH_INT, 2, Op::CALL_STATIC, m, g, 2, Op::ADD_INT, Op::RETURN}, g,
         {Op::PUSH_INT, 40, Op::RETURN}, -1, "47"},
        {growing, g, {Op::LOAD_LOCAL, 0, Op::PUSH_INT, 10, Op::ADD_INT, Op::RETURN}, 3, "30"},
        {{Op::PUSH_INT, 7, Op::NEW, c, 0, 0, Op::PUSH_INT, 1, Op::CALL_METHOD, c, ch, 1, Op::ADD_INT, Op::RETURN}, ch, sum, 3,
         "118"},
        {{Op::PUSH_INT, 7, Op::NEW, c, 0, 0, Op::PUSH_INT, 1, Op::PUSH_INT, 2, Op::PUSH_INT, 3, Op::PUSH_INT, 4,
          Op::CALL_METHOD, c, ch, 4, Op::RETURN},
         ch, sum, 3, "6"},
        {{Op::PUSH_INT, 7, Op::NEW, c, 0, 0, Op::PUSH_INT, 1, Op::CALL_METHOD, c, cv, 1, Op::RETURN}, cv,
         {Op::RETURN_VOID}, 2, "7"},
        // A failure two calls deep, with lists among the locals of every method on the way.
        {{Op::NEW_LIST, Op::NEW_LIST, Op::CALL_STATIC, m, g, 1, Op::RETURN}, g,
         {Op::NEW_LIST, Op::LOAD_LOCAL, 0, Op::CALL_STATIC, m, h, 2, Op::RETURN}, 2, "script: division by zero"},
        // ADD_INT and RETURN: the sum wraps, an underflow fails, and a jump may land on the RETURN.
        {{Op::PUSH_INT, 2147483647, Op::PUSH_INT, 1, Op::ADD_INT, Op::RETURN}, g, {}, 0, "-2147483648"},
        {{Op::PUSH_INT, 1, Op::ADD_INT, Op::RETURN}, g, {}, 0, "script: VM stack underflow"},
        {{Op::PUSH_INT, 7, Op::JUMP, 7, Op::PUSH_INT, 1, Op::ADD_INT, Op::RETURN}, g, {}, 0, "7"},
    };
    for (const Case& k : cases) {
        for (bool ops : {false, true}) {
            // A fresh runtime each time, so that its stacks start small.
            Fixture f("class M {\n"
                      "  static fun f(): Int { return 0 }\n"
                      "  static fun g(): Int { return 0 }\n"
                      "  static fun h(): Int { return 0 }\n"
                      "}\n"
                      "class C {\n"
                      "  fun ch(): Int { return 0 }\n"
                      "  fun cv() { }\n"
                      "}\n");
            f.runtime->setRunViaOps(ops);
            ScriptClassInfo& mc = *f.program->findClass("M");
            ScriptClassInfo& cc = *f.program->findClass("C");
            auto resolve = [&](std::vector<int32_t> code) {
                for (int32_t& word : code) {
                    if (word == m) word = mc.index;
                    if (word == c) word = cc.index;
                    if (word == g) word = mc.findMethod("g")->index;
                    if (word == h) word = mc.findMethod("h")->index;
                    if (word == ch) word = cc.findMethod("ch")->index;
                    if (word == cv) word = cc.findMethod("cv")->index;
                }
                return code;
            };
            mc.findMethod("f")->code = resolve(k.caller);
            ScriptMethodInfo& callee = k.callee == g ? *mc.findMethod("g") : *cc.findMethod(k.callee == ch ? "ch" : "cv");
            callee.code = resolve(k.calleeCode);
            callee.localCount = k.calleeLocals;
            // What the failing case calls from its callee: fails with a list of its own among
            // its locals, past its two arguments.
            ScriptMethodInfo& third = *mc.findMethod("h");
            third.code = {Op::NEW_LIST, Op::STORE_LOCAL, 2, Op::PUSH_INT, 1, Op::PUSH_INT, 0, Op::DIV_INT, Op::RETURN};
            third.localCount = 3;
            std::string value;
            std::string outcome = failure([&] { value = std::to_string(f.invoke("M", "f").intValue()); });
            EXPECT_EQ(outcome == "no failure" ? value : outcome, k.outcome) << "ops " << ops << " case " << (&k - cases);
            EXPECT_EQ(f.runtime->depth(), 0);
        }
    }
}

// A host that gives each call a budget of its own: what an earlier call left of the countdown
// does not count against the next budget.
TEST(Runtime, AStepBudgetSetAgainCountsFromThen) {
    Fixture f("class M { static fun small(): Int { var i = 0 while (i < 60) { i = i + 1 } return i } }\n");
    for (int round = 0; round < 3; round++) {
        f.runtime->setStepBudget(100);
        EXPECT_EQ(f.invoke("M", "small").intValue(), 60) << round;
    }
}

// Memory that runs out inside a run ends it with the out-of-memory failure on both executors,
// not with a C++ exception no caller expects.
TEST(Runtime, MemoryRunningOutEndsTheRunWithTheOutOfMemoryFailure) {
    for (bool ops : {false, true}) {
        Fixture f("class M {\n"
                  "  static fun grow(): Int {\n"
                  "    var l = new List<Int>()\n"
                  "    l.add(H.exhaust())\n"
                  "    return l.getSize()\n"
                  "  }\n"
                  "}\n");
        f.runtime->setRunViaOps(ops);
        bool outOfMemory = false;
        try {
            f.invoke("M", "grow");
        } catch (Vx::Raised<Vx::Lang::OutOfMemoryException>&) {
            outOfMemory = true;
        } catch (...) {
        }
        EXPECT_TRUE(outOfMemory) << (ops ? "ops" : "vm");
    }
}

TEST(Runtime, LimitsStopLongRunningScripts) {
    Fixture f("class M {\n"
              "  static fun spin() { var i = 0 while (true) { i = i + 1 } }\n"
              "  static fun down(n: Int): Int { return M.down(n + 1) }\n"
              "  static fun small(): Int { var i = 0 while (i < 10) { i = i + 1 } return i }\n"
              "  static fun boom(n: Int, s: String): Int {\n"
              "    var l = new List<String>() l.add(s + n.toString())\n"
              "    if (n == 0) { return 1 / n }\n"
              "    return M.boom(n - 1, s) + 1\n"
              "  }\n"
              "  static fun sum(n: Int, a: Int, b: Int): Int { var t = a + b if (n == 0) { return t } return M.sum(n - 1, t, 1) }\n"
              "  static fun nest(): Int { var n = new Nest(0) return n.n }\n"
              "}\n"
              "class Nest(var n: Int) { var inner: Nest = new Nest(n + 1) }\n");
    f.runtime->setStepBudget(1000000);
    EXPECT_EQ(f.invoke("M", "small").intValue(), 10);
    EXPECT_EQ(failure([&] { f.invoke("M", "spin"); }), "script: step budget exhausted");
    EXPECT_EQ(f.runtime->depth(), 0);
    f.runtime->setStepBudget(-1);
    f.runtime->setTimeLimitSeconds(0.2);
    EXPECT_EQ(failure([&] { f.invoke("M", "spin"); }), "script: time limit of 0 s exceeded");
    f.runtime->setTimeLimitSeconds(0);
    // A failure deep in a chain of calls leaves every depth empty: the calls after it, at the
    // same depths, see only their own locals and stacks.
    for (bool ops : {false, true}) {
        f.runtime->setRunViaOps(ops);
        EXPECT_EQ(failure([&] { f.invoke("M", "down", {ScriptValue::ofInt(0)}); }), "script: call depth exceeded");
        EXPECT_EQ(f.runtime->depth(), 0);
        EXPECT_EQ(failure([&] { f.invoke("M", "boom", {ScriptValue::ofInt(5), ScriptValue::ofString(VX_STR("x"))}); }),
                  "script: division by zero");
        EXPECT_EQ(f.runtime->depth(), 0);
        EXPECT_EQ(f.invoke("M", "sum", {ScriptValue::ofInt(6), ScriptValue::ofInt(2), ScriptValue::ofInt(3)}).intValue(), 11);
        EXPECT_EQ(f.runtime->depth(), 0);
    }
    // On a thread with a small stack the depth ends where the stack does, cleanly too, even
    // when the stack is smaller than the reserve kept for larger ones: for script calls and
    // for constructors that make instances of their own class without end, on both executors.
    struct Run {
        Fixture& f;
        const char* method;
        std::string message;
    };
    for (bool ops : {false, true}) {
        f.runtime->setRunViaOps(ops);
        for (const char* method : {"down", "nest"}) {
            for (size_t stackSize : {256 * 1024, 1024 * 1024}) {
                Run run{f, method, ""};
                pthread_attr_t attributes;
                pthread_attr_init(&attributes);
                pthread_attr_setstacksize(&attributes, stackSize);
                pthread_t thread;
                ASSERT_EQ(pthread_create(
                              &thread, &attributes,
                              [](void* data) -> void* {
                                  auto* r = static_cast<Run*>(data);
                                  std::vector<ScriptValue> args;
                                  if (std::string(r->method) == "down") args.push_back(ScriptValue::ofInt(0));
                                  r->message = failure([&] { r->f.invoke("M", r->method, args); });
                                  return nullptr;
                              },
                              &run),
                          0);
                pthread_join(thread, nullptr);
                pthread_attr_destroy(&attributes);
                EXPECT_EQ(run.message, "script: call depth exceeded") << method << " " << stackSize << " ops " << ops;
                EXPECT_EQ(f.runtime->depth(), 0);
            }
        }
    }
}

// Runtimes on several threads start their first scripts at once (this suite runs in a
// process of its own, so these are the first runs of the interpreter there).
TEST(RuntimeThreads, FirstRunsOnSeveralThreadsAtOnce) {
    constexpr int threads = 6;
    std::atomic<int> waiting{threads};
    std::vector<int64_t> results(threads, 0);
    std::vector<std::thread> runners;
    for (int t = 0; t < threads; t++) {
        runners.emplace_back([&, t] {
            Fixture f("class M { static fun sum(n: Int): Int { var t = 0 var i = 0\n"
                      "  while (i < n) { t = t + i i = i + 1 } return t } }\n");
            waiting--;
            while (waiting.load() > 0) std::this_thread::yield();
            results[t] = f.invoke("M", "sum", {ScriptValue::ofInt(1000 + t)}).intValue();
        });
    }
    for (auto& runner : runners) runner.join();
    for (int t = 0; t < threads; t++) EXPECT_EQ(results[t], int64_t(1000 + t) * (999 + t) / 2) << t;
}

// Cycles between script objects are freed with their runtime: a cell the host still holds
// is emptied, and making and dropping runtimes leaves nothing behind (the leak checker of the
// sanitizer build sees every allocation).
TEST(Runtime, TheHeapFreesWhatScriptsMade) {
    const char* source = "class Node(var next: Node) {\n"
                         "  var items: List<Node> = new List<Node>()\n"
                         "  static fun ring(): Node { var a = new Node(null) var b = new Node(a) a.next = b\n"
                         "    a.items.add(b) b.items.add(a) return a }\n"
                         "}\n";
    ScriptValue kept;
    {
        Fixture f(source);
        kept = f.invoke("Node", "ring");
        ASSERT_NE(kept.instanceValue(), nullptr);
        EXPECT_GE(f.runtime->heap().liveCount(), 4);
    }
    ASSERT_NE(kept.instanceValue(), nullptr);
    EXPECT_TRUE(kept.instanceValue()->getSlot(0).isNull());
    EXPECT_EQ(kept.instanceValue()->heap(), nullptr);
    for (int i = 0; i < 10000; i++) {
        auto runtime = Vx::make<ScriptRuntime>();
        auto program = runtime->compile(String::fromUtf8(source), VX_STR("r"));
        runtime->invoke(*program, "Node", "ring", {});
    }
}

// A chain of a million cells goes at a constant native depth, on a thread whose stack would
// hold only a few thousand nested frees: dropped by the host, by the script itself ("inside"),
// and with the runtime while the host still holds it. Each shape links through another kind
// of cell.
TEST(Runtime, LongChainsFreeWithoutNesting) {
    const char* source = "class Node(var next: Node) {\n"
                         "  static fun fields(n: Int): Node { var h: Node = null var i = 0\n"
                         "    while (i < n) { h = new Node(h) i = i + 1 } return h }\n"
                         "  static fun inside(n: Int): Int { var h = Node.fields(n) h = null return 1 }\n"
                         "}\n"
                         "class Lists(var items: List<Lists>) {\n"
                         "  static fun make(n: Int): Lists { var h = new Lists(null) var i = 0\n"
                         "    while (i < n) { var l = new List<Lists>() l.add(h) h = new Lists(l) i = i + 1 } return h }\n"
                         "}\n"
                         "class Maps(var keyed: HashMap<String, Maps>) {\n"
                         "  static fun make(n: Int): Maps { var h = new Maps(null) var i = 0\n"
                         "    while (i < n) { var m = new HashMap<String, Maps>() m.set(\"k\", h) h = new Maps(m) i = i + 1 } return h }\n"
                         "}\n";
    struct Case {
        const char* cls;
        const char* method;
        int32_t length;
    };
    struct Run {
        const char* source;
        Case shape;
        bool runtimeFirst;  // the runtime goes while the host still holds the chain
        std::string outcome;
        int32_t liveAfterDrop = -1;
    };
    const Case shapes[] = {
        {"Node", "fields", 1000000}, {"Node", "inside", 1000000}, {"Lists", "make", 200000}, {"Maps", "make", 200000}};
    for (const Case& shape : shapes) {
        for (bool runtimeFirst : {false, true}) {
            if (runtimeFirst && std::string(shape.method) == "inside") continue;
            Run run{source, shape, runtimeFirst, ""};
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstacksize(&attributes, 256 * 1024);
            pthread_t thread;
            ASSERT_EQ(pthread_create(
                          &thread, &attributes,
                          [](void* data) -> void* {
                              auto* r = static_cast<Run*>(data);
                              r->outcome = failure([&] {
                                  ScriptValue kept;
                                  {
                                      Fixture f(r->source);
                                      kept = f.invoke(r->shape.cls, r->shape.method, {ScriptValue::ofInt(r->shape.length)});
                                      if (!r->runtimeFirst) {
                                          kept = ScriptValue();
                                          r->liveAfterDrop = f.runtime->heap().liveCount();
                                      }
                                  }
                              });
                              return nullptr;
                          },
                          &run),
                      0);
            pthread_join(thread, nullptr);
            pthread_attr_destroy(&attributes);
            EXPECT_EQ(run.outcome, "no failure") << shape.cls << "." << shape.method << " " << runtimeFirst;
            if (!runtimeFirst) { EXPECT_EQ(run.liveAfterDrop, 0) << shape.cls << "." << shape.method; }
        }
    }
}

TEST(Runtime, ValueTexts) {
    auto heap = Vx::make<ScriptHeap>();
    struct Case {
        ScriptValue value;
        const char* text;
    };
    const Case cases[] = {
        {ScriptValue::voidValue(), "void"},
        {ScriptValue::nullValue(), "null"},
        {ScriptValue::ofBool(true), "true"},
        {ScriptValue::ofInt(-42), "-42"},
        {ScriptValue::ofLong(-9000000000LL), "-9000000000"},
        {ScriptValue::ofDouble(2.0), "2"},
        {ScriptValue::ofDouble(0.1), "0.1"},
        {ScriptValue::ofString(nullptr), ""},
        {ScriptValue::ofInstance(ScriptInstance::create(heap.get(), VX_STR("P"), 0, 1)), "<P>"},
        {ScriptValue::ofInstance(nullptr), "<instance>"},
        {ScriptValue::ofList(nullptr), "<List>"},
        {ScriptValue::ofMap(nullptr), "<HashMap>"},
        {ScriptRuntime::wrap(VX_STR("Json"), VX_STR("x")), "<wrapped>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.asString()->toStdString(), c.text);
    EXPECT_EQ(ScriptValue::ofLong((1LL << 32) + 1).asInt(), 1);
    EXPECT_EQ(ScriptValue::ofLong(1LL << 31).asInt(), -2147483647 - 1);
    EXPECT_EQ(ScriptValue::ofInt(-5).asLong(), -5);
    EXPECT_EQ(ScriptValue::ofLong((1LL << 53) + 1).asDouble(), 9007199254740992.0);
    EXPECT_EQ(ScriptValue::ofDouble(2.5).asInt(), 0);
    EXPECT_EQ(ScriptValue::ofBool(true).asInt(), 0);
    EXPECT_FALSE(ScriptValue::ofInt(1).asBool());
    EXPECT_FALSE(ScriptValue::voidValue().isNull());
    EXPECT_FALSE(ScriptValue::ofString(nullptr).isNull());
}
