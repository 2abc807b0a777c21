// The helper routines reached from 68020 code through their ids: hand-written calls with the
// translators' convention (arguments pushed last first, numbers as two longs high word lowest,
// "movea.l #id, a0", "jsr (a0)", the caller removing the arguments), references as the
// harness's handles, results in d0 and d1; handles of the wrong kind or no handle at all, an id
// without a routine, and an exception of a routine coming out of the native call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostCallable.h"
#include "javascript/jit/JitHelpers.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "tests/support/emu/JsJitOnMachine.h"

namespace {

using Vx::Js::JsValue;
using Vx::Js::Jit::JitEmitter;
using Vx::Js::Jit::JitHelper;
using Vx::Js::Jit::JitHelpers;
using Vx::Js::Jit::JitNative;

Vx::Ref<Vx::Lang::String> str(const char* text) { return Vx::Lang::String::fromUtf8(text); }

// Code that keeps the callee-saved registers, so the arguments of the call lie at 48(sp).
struct Code {
    Vx::Ref<JitEmitter> e;
    explicit Code(int64_t capacity = 512) : e(JitEmitter::create(capacity)) { e->movemSaveD2D7A2A6(); }
    void pushArg(int32_t n) { pushStack(48 + 4 * n + 4 * held_); }
    // Pushes the long at disp(sp) as it was before this call's arguments.
    void pushStack(int32_t disp) { e->moveLongSpDispToD(2, disp + 4 * pushed_), e->moveLongDtoSpDec(2), pushed_++; }
    // Keeps d0 on the stack below the arguments of later calls.
    void hold() { e->moveLongDtoSpDec(0), held_++; }
    void pushWord(int32_t w) { e->moveLongImmToSpDec(w), pushed_++; }
    void pushNumber(int64_t v) {
        e->moveLongImmToSpDec(static_cast<int32_t>(v));
        e->moveLongImmToSpDec(static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
        pushed_ += 2;
    }
    void pushA(int32_t a) { e->moveLongAtoSpDec(a), pushed_++; }
    void call(JitHelper helper) {
        e->moveaLongImmToA(JitNative::helperAddr(helper), 0);
        e->jsrIndirectA(0);
        if (pushed_) e->leaSpDispToSp(4 * pushed_);
        pushed_ = 0;
    }
    int64_t run(VxTest::Emu::JsJitOnMachine& host, std::vector<int32_t> args = {}) {
        e->movemRestoreD2D7A2A6();
        e->rts();
        EXPECT_FALSE(e->spoilt());
        e->finalize();
        return host.call(e->codeBase, args.data(), static_cast<int32_t>(args.size()));
    }
    int32_t pushed_ = 0;
    int32_t held_ = 0;
};

struct HelpersOnEmulator : ::testing::Test {
    VxTest::Emu::JsJitOnMachine host;
    Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    HelpersOnEmulator() { JitHelpers::setInterp(&runtime->interpreter()); }
    ~HelpersOnEmulator() override { JitHelpers::setInterp(nullptr); }
    JsValue run(const char* source) { return runtime->run(str(source)); }
};

TEST_F(HelpersOnEmulator, AnArrayMadeFilledAndMeasuredFromNativeCode) {
    Code c;
    c.call(JitHelper::NewArrayEmpty);
    c.e->moveLongDtoA(0, 2);
    for (int64_t v : {int64_t{5}, int64_t{-3}, int64_t{1} << 40}) {
        c.pushNumber(v);
        c.pushA(2);
        c.call(JitHelper::ArrayPushNum);
    }
    // a[1] = 4294967296 + 7 at the index 2^32 + 1, whose low 32 bits are 1.
    c.pushNumber(4294967303);
    c.pushNumber(4294967297);
    c.pushA(2);
    c.call(JitHelper::ArraySetLong);
    c.pushNumber(1);
    c.pushA(2);
    c.call(JitHelper::ArrayGetLong);
    c.e->moveLongDtoA(0, 3);
    c.e->moveLongDtoA(1, 4);
    c.pushA(2);
    c.call(JitHelper::ArrayLengthLong);
    // The element (2^32 + 7, kept in a3:a4) and the length (3, in d1) come back as d0 = its low
    // word plus the length and d1 = its high word.
    c.e->moveLongAtoD(4, 0);
    c.e->addLongDD(1, 0);
    c.e->moveLongAtoD(3, 1);
    EXPECT_EQ(c.run(host), int64_t{7 + 3} << 32 | 1);
    EXPECT_EQ(host.helperCalls(), 7);
    EXPECT_EQ(host.handles().size(), 0u);
}

TEST_F(HelpersOnEmulator, MemberCallsWithHandlesOfTheCaller) {
    JsValue o = run("var o = { max: function(a, b) { return a > b ? a : b; }, half: function(a) { return a / 2; } }; o;");
    Code c;
    uint32_t max = host.handles().ofString(str("max"));
    uint32_t half = host.handles().ofString(str("half"));
    c.pushNumber(9);
    c.pushNumber(3);
    c.pushWord(static_cast<int32_t>(max));
    c.pushArg(0);
    c.call(JitHelper::InvokeMember2NumNumReturn);
    c.e->moveLongDtoA(1, 2);
    c.pushNumber(-15);
    c.pushWord(static_cast<int32_t>(half));
    c.pushArg(0);
    c.call(JitHelper::InvokeMember1NumNumReturn);
    // 9 + (-15 / 2 truncated to -7).
    c.e->moveLongAtoD(2, 0);
    c.e->addLongDD(0, 1);
    c.e->moveqZero(0);
    int32_t receiver = static_cast<int32_t>(host.handles().ofValue(o));
    EXPECT_EQ(c.run(host, {receiver}), 2);
}

TEST_F(HelpersOnEmulator, WordsThatAreNoHandleOfTheRightKindReadAsNull) {
    JsValue a = run("[1, 2, 3]");
    uint32_t name = host.handles().ofString(str("length"));
    for (uint32_t word : {0u, 0x12345678u, name, name + 4, VxTest::Emu::JsJitHandles::base + 0x100000u}) {
        SCOPED_TRACE(word);
        Code c;
        c.pushWord(static_cast<int32_t>(word));
        c.call(JitHelper::ArrayLengthLong);
        EXPECT_EQ(c.run(host), 0);
        name = host.handles().ofString(str("length"));
    }
    Code c;
    c.pushArg(0);
    c.call(JitHelper::ArrayLengthLong);
    EXPECT_EQ(c.run(host, {static_cast<int32_t>(host.handles().ofValue(a))}), 3);
}

TEST_F(HelpersOnEmulator, RoutineExceptionsAndMissingRoutinesComeOutOfTheCall) {
    JsValue a = run("[1]");
    Code c;
    c.pushNumber(7);
    c.pushNumber(-1);
    c.pushArg(0);
    c.call(JitHelper::ArraySetLong);
    try {
        c.run(host, {static_cast<int32_t>(host.handles().ofValue(a))});
        ADD_FAILURE() << "no exception";
    } catch (Vx::RaisedBase& raised) {
        EXPECT_NE(raised.message()->toStdString().find("Index out of bounds -1"), std::string::npos) << raised.message()->toStdString();
    }
    run("var o = { f: function() { throw new Error('boom'); } };");
    Code t;
    t.pushWord(static_cast<int32_t>(host.handles().ofString(str("f"))));
    t.pushArg(0);
    t.call(JitHelper::InvokeMember0Void);
    JsValue o = *runtime->getGlobal(str("o"));
    EXPECT_THROW(t.run(host, {static_cast<int32_t>(host.handles().ofValue(o))}), Vx::RaisedBase);

    Code m;
    m.call(JitHelper::StrConcat);
    try {
        m.run(host);
        ADD_FAILURE() << "no exception";
    } catch (Vx::RaisedBase& raised) {
        EXPECT_EQ(raised.message()->toStdString(), "helper 19 has no routine on this host");
    }
    // The machine goes on after each.
    Code ok;
    ok.call(JitHelper::NewArrayEmpty);
    ok.e->moveLongDtoA(0, 2);
    ok.pushA(2);
    ok.call(JitHelper::ArrayLengthLong);
    EXPECT_EQ(ok.run(host), 0);
}

// Runs native code from inside a script, with the script's first argument as the code's.
class RunNative : public Vx::Lang::Object, public Vx::Js::JsHostCallable {
    VX_OBJECT(RunNative, "HelpersOnEmulator.RunNative", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    RunNative(VxTest::Emu::JsJitOnMachine& host, Code& code) : host_(host), code_(code) {}
    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override {
        int32_t receiver = static_cast<int32_t>(host_.handles().ofValue(arguments.at(0)));
        return JsValue::fromNumber(static_cast<double>(code_.run(host_, {receiver})));
    }

private:
    VxTest::Emu::JsJitOnMachine& host_;
    Code& code_;
};

TEST_F(HelpersOnEmulator, WhatNativeCodeHoldsSurvivesCollectionsInTheCallsItMakes) {
    run("var o = { churn: function() { var xs = []; for (var i = 0; i < 40; i++) xs.push({i: i, s: 'x' + i}); } };");
    constexpr int32_t arrays = 30;
    Code c(8192);
    for (int32_t i = 0; i < arrays; i++) {
        c.call(JitHelper::NewArrayEmpty);
        c.hold();
    }
    // Every allocation of the called method collects: the arrays live only in handles.
    c.pushWord(static_cast<int32_t>(host.handles().ofString(str("churn"))));
    c.pushArg(0);
    c.call(JitHelper::InvokeMember0Void);
    for (int32_t i = 0; i < arrays; i++) {
        c.pushNumber(i);
        c.pushStack(4 * i);
        c.call(JitHelper::ArrayPushNum);
    }
    c.e->moveqZero(3);
    for (int32_t i = 0; i < arrays; i++) {
        c.pushNumber(0);
        c.pushStack(4 * i);
        c.call(JitHelper::ArrayGetLong);
        c.e->addLongDD(1, 3);
        c.pushStack(4 * i);
        c.call(JitHelper::ArrayLengthLong);
        c.e->addLongDD(1, 3);
    }
    c.e->leaSpDispToSp(4 * arrays);
    c.e->moveqZero(0);
    c.e->moveLongDtoA(3, 1);
    c.e->moveLongAtoD(1, 1);
    runtime->registerHostFunction(str("native"), Vx::make<RunNative>(host, c));
    runtime->heap().setStressCollection(true);
    // The elements 0 to 29 and a length of 1 each.
    EXPECT_EQ(run("native(o)").numberValue, arrays * (arrays - 1) / 2 + arrays);
    runtime->heap().setStressCollection(false);
}

}  // namespace
