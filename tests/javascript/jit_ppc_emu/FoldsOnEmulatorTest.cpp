// The PowerPC folds run as PowerPC code in the emulator against the bytecode machine: string
// tests, concatenations, substring, charCodeAt and indexOf, object literals stored and
// returned, Math calls answered in f1 or inline, and direct calls between translated
// functions. The routines the folds call are answered here from the PowerPC registers as the
// engine's would answer them (strings by the engine's string operations, objects made by
// JitHelpers in the runtime's heap, doubles by the engine's Math), with a ledger of the
// references made, retained and released that must balance once a call is over (an object
// the function returns goes to the machine). Every helper call also has its stack's back
// chain walked.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "foundation/lang/Double.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/jit/JitHelpers.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/runtime/JsObject.h"
#include "tests/support/emu/JsJitOnMachine.h"

namespace ppcfolds {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Js::Jit::JitHelper;
using Vx::Js::Jit::JitHelpers;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitNative;
using Vx::Lang::String;
using VxTest::Emu::EmulatedMachine;

uint32_t id(JitHelper h) { return static_cast<uint32_t>(JitNative::helperAddr(h)); }

// The routines of the folds, read from r3 to r10 and f1 and answered into r3:r4 or f1.
class Routines {
public:
    explicit Routines(VxTest::Emu::JsJitOnMachine& host) : host_(host) {
        host.answerFirst([this](EmulatedMachine& m, uint32_t called) { return answer(m, called); });
    }

    // Every reference back to its count, but for `returned` objects, each with one count that
    // the machine took over.
    bool balanced(int64_t returned = 0) const {
        int64_t handedOver = 0;
        for (const auto& [ref, count] : ledger_) {
            if (count < 0) return false;
            handedOver += count;
        }
        return handedOver == returned && unexpected == 0;
    }
    void clear() { ledger_.clear(); }

    double random = 0.25;
    int64_t unexpected = 0;
    std::vector<uint32_t> called;

private:
    // A string by its reference: one the routines made, or a constant of a translated function
    // (the code holds the low word of its address).
    Ref<String> string(uint32_t ref) const {
        auto found = made_.find(ref);
        if (found != made_.end()) return found->second;
        for (const auto& f : Vx::Js::Jit::JitVm::compiledFunctions) {
            for (const JsValue& c : f->constants) {
                if (c.isString() && c.stringValue && static_cast<uint32_t>(JitNative::rawRef(c.stringValue.get())) == ref)
                    return c.stringValue;
            }
        }
        return nullptr;
    }
    uint32_t make(Ref<String> text) {
        nextMade_ += 16;
        made_[nextMade_] = std::move(text);
        ledger_[nextMade_]++;
        return nextMade_;
    }
    uint32_t object(const JsValue& value) {
        uint32_t ref = host_.handles().ofValue(value);
        ledger_[ref]++;
        return ref;
    }
    bool answer(EmulatedMachine& m, uint32_t h) {
        called.push_back(h);
        uint32_t r[8];
        for (int i = 0; i < 8; i++) r[i] = static_cast<uint32_t>(m.reg(UC_PPC_REG_3 + i));
        // The pair from r(3 + i) (high) and r(4 + i).
        auto pair = [&](int i) { return static_cast<int64_t>(static_cast<uint64_t>(r[i]) << 32 | r[i + 1]); };
        auto number = [&](int64_t v) {
            m.setReg(UC_PPC_REG_3, static_cast<uint64_t>(v) >> 32);
            m.setReg(UC_PPC_REG_4, static_cast<uint32_t>(v));
        };
        auto f1 = [&](double x) { m.setFpr(1, std::bit_cast<uint64_t>(x)); };
        double x = std::bit_cast<double>(m.fpr(1));
        if (h == id(JitHelper::ArcInc) || h == id(JitHelper::ArcDec)) {
            if (r[0] != 0) ledger_[r[0]] += h == id(JitHelper::ArcInc) ? 1 : -1;
        } else if (h == id(JitHelper::NewObject1Num)) {
            m.setReg(UC_PPC_REG_3, object(JitHelpers::newObject1Num(string(r[0]), pair(2))));
        } else if (h == id(JitHelper::NewObject2Num)) {
            m.setReg(UC_PPC_REG_3, object(JitHelpers::newObject2Num(string(r[0]), pair(2), string(r[4]), pair(6))));
        } else if (h == id(JitHelper::NewObjectEmpty)) {
            m.setReg(UC_PPC_REG_3, object(JitHelpers::newObjectEmpty()));
        } else if (h == id(JitHelper::GetPropInt)) {
            // A number property as an Int in r3; a string's length.
            const JsValue* o = host_.handles().value(r[0]);
            Ref<String> name = string(r[1]);
            const JsValue* p = o && o->isObject() && name ? o->objectValue->get(name) : nullptr;
            Ref<String> s = string(r[0]);
            int64_t n = p && p->isNumber() ? Vx::Lang::Double::toLong(p->numberValue) : 0;
            if (s && name && name->view() == "length") n = s->length();
            m.setReg(UC_PPC_REG_3, static_cast<uint32_t>(n));
        } else if (h == id(JitHelper::IntToDouble)) {
            f1(static_cast<double>(static_cast<int32_t>(r[0])));
        } else if (h == id(JitHelper::MathRandom)) {
            f1(random);
        } else if (double (*routine)(double) = VxTest::Emu::jitDoubleRoutine(h)) {
            f1(routine(x));
        } else if (!stringRoutine(m, h, r, pair, number)) {
            unexpected++;
            return false;
        }
        return true;
    }
    // The first string in r3, then a second one in r4 or the numbers in r5:r6 and r7:r8.
    template <typename P, typename N>
    bool stringRoutine(EmulatedMachine& m, uint32_t h, const uint32_t* r, P pair, N number) {
        const VxTest::Emu::JitStringRoutine routine = VxTest::Emu::jitStringRoutine(h);
        if (routine == VxTest::Emu::JitStringRoutine::None) return false;
        const bool second = VxTest::Emu::jitStringTakesString(routine);
        Ref<String> a = string(r[0]), b = second ? string(r[1]) : nullptr;
        if (!a || (second && !b)) {
            unexpected++;
            return true;
        }
        Ref<String> text;
        int64_t n = VxTest::Emu::jitStringAnswer(routine, *a, b, pair(2), pair(4), text);
        if (text) m.setReg(UC_PPC_REG_3, make(text));
        else number(n);
        return true;
    }

    VxTest::Emu::JsJitOnMachine& host_;
    std::map<uint32_t, int64_t> ledger_;
    std::map<uint32_t, Ref<String>> made_;
    uint32_t nextMade_ = 0x70000000;
};

struct Runtime {
    Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();

    Runtime(int32_t mode, const std::string& source) {
        runtime->setJitMode(mode);
        runtime->run(String::fromUtf8(source));
    }
    JsValue function(const char* name) {
        auto found = runtime->getGlobal(String::fromUtf8(name));
        EXPECT_TRUE(found && found->kind == Vx::Js::JsValueType::FUNCTION) << name;
        return found ? *found : JsValue();
    }
    std::string call(const char* name, const std::vector<double>& args) {
        std::vector<JsValue> values;
        for (double a : args) values.push_back(JsValue::fromNumber(a));
        JsValue r = runtime->callFunction(function(name), JsValue::fromUndefined(), values);
        return r.debugString()->toStdString();
    }
    Vx::Js::JsCompiledFunction* compiled(const char* name) {
        JsValue f = function(name);
        return f.functionValue ? f.functionValue->compiled.get() : nullptr;
    }
};

struct Case {
    const char* what;
    const char* source;
    std::vector<std::vector<double>> inputs;
    // Functions that f calls, each translated first by ten calls with the input given.
    std::vector<std::pair<const char*, std::vector<double>>> callees = {};
    // Whether f's code is the native one; a refused f must still agree.
    bool translated = true;
    bool returnsObject = false;
};

class FoldsOnEmulator : public testing::Test {
protected:
    // Ten calls take f past the JIT's threshold; every later call runs natively and must give
    // the machine's answer, with the ledger balanced after each and the back chain intact.
    void agree(const Case& c) {
        SCOPED_TRACE(c.what);
        Runtime machine(JitMode::NONE, c.source);
        Runtime jit(JitMode::PPC32, c.source);
        for (const auto& [name, input] : c.callees) {
            for (int round = 0; round < 10; round++) EXPECT_EQ(jit.call(name, input), machine.call(name, input)) << name;
            ASSERT_NE(jit.compiled(name)->nativeCode, 0) << name << " not translated";
        }
        for (int round = 0; round < 10; round++) jit.call("f", c.inputs[0]);
        ASSERT_TRUE(jit.compiled("f"));
        ASSERT_EQ(jit.compiled("f")->nativeCode != 0, c.translated) << "translated";
        routines.clear();
        int64_t before = host.calls();
        for (const auto& input : c.inputs) {
            SCOPED_TRACE(testing::PrintToString(input));
            EXPECT_EQ(jit.call("f", input), machine.call("f", input));
        }
        if (!c.translated) return;
        EXPECT_EQ(host.calls() - before, static_cast<int64_t>(c.inputs.size()));
        EXPECT_TRUE(routines.balanced(c.returnsObject ? static_cast<int64_t>(c.inputs.size()) : 0));
        EXPECT_EQ(host.machine().conventionFaults(), 0);
    }

    VxTest::Emu::JsJitOnMachine host{VxTest::Emu::Arch::Ppc32};
    Routines routines{host};
};

using Inputs = std::vector<std::vector<double>>;

Inputs ones(std::initializer_list<double> xs) {
    Inputs v;
    for (double x : xs) v.push_back({x});
    return v;
}

TEST_F(FoldsOnEmulator, Strings) {
    const std::vector<Case> cases = {
        {"tests of two locals and of a constant",
         "function f(a) { let s = 'ab'; let t = 'ab'; if (a > 0) { t = 'abc'; } let r = 0; if (s === t) { r = 1; }"
         " if (t !== 'abc') { r = r + 10; } if (s !== t) { r = r + 100; } return r; }",
         ones({0, 1, -1, 5})},
        // Two locals added are the local-plus-local op, which takes numbers only.
        {"concatenations into owned locals",
         "function f(a) { let s = 'ab'; let d = ''; let e = ''; d = s + 'c'; if (a > 0) { e = d + 'ab'; d = e; } let r = 0;"
         " if (d === 'abc') { r = 1; } if (d === 'abcab') { r = 2; } return r; }",
         ones({0, 1, 2, -3})},
        {"a concatenation in a loop",
         "function f(a) { let s = ''; let t = ''; let i = 0; while (i < a) { t = s + 'x'; s = t; i++; } return s.length; }",
         ones({0, 1, 5, 20})},
        {"substring of two locals",
         "function f(a, b) { let s = 'hello world'; let d = ''; d = s.substring(a, b); return d.length; }",
         {{0, 5}, {6, 11}, {5, 0}, {-3, 4}, {3, 100}, {7, 7}, {-5, -1}}},
        {"substring of constants, searched",
         "function f(a) { let s = 'hello world'; let d = ''; d = s.substring(2, 9); if (a > 0) { d = s.substring(40000, a); }"
         " return d.indexOf('o'); }",
         ones({0, 1, 3, 6, 11})},
        {"charCodeAt inside and outside the string", "function f(a) { let s = 'h\\u00e9llo'; return s.charCodeAt(a); }",
         ones({0, 1, 4, 5, -1, 100})},
        {"indexOf of a local and of a constant",
         "function f(a) { let s = 'hello'; let t = 'l'; if (a > 0) { t = 'lo'; } if (a > 1) { t = 'z'; } let r = s.indexOf(t);"
         " return r; }",
         ones({0, 1, 2})},
    };
    for (const Case& c : cases) agree(c);
}

TEST_F(FoldsOnEmulator, ObjectLiterals) {
    const std::vector<Case> cases = {
        // Two values pass through the scratch area while the routine runs.
        {"stored and read", "function f(a) { let o = {x: 1}; if (a > 0) { o = {x: 2, y: 30000}; } return o.x; }",
         ones({0, 1, -1})},
        {"two properties read", "function f(a) { let o = {x: 7, y: 2147483647}; if (a > 0) { o = {y: 5}; } return o.y; }",
         ones({0, 1})},
        {"returned with two properties", "function f(a) { return {x: 1, y: 40000}; }", ones({0, 1}), {}, true, true},
        {"returned with one", "function f(a) { return {n: 7}; }", ones({0, 3}), {}, true, true},
        {"returned empty", "function f(a) { return {}; }", ones({0}), {}, true, true},
    };
    for (const Case& c : cases) agree(c);
}

TEST_F(FoldsOnEmulator, Math) {
    const Inputs numbers = ones({0, 1, 2, 3, -1, -7, 100, 65536, -2147483648.0, 2147483647});
    const std::vector<Case> cases = {
        {"sqrt", "function f(a) { return Math.sqrt(a); }", numbers},
        {"sin", "function f(a) { return Math.sin(a); }", numbers},
        {"cos", "function f(a) { return Math.cos(a); }", numbers},
        {"tan", "function f(a) { return Math.tan(a); }", numbers},
        {"asin", "function f(a) { return Math.asin(a); }", numbers},
        {"acos", "function f(a) { return Math.acos(a); }", numbers},
        {"atan of three parameters", "function f(a, b, c) { return Math.atan(c); }", {{0, 0, 1}, {0, 0, -100}}},
        {"sqrt of a constant", "function f(a) { return Math.sqrt(100000); }", ones({0})},
        {"sqrt of a spilled local",
         "function f(a) { let b = 0; let c = 0; let d = 0; let e = 0; let g = 0; let h = 0; let i = 0; let j = a; j++;"
         " return Math.sqrt(j); }",
         ones({0, 1, 8, -2, 65535})},
        {"floor, ceil and round of integers",
         "function f(a) { let x = Math.floor(a); let y = Math.ceil(x); let z = Math.round(y); return z; }", numbers},
        {"abs of a narrow local", "function f(a) { return Math.abs(a); }", numbers},
        {"abs of a wide local", "function f(a) { let w = 0; w = w + a; w = w + a; w = w + a; return Math.abs(w); }", numbers},
        {"max and min", "function f(a, b) { let x = Math.max(a, b); let y = Math.min(a, b); return x - y; }",
         {{3, 7}, {7, 3}, {-3, -7}, {-7, 3}, {5, 5}}},
        // Negative answers are sign-extended like every one-word number.
        {"max of negatives", "function f(a, b) { return Math.max(a, b); }", {{-3, -7}, {-7, -3}, {-1, 0}}},
        {"min of negatives", "function f(a, b) { return Math.min(a, b); }", {{-3, -7}, {4, -3}}},
    };
    for (const Case& c : cases) agree(c);
}

TEST_F(FoldsOnEmulator, RandomIsTheRoutinesDouble) {
    Runtime jit(JitMode::PPC32, "function f(a) { return Math.random(); }");
    for (int round = 0; round < 10; round++) jit.call("f", {0});
    ASSERT_NE(jit.compiled("f")->nativeCode, 0);
    EXPECT_TRUE(jit.compiled("f")->returnsDouble);
    routines.random = 0.625;
    EXPECT_EQ(jit.call("f", {0}), "0.625");
}

TEST_F(FoldsOnEmulator, DirectCalls) {
    const std::vector<Case> cases = {
        {"a local and a constant", "function g(a, b) { return a - b; } function f(a) { return g(a, 3); }",
         ones({0, 5, -5, 1000}), {{"g", {1, 2}}}},
        {"a constant beyond 16 bits and none", "function g(a, b) { return a - b; } function k() { return 42; }"
         " function f(a) { let x = g(a, 40000); let y = k(); return x - y; }",
         ones({0, 7}), {{"g", {1, 2}}, {"k", {}}}},
        {"six arguments", "function g(a, b, c, d, e, h) { return a - h; } function f(a) { return g(a, 1, 2, 3, 4, 9); }",
         ones({0, 20}), {{"g", {1, 2, 3, 4, 5, 6}}}},
        {"through two translated callees",
         "function h(a) { return a * 3; } function g(a) { let x = h(a); return x + 1; } function f(a) { let y = g(a); return y - a; }",
         ones({0, 2, -9}), {{"h", {1}}, {"g", {1}}}},
        // The callees' answers are nothing r3:r4 holds: the callers stay in the machine.
        {"a callee that answers a double", "function g(a) { return Math.sqrt(a); } function f(a) { return g(a); }",
         ones({4, 2}), {{"g", {1}}}, false},
        {"a callee that answers an object", "function g(a) { return {x: 5}; } function f(a) { let n = g(a); return n; }",
         ones({0}), {{"g", {1}}}, false},
    };
    for (const Case& c : cases) agree(c);
}

// The bytecode machine enters code that answers a double with at most three arguments: with
// four, such a function stays in the machine.
TEST_F(FoldsOnEmulator, DoublesWithFourParametersStayInTheMachine) {
    agree({"four parameters", "function f(a, b, c, d) { return Math.sqrt(d); }", {{1, 2, 3, 16}}, {}, false});
}

}  // namespace ppcfolds
