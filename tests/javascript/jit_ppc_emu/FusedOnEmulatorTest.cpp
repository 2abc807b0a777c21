// The fused forms of the PPC32 translation run as PowerPC code in the emulator against the
// bytecode machine: 32-bit arithmetic and bitwise forms, arrays, property stores and member
// calls. Each function is called past the JIT's threshold, then every answer of its native runs
// must be the machine's (a runtime with the JIT off). The routines of JitHelpers serve the helper
// calls; this test answers the ones that count references (a ledger of the references the code
// owns, which must balance after every call), the creation of objects and arrays (each new one
// owned once), and the named read, which JitHelpers has no routine for. Every trapped call checks
// the stack's back chain.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/jit/JitHelpers.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "tests/javascript/jit_ppc/PpcFunction.h"
#include "tests/support/JsFunctionSubject.h"
#include "tests/support/emu/JsJitOnMachine.h"

namespace fusedemu {

using Vx::Js::JsValue;
using Vx::Js::Jit::JitHelper;
using Vx::Js::Jit::JitHelpers;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitNative;
using VxTest::Emu::EmulatedMachine;
using VxTest::Emu::JsJitOnMachine;

uint32_t id(JitHelper h) { return static_cast<uint32_t>(JitNative::helperAddr(h)); }

struct Ledger {
    std::map<uint32_t, int64_t> owned;  // reference -> made and retained minus released
    std::vector<uint32_t> called;       // the ids of one native run, in order

    explicit Ledger(JsJitOnMachine& host) {
        host.answerFirst([this, &host](EmulatedMachine& m, uint32_t at) { return answer(host, m, at); });
    }
    bool answer(JsJitOnMachine& host, EmulatedMachine& m, uint32_t at) {
        called.push_back(at);
        auto r3 = static_cast<uint32_t>(m.reg(UC_PPC_REG_3));
        if (at == id(JitHelper::ArcInc) || at == id(JitHelper::ArcDec)) {
            if (r3 != 0) owned[r3] += at == id(JitHelper::ArcInc) ? 1 : -1;
        } else if (at == id(JitHelper::NewArrayEmpty) || at == id(JitHelper::NewObjectEmpty)) {
            uint32_t made = host.handles().ofValue(at == id(JitHelper::NewArrayEmpty) ? JitHelpers::newArrayEmpty()
                                                                                      : JitHelpers::newObjectEmpty());
            owned[made] += 1;
            m.setReg(UC_PPC_REG_3, made);
        } else if (at == id(JitHelper::GetPropInt)) {
            const JsValue* object = host.handles().value(r3);
            auto name = host.handles().string(static_cast<uint32_t>(m.reg(UC_PPC_REG_4)));
            double x = object && name ? JitHelpers::interp()->readPropertyPublic(*object, name).toNumber() : 0;
            m.setReg(UC_PPC_REG_3, static_cast<uint32_t>(std::isnan(x) ? 0 : static_cast<int32_t>(x)));
        } else {
            return false;
        }
        return true;
    }
    bool balanced() const {
        for (const auto& [reference, count] : owned) {
            if (count != 0) return false;
        }
        return true;
    }
};

struct Subject : VxTest::JsFunctionSubject {
    using JsFunctionSubject::JsFunctionSubject;
    // Compared as text, so that a value of any kind shows.
    std::string call(const std::vector<double>& args) { return std::string(JsFunctionSubject::call(args).toJsString()->view()); }
};

using Inputs = std::vector<std::vector<double>>;

struct Case {
    const char* name;
    std::string source;
    Inputs inputs;
    // Helpers the native runs must call: the forms that call them were taken.
    std::vector<JitHelper> uses = {};
    // Hand-made code in place of what the source compiles to (the compiler writes some forms
    // only in shapes of its own).
    std::vector<int32_t> code = {};
    std::vector<VxTest::JitPpc::Constant> constants = {};
    int32_t locals = 0;
    std::vector<int32_t> paramSlots = {};
};

void useCode(Subject& s, const Case& c) {
    if (c.code.empty()) return;
    int32_t params = static_cast<int32_t>(c.inputs.front().size());
    auto made = VxTest::JitPpc::function(c.code, c.constants, params, c.locals);
    if (!c.paramSlots.empty()) made->paramSlots = c.paramSlots;
    // In place of the record the runtime made (and offered to the JIT) when it read the source.
    s.function.functionValue->bytecodeTried = true;
    s.function.functionValue->compiled = made;
}

// The first ten calls warm the JIT subject up (and are checked too); every later one runs the
// native code, balances its references and keeps the stack's back chain.
void agree(const std::vector<Case>& cases) {
    JsJitOnMachine host(VxTest::Emu::Arch::Ppc32);
    Ledger ledger(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject machine(JitMode::NONE, c.source);
        Subject jit(JitMode::PPC32, c.source);
        useCode(machine, c);
        useCode(jit, c);
        for (int round = 0; round < 10; round++) EXPECT_EQ(jit.call(c.inputs[0]), machine.call(c.inputs[0]));
        ASSERT_TRUE(jit.compiled());
        ASSERT_NE(jit.compiled()->nativeCode, 0) << "not translated";
        ledger.called.clear();
        for (const auto& input : c.inputs) {
            SCOPED_TRACE(testing::PrintToString(input));
            int64_t before = host.calls();
            ledger.owned.clear();
            EXPECT_EQ(jit.call(input), machine.call(input));
            EXPECT_EQ(host.calls(), before + 1);
            EXPECT_TRUE(ledger.balanced());
        }
        for (JitHelper h : c.uses)
            EXPECT_NE(std::find(ledger.called.begin(), ledger.called.end(), id(h)), ledger.called.end()) << static_cast<int>(h);
    }
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

Inputs pairs() {
    Inputs v;
    for (double a : {0.0, 1.0, -1.0, 5.0, -77.0, 1000.0, 65535.0, -65536.0, 1073741825.0, -2147483647.0})
        for (double b : {0.0, 1.0, 3.0, 31.0, 32.0, 33.0, -1.0, 77.0}) v.push_back({a, b});
    return v;
}

Inputs ones(std::initializer_list<double> values) {
    Inputs v;
    for (double x : values) v.push_back({x});
    return v;
}

TEST(FusedOnEmulator, BitwiseFormsGiveTheMachinesThirtyTwoBits) {
    agree({
        {"and", "function f(x, y) { let r = x & y; return r; }", pairs()},
        {"or with a constant", "function f(x, y) { let r = x | 3855; return r; }", pairs()},
        {"xor", "function f(x, y) { let r = x ^ y; return r; }", pairs()},
        // Negative results come back negative: the 32-bit result is sign-extended.
        {"xor returned", "function f(x, y) { return x ^ y; }", pairs()},
        // Shift counts are taken modulo 32, from a local and from a constant.
        {"shift left by a local", "function f(x, y) { let r = x << y; return r; }", pairs()},
        {"shift right by a local", "function f(x, y) { let r = x >> y; return r; }", pairs()},
        {"shift left by 33", "function f(x, y) { let r = x << 33; return r; }", pairs()},
        {"shift right by 4", "function f(x, y) { let r = x >> 4; return r; }", pairs()},
        // Nine locals: the operands come from the spill area through r29 and r30.
        {"spilled operands",
         "function f(x, y) { let a = 0; let b = 0; let c = 0; let d = 0; let e = 0; let g = 0; let p = x; let q = y;"
         " let r = p ^ q; let s = p << q; let t = r | s; return t; }",
         pairs()},
    });
}

TEST(FusedOnEmulator, ArithmeticFormsGiveTheMachinesSums) {
    // x op k, x op y: the compiler writes these as local-op forms of its own, so the code is
    // written by hand. Inputs stay where 32 bits hold the exact result.
    std::vector<Case> cases;
    const Inputs small = {{0, 2}, {1, -3}, {-5, 7}, {1000, 1000}, {-46340, 46340}, {65535, -1}};
    const Inputs scaled = {{0, 2}, {1, -3}, {-5, 7}, {1000, 1000}, {-20000, 5}, {21474, 0}};
    for (double k : {100.0, -100.0, 32767.0, 32768.0, -32768.0, 100000.0, -100000.0}) {
        for (int32_t o : {20, 21, 22}) {
            cases.push_back({"x op k", "function f(x, y) { return x; }", scaled, {}, {2, 0, 1, 0, o, 80}, {k}, 2});
        }
    }
    for (int32_t o : {20, 21, 22}) {
        cases.push_back({"x op y", "function f(x, y) { return x; }", small, {}, {2, 0, 2, 1, o, 80}, {}, 2});
        // Both operands spilled: the tenth and ninth slots hold the parameters.
        cases.push_back({"spilled x op y", "function f(x, y) { return x; }", small, {}, {2, 9, 2, 8, o, 80}, {}, 10, {9, 8}});
        cases.push_back(
            {"spilled x op k", "function f(x, y) { return x; }", scaled, {}, {2, 9, 1, 0, o, 80}, {100000.0}, 10, {9, 8}});
    }
    agree(cases);
}

TEST(FusedOnEmulator, ArraysGiveTheMachinesElements) {
    agree({
        {"pushes and the length", "function f(n) { let a = []; let i = 0; while (i < n) { a.push(i); i++; } return a.length; }",
         ones({0, 1, 5, 40}), {JitHelper::ArrayPushNum}},
        {"pushes and reads",
         "function f(n) { let a = []; let i = 0; while (i < n) { let t = i * 3; t = t - 4; a.push(t); i++; }"
         " let s = 0; let j = 0; while (j < n) { let e = a[j]; s = s + e; j++; } return s; }",
         ones({0, 1, 2, 30}), {JitHelper::ArrayGetLong}},
        {"writes and reads",
         "function f(n) { let a = []; let i = 0; while (i < n) { a.push(0); i++; }"
         " let j = 0; while (j < n) { let v = j * j; v = v - 10; a[j] = v; j++; } let k = n - 1; let last = a[k]; return last; }",
         ones({1, 2, 9}), {JitHelper::ArraySetLong, JitHelper::ArrayGetLong}},
        {"pops", "function f(n) { let a = []; let i = 0; while (i < n) { a.push(i); i++; } let s = 0;"
                 " let p = a.pop(); s = s + p; p = a.pop(); s = s + p; return s; }",
         ones({2, 3, 50}), {JitHelper::ArrayPopLong}},
        {"negative elements", "function f(n) { let a = []; a.push(n); a[0] = n; let z = 0; let e = a[z]; return e; }",
         ones({-1, -70000, 5})},
    });
}

TEST(FusedOnEmulator, MemberCallsGiveTheMachinesResults) {
    agree({
        // reverse, pop (a member call: its result is dropped), splice of two and three numbers,
        // unshift, indexOf and push into locals.
        {"array methods",
         "function f(n) { let a = []; a.push(n); a.push(2); a.push(3); a.push(4); a.reverse(); a.pop(); a.splice(0, 1);"
         " a.splice(1, 0, 9); a.unshift(n); let k = a.indexOf(9); let m = a.push(7); let z = 0; let e = a[z];"
         " let r = k * 100; let q = m * 10; r = r + q; r = r + e; return r; }",
         ones({0, 1, -8, 1000}),
         {JitHelper::InvokeMember0Void, JitHelper::InvokeMember2NumVoid, JitHelper::InvokeMember3NumVoid,
          JitHelper::InvokeMember1NumVoid, JitHelper::InvokeMember1NumNumReturn}},
        // Objects and strings handed to member calls; an array holding them is not read back.
        {"references as arguments",
         "function f(n) { let a = []; let b = []; let s = 'x'; a.push(b); a.push(s); a.push('y'); a.push(n);"
         " let k = a.indexOf('y'); let q = a.indexOf(s); let r = k * 10; r = r + q; return r; }",
         ones({0, 3}),
         {JitHelper::InvokeMember1ObjVoid, JitHelper::InvokeMember1StrVoid, JitHelper::InvokeMember1StrNumReturn}},
        // The receiver and arguments in the spill area, the results into registers.
        {"spilled receiver and arguments",
         "function f(n) { let k = 0; let m = 0; let b = 0; let c = 0; let d = 0; let e = 0; let i = 1; let j = 2; let a = [];"
         " a.push(n); a.push(j); a.splice(i, 1, n); a.splice(j, i); k = a.lastIndexOf(n); m = a.push(i); return k + m; }",
         ones({0, 4, -9}), {JitHelper::InvokeMember3NumVoid, JitHelper::InvokeMember2NumVoid}},
    });
}

TEST(FusedOnEmulator, PropertyStoresGiveTheMachinesObjects) {
    agree({
        {"numbers stored and read",
         "function f(n) { let o = {}; o.x = n; o.y = 5; let v = o.x; let w = o.y; v = v + w; return v; }",
         ones({0, -3, 70000}),
         {JitHelper::SetPropNum}},
        {"references stored",
         "function f(n) { let o = {}; let b = []; let s = 'x'; o.s = s; o.t = 'y'; o.b = b; o.n = n;"
         " return n; }",
         ones({0, 2}),
         {JitHelper::SetPropStr, JitHelper::SetPropObj, JitHelper::SetPropNum}},
    });
}

}  // namespace fusedemu
