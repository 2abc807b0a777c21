// 64-bit value code run as 68020 code in the emulator against the bytecode machine: each function
// is called past the JIT's threshold in a runtime whose native layer is the emulated 68020, so its
// later calls take the native road, and every answer must be the machine's (a runtime with the
// JIT off). The helper ids of the routines the target brings are answered here: the entry log,
// int-to-double, double arithmetic (by the host's own doubles), the Math routines (as the engine's
// Math computes them), string lengths, property reads through a one-entry cache in the cell the
// code passes, and a ledger of retained and released references (and of the objects and arrays
// the routines made, each given to the code with one reference), which must balance for every
// reference once the calls are over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "foundation/lang/Double.h"
#include "foundation/util/Math.h"
#include "javascript/builtins/JsMath.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/runtime/JsObject.h"
#include "tests/javascript/jit/Long64Scope.h"
#include "tests/support/emu/JsJitOnMachine.h"

namespace long64emu {

using Vx::Js::JsValue;
using Vx::Js::Jit::JitHelper;
using Vx::Js::Jit::JitNative;

double fromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The helpers this mode's core calls, answered as the engine's routines would.
struct Helpers {
    std::map<uint32_t, int64_t> ledger;  // reference -> retains minus releases
    int64_t retains = 0;
    int64_t releases = 0;
    int64_t entries = 0;
    std::map<int32_t, int64_t> entriesOf;  // by the function number the entry log passes
    int64_t unexpected = 0;
    int64_t objectsMade = 0;
    int64_t cacheHits = 0;
    int64_t cacheMisses = 0;
    int64_t cellsInCode = 0;
    VxTest::Emu::JsJitOnMachine* host = nullptr;

    void install(VxTest::Emu::JsJitOnMachine& on) {
        host = &on;
        on.answerFirst([this](VxTest::Emu::EmulatedMachine& machine, uint32_t at) { return answer(machine, at); });
        on.answerAfter([this](VxTest::Emu::EmulatedMachine& machine, uint32_t at) { madeBy(machine, at); });
    }
    // What the routines made comes with one reference for the code.
    void madeBy(VxTest::Emu::EmulatedMachine& m, uint32_t at) {
        static const JitHelper makers[] = {JitHelper::NewObjectEmpty, JitHelper::NewObject1Num, JitHelper::NewObject2Num,
                                           JitHelper::NewObject3Num,  JitHelper::NewObject4Num, JitHelper::NewObject5Num,
                                           JitHelper::NewArrayEmpty};
        for (JitHelper h : makers) {
            if (at != id(h)) continue;
            auto ref = static_cast<uint32_t>(m.reg(UC_M68K_REG_D0));
            objectsMade++;
            if (ref != 0) ledger[ref] += 1;
        }
    }
    // The long word at sp + offset: at a helper's entry, argument i is at offset 4 + 4i.
    static uint32_t stackLong(VxTest::Emu::EmulatedMachine& m, uint32_t offset) {
        return m.peek32(m.reg(UC_M68K_REG_A7) + offset);
    }
    static uint32_t id(JitHelper h) { return static_cast<uint32_t>(JitNative::helperAddr(h)); }
    static double argDouble(VxTest::Emu::EmulatedMachine& m, uint32_t offset) {
        return fromBits(static_cast<uint64_t>(stackLong(m, offset)) << 32 | stackLong(m, offset + 4));
    }
    static void result(VxTest::Emu::EmulatedMachine& m, double x) {
        m.setReg(UC_M68K_REG_D0, bitsOf(x) >> 32);
        m.setReg(UC_M68K_REG_D1, bitsOf(x) & 0xFFFFFFFFu);
    }
    bool answer(VxTest::Emu::EmulatedMachine& m, uint32_t at) {
        if (at == id(JitHelper::ArcInc) || at == id(JitHelper::ArcDec)) {
            uint32_t ref = stackLong(m, 4);
            bool retain = at == id(JitHelper::ArcInc);
            (retain ? retains : releases)++;
            if (ref != 0) ledger[ref] += retain ? 1 : -1;
        } else if (at == id(JitHelper::ArgsAlloc)) {
            // A new argument list, owned by the code until it releases it.
            uint32_t list = host->handles().ofList(Vx::Js::Jit::JitHelpers::argsAlloc());
            m.setReg(UC_M68K_REG_D0, list);
            ledger[list] += 1;
        } else if (at == id(JitHelper::LogEntry)) {
            entries++;
            entriesOf[static_cast<int32_t>(stackLong(m, 4))]++;
        } else if (at == id(JitHelper::IntToDouble)) {
            result(m, static_cast<double>(static_cast<int32_t>(stackLong(m, 4))));
        } else if (at == id(JitHelper::DoubleAdd)) {
            result(m, argDouble(m, 4) + argDouble(m, 12));
        } else if (at == id(JitHelper::DoubleSub)) {
            result(m, argDouble(m, 4) - argDouble(m, 12));
        } else if (at == id(JitHelper::DoubleMul)) {
            result(m, argDouble(m, 4) * argDouble(m, 12));
        } else if (at == id(JitHelper::DoubleDiv)) {
            result(m, argDouble(m, 4) / argDouble(m, 12));
        } else if (at == id(JitHelper::DoublePow)) {
            result(m, Vx::Js::JsMath::integralPower(argDouble(m, 4), argDouble(m, 12)));
        } else if (at == id(JitHelper::DoubleAtan2)) {
            result(m, Vx::Util::Math::atan2(argDouble(m, 4), argDouble(m, 12)));
        } else if (strings(m, at)) {
        } else if (oneDouble(m, at)) {
        } else if (at == id(JitHelper::GetPropShape)) {
            propertyThroughCell(m);
        } else {
            // The routines of JitHelpers serve the rest; any other id is a fault.
            if (!VxTest::Emu::JsJitHelperCallsDetail::routines().count(static_cast<int32_t>(at - JitNative::helperIdBase)))
                unexpected++;
            return false;
        }
        return true;
    }
    // Strings: the constants of the function under test by their 32-bit raw references, and the
    // strings the routines made, which the code owns (one reference each on the ledger).
    const Vx::Js::JsCompiledFunction* current = nullptr;
    std::map<uint32_t, Vx::Ref<Vx::Lang::String>> made;
    uint32_t nextMade = 0x70000000;
    Vx::Ref<Vx::Lang::String> stringAt(uint32_t ref) const {
        auto found = made.find(ref);
        if (found != made.end()) return found->second;
        if (current) {
            for (const JsValue& c : current->constants) {
                if (c.isString() && c.stringValue && static_cast<uint32_t>(JitNative::rawRef(c.stringValue.get())) == ref)
                    return c.stringValue;
            }
        }
        return nullptr;
    }
    uint32_t make(Vx::Ref<Vx::Lang::String> text) {
        uint32_t ref = nextMade;
        nextMade += 16;
        made[ref] = std::move(text);
        ledger[ref] += 1;
        return ref;
    }
    static int64_t argLong(VxTest::Emu::EmulatedMachine& m, uint32_t offset) {
        return static_cast<int64_t>(static_cast<uint64_t>(stackLong(m, offset)) << 32 | stackLong(m, offset + 4));
    }
    static void resultLong(VxTest::Emu::EmulatedMachine& m, int64_t v) {
        m.setReg(UC_M68K_REG_D0, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
        m.setReg(UC_M68K_REG_D1, static_cast<uint32_t>(v));
    }
    // (cell, object, name): the cell's two longs are the shape the object had (plus one; 0 for
    // none) and the index of the name among its keys, -1 before the first read.
    void propertyThroughCell(VxTest::Emu::EmulatedMachine& m) {
        const uint32_t cell = stackLong(m, 4);
        const JsValue* target = host->handles().value(stackLong(m, 8));
        Vx::Ref<Vx::Lang::String> name = stringAt(stackLong(m, 12));
        if (current && cell >= current->nativeCode && cell < current->nativeCode + current->nativeSize) cellsInCode++;
        Vx::Js::JsObject* object = target && target->isObject() ? target->objectValue : nullptr;
        if (!object || !name) {
            resultLong(m, 0);
            return;
        }
        const uint32_t shape = object->spilled() ? 0 : static_cast<uint32_t>(object->shapeId()) + 1;
        auto index = static_cast<int32_t>(m.peek32(cell + 4));
        Vx::Ref<Vx::Js::JsObject::KeyList> keys = object->keys();
        if (shape != 0 && m.peek32(cell) == shape && index >= 0 && index < keys->getSize() && keys->get(index)->equals(name.get())) {
            cacheHits++;
        } else {
            cacheMisses++;
            for (index = 0; index < keys->getSize() && !keys->get(index)->equals(name.get()); index++) {
            }
            if (shape != 0 && index < keys->getSize()) {
                for (int32_t b = 0; b < 4; b++) {
                    host->writeByte(cell, b, static_cast<int32_t>(shape >> (24 - 8 * b)));
                    host->writeByte(cell + 4, b, static_cast<int32_t>(static_cast<uint32_t>(index) >> (24 - 8 * b)));
                }
            }
        }
        const JsValue* value = object->get(name);
        resultLong(m, value && value->isNumber() ? Vx::Lang::Double::toLong(value->numberValue) : 0);
    }
    bool strings(VxTest::Emu::EmulatedMachine& m, uint32_t at) {
        const VxTest::Emu::JitStringRoutine routine = VxTest::Emu::jitStringRoutine(at);
        if (routine == VxTest::Emu::JitStringRoutine::None) return false;
        // The first string at 4(sp), then a second one or the numbers at 8(sp) onward.
        const bool second = VxTest::Emu::jitStringTakesString(routine);
        const int32_t numbers = VxTest::Emu::jitStringNumberCount(routine);
        Vx::Ref<Vx::Lang::String> a = stringAt(stackLong(m, 4)), b = second ? stringAt(stackLong(m, 8)) : nullptr;
        if (!a || (second && !b)) {
            unexpected++;
            return true;
        }
        Vx::Ref<Vx::Lang::String> text;
        int64_t n = VxTest::Emu::jitStringAnswer(routine, *a, b, numbers > 0 ? argLong(m, 8) : 0, numbers > 1 ? argLong(m, 16) : 0,
                                                 text);
        if (text) m.setReg(UC_M68K_REG_D0, make(text));
        else resultLong(m, n);
        return true;
    }
    // The routines of one double, as the engine's Math computes them.
    static bool oneDouble(VxTest::Emu::EmulatedMachine& m, uint32_t at) {
        double (*routine)(double) = VxTest::Emu::jitDoubleRoutine(at);
        if (routine) result(m, routine(argDouble(m, 4)));
        return routine != nullptr;
    }
    bool balanced() const {
        for (const auto& [ref, count] : ledger) {
            if (count != 0) return false;
        }
        return true;
    }
};

// A scratch folder, the emulated 68020 in the native layer and the target's routines on it.
struct Machine {
    VxTest::Jit::Long64Scope scope;
    VxTest::Emu::JsJitOnMachine host;
    Helpers helpers;
    Machine() { helpers.install(host); }
};

struct Subject {
    Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    JsValue function;

    Subject(int32_t mode, const std::string& source) {
        runtime->setJitMode(mode);
        runtime->run(Vx::Lang::String::fromUtf8(source));
        auto found = runtime->getGlobal(Vx::Lang::String::fromUtf8("f"));
        EXPECT_TRUE(found && found->kind == Vx::Js::JsValueType::FUNCTION);
        if (found) function = *found;
    }
    JsValue call(const std::vector<double>& args) {
        std::vector<JsValue> values;
        for (double a : args) values.push_back(JsValue::fromNumber(a));
        return runtime->callFunction(function, JsValue::fromUndefined(), values);
    }
    Vx::Js::JsCompiledFunction* compiled() { return function.functionValue ? function.functionValue->compiled.get() : nullptr; }
};

struct Case {
    const char* name;
    const char* source;
    std::vector<std::vector<double>> inputs;
};

// Integers have no -0: an integer result is compared by its value (0 * -5 gives 0 here, -0 in the
// machine); doubles are compared by their bits.
bool compareBits = false;

std::string shown(const JsValue& v) {
    if (!v.isNumber()) return "not a number";
    if (!compareBits && v.numberValue == 0) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (bits %016llx)", v.numberValue, static_cast<unsigned long long>(bitsOf(v.numberValue)));
    return text;
}

void agree(const Case& c, VxTest::Emu::JsJitOnMachine& host, Helpers& helpers) {
    SCOPED_TRACE(c.name);
    Subject machine(Vx::Js::Jit::JitMode::NONE, c.source);
    long64emu::Subject jit(Vx::Js::Jit::JitMode::LONG64, c.source);
    jit.call(c.inputs[0]);
    helpers.current = jit.compiled();
    for (int round = 1; round < 10; round++) EXPECT_EQ(shown(jit.call(c.inputs[0])), shown(machine.call(c.inputs[0])));
    ASSERT_TRUE(jit.compiled());
    ASSERT_NE(jit.compiled()->nativeCode, 0) << "not translated";
    EXPECT_TRUE(jit.compiled()->long64);
    // f is the last translation; the functions it calls were translated before it.
    const int32_t number = Vx::Js::Jit::JitVm::nextFunctionNumber - 1;
    int64_t before = host.calls();
    int64_t entries = helpers.entriesOf[number];
    for (const auto& input : c.inputs) {
        SCOPED_TRACE(input.empty() ? 0.0 : input[0]);
        EXPECT_EQ(shown(jit.call(input)), shown(machine.call(input)));
    }
    EXPECT_EQ(host.calls() - before, static_cast<int64_t>(c.inputs.size()));
    EXPECT_EQ(helpers.entriesOf[number] - entries, static_cast<int64_t>(c.inputs.size()));
}

std::vector<std::vector<double>> ones(std::initializer_list<double> xs) {
    std::vector<std::vector<double>> v;
    for (double x : xs) v.push_back({x});
    return v;
}

std::vector<std::vector<double>> twos(std::initializer_list<std::pair<double, double>> ps) {
    std::vector<std::vector<double>> v;
    for (auto [a, b] : ps) v.push_back({a, b});
    return v;
}

// The counts of the helpers that answered, for a test to look at.
struct Counts {
    int64_t objectsMade = 0;
    int64_t cacheHits = 0;
    int64_t cacheMisses = 0;
};

Counts run(const std::vector<Case>& cases, bool expectRetains, bool bits = false) {
    compareBits = bits;
    VxTest::Jit::Long64Scope scope;
    VxTest::Emu::JsJitOnMachine host;
    Helpers helpers;
    helpers.install(host);
    for (const Case& c : cases) agree(c, host, helpers);
    EXPECT_EQ(host.machine().conventionFaults(), 0);
    EXPECT_EQ(helpers.unexpected, 0);
    EXPECT_EQ(helpers.cellsInCode, 0);
    EXPECT_TRUE(helpers.balanced());
    if (expectRetains) {
        EXPECT_GT(helpers.retains + helpers.objectsMade, 0);
    }
    return {helpers.objectsMade, helpers.cacheHits, helpers.cacheMisses};
}

}  // namespace long64emu

using long64emu::ones;
using long64emu::twos;

TEST(Long64OnEmulator, IntegerCorpus) {
    const auto edges = ones({0, 1, -1, 7, -7, 100, 65535, -65536, 700000000, -700000000, 2147483647, -2147483647});
    long64emu::run({
            {"sum beyond 32 bits", "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i; } return s; }",
             ones({0, 1, 10, 100, 1000, -5, 70000, 100000})},
            {"64-bit product", "function f(a, b) { return a * b; }",
             twos({{3, 4}, {-3, 4}, {100000, 100000}, {-2147483647, 2147483647}, {0, -5}})},
            {"64-bit sum", "function f(a, b) { return a + b; }", twos({{2147483647, 1}, {-2147483647, -2147483647}, {5, -9}})},
            {"64-bit difference", "function f(a, b) { return a - b; }", twos({{-2147483647, 2147483647}, {1, 2}})},
            {"plus constant", "function f(a) { return a + 1000; }", edges},
            {"minus constant", "function f(a) { return a - 100000; }", edges},
            {"times constant", "function f(a) { return a * 3; }", edges},
            {"halves", "function f(a) { return a / 2; }", ones({0, 2, -2, 1000, -2147483646, 2147483646})},
            {"remainder by 7", "function f(a) { return a % 7; }", ones({0, 6, 7, 100, -8, 2147483647, -2147483647})},
            {"count down", "function f(n) { var c = 0; while (n > 0) { n--; c++; } return c; }", ones({0, 5, 300, -3})},
            {"narrow compares",
             "function f(a, b) { var r = 0; if (a <= b) { r = r + 1; } if (a > b) { r = r + 10; } if (a >= b) { r = r + 100; } return r; }",
             twos({{1, 2}, {2, 1}, {3, 3}, {-4, 4}})},
            {"compares with constants", "function f(a) { if (a >= 10) return 1; if (a <= 20) return 2; return 3; }",
             ones({10, 9, 20, 21, 0, -5})},
            {"remainders tested", "function f(n) { var c = 0; for (var i = 0; i < n; i++) { if (i % 3) c++; } return c; }",
             ones({0, 1, 3, 10, 100})},
            {"remainders summed", "function f(n) { var c = 0; for (var i = 0; i < n; i++) { c = c + i % 3; } return c; }",
             ones({0, 1, 3, 10, 100})},
            {"factorial", "function f(n) { var r = 1; var i = 2; while (i <= n) { r = r * i; i++; } return r; }", ones({0, 1, 5, 12})},
        },
        false);
}

TEST(Long64OnEmulator, MixedWidthCorpus) {
    long64emu::run({
            {"wide against wide",
             "function f(n, m) { var s = 0; var t = 0; for (var i = 0; i < n; i++) { s = s + i; t = t + m; }"
             " if (s > t) return 1; if (s < t) return 2; return 3; }",
             twos({{0, 0}, {10, 4}, {10, 5}, {10, 6}, {100000, 50000}, {100000, -3}})},
            {"wide against narrow",
             "function f(n, m) { var s = 0; for (var i = 0; i < n; i++) { s = s + i; }"
             " var r = 0; if (s > m) { r = r + 1; } if (m >= s) { r = r + 10; } if (s <= m) { r = r + 100; } return r; }",
             twos({{0, 0}, {5, 10}, {5, 9}, {5, 11}, {100000, 2147483647}, {3, -1}})},
            {"spilled locals",
             "function f(a, b, c, d) { var e = a + b; var g = c + d; var x = 0; var y = 0; var z = 0;"
             " for (var i = 0; i < a; i++) { x = x + i; y = y + b; z = z + 1; } if (e > g) { z = z + 1000; } return z; }",
             {{3, 4, 5, 6}, {0, 1, 2, 3}, {100, -7, 8, 9}, {2000, 1000, -1000, 5}}},
            {"spilled wide returned",
             "function f(n) { var x = 0; var y = 0; var z = 0; for (var i = 0; i < n; i++) { x = x + 1; y = y + 2; z = z + i; } return z; }",
             ones({0, 1, 10, 70000})},
        },
        false);
}

TEST(Long64OnEmulator, DoubleCorpus) {
    long64emu::run({
            {"a double local returned", "function f(a) { var d = 2.5; if (a > 0) { d = 0.75; } return d; }", ones({0, 1, -1, 5})},
            {"a double constant returned", "function f(a) { if (a > 0) return 0.125; return 12345.678; }", ones({0, 1})},
            {"a local plus a fraction", "function f(a) { return a + 0.5; }", ones({0, 1, -1, 2147483647, -2147483647})},
            {"a local minus a fraction", "function f(a) { return a - 0.25; }", ones({0, 3, -3})},
            {"a double computed, an integer returned", "function f(a) { var x = 0.25; var y = a * 2; return y; }",
             ones({0, 4, -4})},
        },
        false, true);
}

TEST(Long64OnEmulator, IntegerAndBitwiseFormsCorpus) {
    const auto pairs = twos({{0, 0}, {12, 10}, {-12, 10}, {5, 33}, {-1, 31}, {-2147483647, 1}, {2147483647, -1},
                             {65535, 65536}, {7, -3}});
    long64emu::run({
            {"a product plus 5", "function f(a, b) { return a * b + 5; }", pairs},
            {"a product less a local", "function f(a, b) { return a * b - a; }", pairs},
            {"twice a local less another", "function f(a, b) { return a * 2 - b; }", pairs},
            {"and", "function f(a, b) { return a & b; }", pairs},
            {"or with a constant", "function f(a, b) { return a | 7; }", pairs},
            {"xor", "function f(a, b) { return a ^ b; }", pairs},
            {"shift left by a local", "function f(a, b) { return a << b; }", pairs},
            {"shift left by 33", "function f(a, b) { return a << 33; }", pairs},
            {"shift right", "function f(a, b) { return a >> b; }", pairs},
            {"not", "function f(a, b) { return ~b; }", pairs},
            {"bitwise results summed", "function f(a, b) { var x = a & b; var y = a ^ 255; var z = ~a; return x + y - z; }",
             pairs},
            {"strict and ordering tests",
             "function f(a, b) { var r = 0; if (a === b) r = r + 1; if (a !== b) r = r + 10; r = r + (a < b ? 100 : 0);"
             " r = r + (a <= b ? 1000 : 0); r = r + (a > b ? 10000 : 0); r = r + (a >= b ? 100000 : 0); return r; }",
             twos({{0, 0}, {1, 2}, {2, 1}, {-5, 5}, {5, -5}, {-2147483647, 2147483647}})},
        },
        false);
}

TEST(Long64OnEmulator, MathCorpus) {
    const auto edges = ones({0, 7, -3, 1, -1, 2147483647, -2147483647});
    const char* wideSum = "var s = 0; for (var i = 0; i < 3; i++) { s = s + a; }";
    const std::string absWide = std::string("function f(a) { ") + wideSum + " return Math.abs(s); }";
    const std::string signWide = std::string("function f(a) { ") + wideSum + " return Math.sign(s); }";
    long64emu::run({
            {"floor", "function f(a) { return Math.floor(a); }", edges},
            {"ceil and round", "function f(a) { var x = Math.ceil(a); return Math.round(x); }", edges},
            {"abs", "function f(a) { return Math.abs(a); }", edges},
            {"sign of a constant", "function f(a) { return Math.sign(5); }", edges},
            {"abs of a wide local", absWide.c_str(), edges},
            {"sign", "function f(a) { return Math.sign(a); }", edges},
            {"sign of a wide local", signWide.c_str(), edges},
            {"max", "function f(a, b) { return Math.max(a, b); }", twos({{1, 2}, {2, 1}, {-5, 5}, {3, 3}})},
            {"min", "function f(a, b) { var m = Math.min(a, b); return m; }", twos({{1, 2}, {2, 1}, {-5, 5}, {3, 3}})},
        },
        false);
    long64emu::run({
            {"sqrt", "function f(a) { return Math.sqrt(a); }", ones({0, 1, 2, 16, 2147483647})},
            {"sin", "function f(a) { return Math.sin(a); }", ones({0, 1, -2, 100})},
            {"cos", "function f(a) { return Math.cos(a); }", ones({0, 1, -2})},
            {"atan", "function f(a) { return Math.atan(a); }", ones({0, 1, -2})},
            {"pow", "function f(a, b) { return Math.pow(a, b); }", twos({{2, 10}, {3, -2}, {-2, 3}, {0, 0}, {10, 300}})},
            {"atan2", "function f(a, b) { return Math.atan2(a, b); }", twos({{1, 1}, {-1, 2}, {0, -1}})},
            {"PI", "function f(a) { if (a > 0) return Math.PI; return Math.E; }", ones({0, 1})},
        },
        false, true);
}

TEST(Long64OnEmulator, DoubleFormsCorpus) {
    long64emu::run({
            {"a fraction plus a local", "function f(a) { return 2.5 + a; }", ones({0, 1, -3, 2147483647, -2147483647})},
            {"a fraction less a local", "function f(a) { return 0.75 - a; }", ones({0, 1, -3})},
            {"a fraction over a local", "function f(a) { return 10.5 / a; }", ones({1, 2, -4, 3, 0})},
            {"an integer less a double local", "function f(a) { var d = 0.25; if (a > 5) { d = 1.5; } return 3 - d; }",
             ones({0, 6})},
        },
        false, true);
}

// Shapes the forms cannot give the machine's answer for stay in the bytecode machine and give its
// answer: a fraction in a product, quotient or remainder with a constant (the integer forms would
// take 1.5 for 1), and a wide local in a bitwise op (the engine saturates a number beyond 32 bits
// there, its low word wraps).
TEST(Long64OnEmulator, ShapesTheFormsDeclineStayInterpreted) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Emu::JsJitOnMachine host;
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"function f(a) { return 1.5 * a; }", {3}},
        {"function f(a) { return a / 2.5; }", {3}},
        {"function f(a) { return a % 2.5; }", {3}},
        {"function f(a, b) { var s = 0; for (var i = 0; i < 3; i++) { s = s + a; } return s & b; }", {2147483647, -1}},
    };
    for (const auto& [source, input] : cases) {
        SCOPED_TRACE(source);
        long64emu::Subject jit(Vx::Js::Jit::JitMode::LONG64, source);
        long64emu::Subject machine(Vx::Js::Jit::JitMode::NONE, source);
        for (int round = 0; round < 12; round++) EXPECT_EQ(long64emu::shown(jit.call(input)), long64emu::shown(machine.call(input)));
        ASSERT_TRUE(jit.compiled());
        EXPECT_TRUE(jit.compiled()->jitTried);
        EXPECT_EQ(jit.compiled()->nativeCode, 0);
    }
    EXPECT_EQ(host.calls(), 0);
}

TEST(Long64OnEmulator, StringFormsCorpus) {
    long64emu::run({
            {"strict tests of strings",
             "function f(n) { var s = 'abc'; var t = 'ab'; if (n > 0) { t = 'abc'; } var r = 0; if (s === t) r = r + 1;"
             " if (s !== t) r = r + 10; if (t !== 'ab') r = r + 100; return r; }",
             ones({0, 1})},
            {"concatenations kept in locals and tested",
             "function f(n) { var s = 'ab'; var r = ''; r = s + 'c'; var q = ''; q = r + 'd'; if (n > 0) { r = q; }"
             " if (r === 'abc') return 1; if (r === 'abcd') return 2; return 3; }",
             ones({0, 1, 5})},
            {"a concatenation in a loop", "function f(n) { var r = ''; var s = 'x'; for (var i = 0; i < n; i++) { r = s + 'y'; } if (r === 'xy') return 1; return 0; }",
             ones({0, 3, 4})},
            {"substring and indexOf as the compiler writes them",
             "function f(n) { var s = 'hello world'; var t = 'o'; var r = ''; r = s.substring(1, n); var i = s.indexOf(t);"
             " var j = r.lastIndexOf(t); return i * 100 + j; }",
             ones({0, 1, 5, 8, 11, 20, -3})},
        },
        true);
}

TEST(Long64OnEmulator, StringLocalsBalanceTheirReferences) {
    long64emu::run({
            {"stores, a self-assignment and the exits",
             "function f(n) { var s = 'a'; var t = 'b'; if (n > 0) { s = t; } s = s; t = s; return n + 1; }",
             ones({0, 1, -1, 7})},
            {"a store in a loop and several returns",
             "function f(n) { var s = ''; for (var i = 0; i < n; i++) { s = 'x'; } if (n > 3) return 1; s = s; return 2; }",
             ones({0, 1, 4, 10})},
        },
        true);
}

// s = s + t on a string local is refused: the function stays in the bytecode machine and still
// gives its answer.
TEST(Long64OnEmulator, ConcatenationIntoAStringLocalStaysInterpreted) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Emu::JsJitOnMachine host;
    long64emu::Subject jit(Vx::Js::Jit::JitMode::LONG64, "function f(n) { var s = ''; var t = 'ab'; s = s + t; return n; }");
    for (int round = 0; round < 12; round++) EXPECT_EQ(long64emu::shown(jit.call({3})), long64emu::shown(Vx::Js::JsValue::fromNumber(3)));
    ASSERT_TRUE(jit.compiled());
    EXPECT_TRUE(jit.compiled()->jitTried);
    EXPECT_EQ(jit.compiled()->nativeCode, 0);
    EXPECT_EQ(host.calls(), 0);
}

// What the mode's integer model gives where the machine's doubles differ: integer division, a
// 64-bit result kept in a narrow local wraps at 32 bits, undefined comes back as 0, parameters
// arrive truncated to 32 bits.
TEST(Long64OnEmulator, DocumentedDifferencesOfTheMode) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Emu::JsJitOnMachine host;
    long64emu::Helpers helpers;
    helpers.install(host);
    struct Diff {
        const char* what;
        const char* source;
        std::vector<double> input;
        double native;
    };
    const std::vector<Diff> diffs = {
        {"7 / 2 is 3", "function f(a) { return a / 2; }", {7}, 3},
        {"-7 / 2 is -3", "function f(a) { return a / 2; }", {-7}, -3},
        {"a narrow local keeps 32 bits", "function f(a, b) { var x = a * b; return x; }", {65536, 65536}, 0},
        {"a return of undefined is 0", "function f(a) { a++; }", {1}, 0},
    };
    for (const Diff& d : diffs) {
        SCOPED_TRACE(d.what);
        long64emu::Subject jit(Vx::Js::Jit::JitMode::LONG64, d.source);
        std::vector<double> warm(d.input.size(), 1);
        for (int round = 0; round < 10; round++) jit.call(warm);
        ASSERT_TRUE(jit.compiled() && jit.compiled()->nativeCode != 0) << "not translated";
        Vx::Js::JsValue r = jit.call(d.input);
        ASSERT_TRUE(r.isNumber());
        EXPECT_EQ(r.numberValue, d.native);
    }
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

// Arrays and objects the functions make: elements pushed, set past the end, read back, popped
// and counted, objects pushed into arrays and read by index, literals read through the property
// cache (a cell that keeps its shape and index from call to call), the length of a string. Every
// object and array a routine made is released once its local or the array holding it is done.
TEST(Long64OnEmulator, ObjectAndArrayCorpus) {
    long64emu::Counts counts = long64emu::run({
            {"an array filled and summed",
             "function f(n) { var a = []; for (var i = 0; i < n; i++) { a.push(i); } var len = a.length; var s = 0;"
             " for (var j = 0; j < len; j++) { var v = a[j]; s = s + v; } return s; }",
             ones({0, 1, 5, 100})},
            {"elements set past the end",
             "function f(n, m) { var a = []; a.push(n); a[m] = n; var l = a.length; var i = 0; var x = a[i]; return x + l; }",
             twos({{3, 0}, {3, 5}, {-7, 2}, {2147483647, 1}})},
            {"elements replaced in a loop",
             "function f(n) { var a = []; var z = 0; a.push(z); a.push(z); a.push(z); for (var i = 0; i < 3; i++) { var k = i * n;"
             " a[i] = k; } var j = 2; var x = a[j]; return x; }",
             ones({0, 1, -4, 1000000})},
            {"pops", "function f(n) { var a = []; var seven = 7; a.push(n); a.push(seven); var x = a.pop(); var y = a.pop();"
                     " var l = a.length; var p = x * 100; return p + y + l; }",
             ones({0, 3, -9})},
            {"objects pushed into an array and read by index",
             "function f(n) { var a = []; a.push({x: n, y: 2}); a.push({x: 3, y: n, z: 4}); var i = 0; var j = 1;"
             " var p = a[i].x; var q = a[j].y; var r = a[j].z; return p + q + r; }",
             ones({0, 5, -5})},
            {"five properties",
             "function f(n) { var a = []; a.push({a: 1, b: 2, c: n, d: 4, e: 5}); var i = 0; var x = a[i].c; var y = a[i].e;"
             " return x + y; }",
             ones({0, 8})},
            {"literals read through the cache",
             "function f(n) { var o = {x: n}; if (n > 5) { o = {y: n, x: n * 2}; } var s = 0;"
             " for (var i = 0; i < 3; i++) { var v = o.x; s = s + v; } return s; }",
             ones({0, 1, 7, -3, 6})},
            {"a literal's length is its property",
             "function f(n) { var o = {length: n}; if (n > 2) { o = {length: 3, x: 1}; } return o.length; }", ones({0, 2, 9})},
            {"a string's length", "function f(n) { var s = 'abc'; if (n > 0) { s = 'hello!'; } return s.length; }", ones({0, 1})},
            {"an array and an object in spill cells",
             "function f(n) { var p = n + 1; var q = n * 2; var r = n - 3; var t = n; var a = []; a.push(p); var o = {v: q};"
             " if (n > 100) { o = {v: r}; } var i = 0; var x = a[i]; var y = o.v; return x + y + t; }",
             ones({0, 5, 200})},
        },
        true);
    EXPECT_GT(counts.objectsMade, 0);
    // A cell keeps what the first read found: the later reads of the loop hit it.
    EXPECT_GT(counts.cacheHits, counts.cacheMisses);
}

// Object and array shapes the translation refuses give the machine's answer from the bytecode
// machine: a literal's value that the code would sum in 32 bits or cut to an integer, a double
// pushed into an array.
TEST(Long64OnEmulator, ObjectShapesTheTranslationRefusesStayInterpreted) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Emu::JsJitOnMachine host;
    long64emu::Helpers helpers;
    helpers.install(host);
    auto outcome = [](long64emu::Subject& s, double input) -> std::string {
        try {
            return long64emu::shown(s.call({input}));
        } catch (const Vx::RaisedBase& raised) {
            return "raised " + raised.message()->toStdString();
        }
    };
    const std::pair<const char*, double> cases[] = {
        {"function f(a) { var arr = []; arr.push({x: a + 1}); var i = 0; return arr[i].x; }", 2147483647},
        {"function f(a) { var arr = []; arr.push({x: 2.5}); var i = 0; return arr[i].x; }", 1},
        {"function f(a) { var d = 0.5; var arr = []; arr.push(d); var i = 0; return arr[i]; }", 1},
    };
    for (const auto& [source, input] : cases) {
        SCOPED_TRACE(source);
        long64emu::Subject jit(Vx::Js::Jit::JitMode::LONG64, source);
        long64emu::Subject machine(Vx::Js::Jit::JitMode::NONE, source);
        for (int round = 0; round < 12; round++) EXPECT_EQ(outcome(jit, input), outcome(machine, input));
        ASSERT_TRUE(jit.compiled());
        EXPECT_TRUE(jit.compiled()->jitTried);
        EXPECT_EQ(jit.compiled()->nativeCode, 0);
    }
    EXPECT_EQ(host.calls(), 0);
}

// Calls of functions translated before the caller run at the callee's code in the machine: the
// callees are warmed up at the top level, so they are translated first.
TEST(Long64OnEmulator, CallCorpus) {
    const auto counts = ones({0, 1, 2, 10, 1000, -3});
    long64emu::run({
            {"a call in a loop",
             "function g(a, b) { return a * b - 1; } for (var w = 0; w < 10; w++) g(w, w);"
             " function f(n) { var s = 0; for (var i = 0; i < n; i++) { var t = g(i, 3); s = s + t; } return s; }",
             counts},
            {"no argument, a constant",
             "function k() { return 7; } function g(a) { return a - 10; } for (var w = 0; w < 10; w++) { k(); g(w); }"
             " function f(n) { var a = k(); var b = g(5); var c = a + b; return c + n; }",
             counts},
            {"the arguments in their order",
             "function g(a, b, c) { var x = a * 100; var y = b * 10; x = x + y; x = x + c; return x; }"
             " for (var w = 0; w < 10; w++) g(w, w, w); function f(n) { var r = g(n, 2, 3); return r; }",
             counts},
            {"spilled arguments",
             "function g(a, b, c) { var x = a * 100; var y = b * 10; x = x + y; x = x - c; return x; }"
             " for (var w = 0; w < 10; w++) g(w, w, w);"
             " function f(a, b, c, d, e) { var t = g(e, d, c); return t; }",
             {{1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, {-1, -2, -3, -4, -5}, {9, 8, 7, 6, 5}}},
            {"a call of a call",
             "function h(a) { return a * 2; } function g(a) { var x = h(a); return x + 1; }"
             " for (var w = 0; w < 10; w++) { h(w); g(w); } function f(n) { var y = g(n); return y; }",
             counts},
            {"Date.now", "function f(n) { var t = Date.now(); var u = Date.now(); if (u >= t) return n + 1; return 0; }",
             counts},
        },
        false);
    long64emu::run({{"a callee that answers a double",
                     "function d(a) { return a + 0.5; } for (var w = 0; w < 10; w++) d(w);"
                     " function f(n) { return d(n); }",
                     counts}},
                   false, true);
}

// A caller's direct calls enter the callee's code without going back through the bytecode
// machine: one native entry per call of the caller, one entry log of the callee per call it makes.
TEST(Long64OnEmulator, DirectCallsRunAtTheCalleesCode) {
    long64emu::Machine on;
    auto& host = on.host;
    auto& helpers = on.helpers;
    const int32_t g = Vx::Js::Jit::JitVm::nextFunctionNumber;
    long64emu::Subject jit(Vx::Js::Jit::JitMode::LONG64,
                           "function g(a) { return a + 1; } for (var w = 0; w < 10; w++) g(w);"
                           " function f(n) { var s = 0; for (var i = 0; i < n; i++) { var t = g(i); s = s + t; } return s; }");
    for (int round = 0; round < 10; round++) jit.call({1});
    ASSERT_TRUE(jit.compiled() && jit.compiled()->nativeCode != 0) << "not translated";
    const int64_t calls = host.calls(), entries = helpers.entriesOf[g];
    Vx::Js::JsValue r = jit.call({5});
    ASSERT_TRUE(r.isNumber());
    EXPECT_EQ(r.numberValue, 15);
    EXPECT_EQ(host.calls() - calls, 1);
    EXPECT_EQ(helpers.entriesOf[g] - entries, 5);
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

// The two 68020 modes call each other: a 32-bit callee answers in d0 alone, which a 64-bit caller
// widens with its sign; a 32-bit caller takes the low word of a 64-bit callee's d0:d1.
TEST(Long64OnEmulator, CallsBetweenThe68020Modes) {
    long64emu::Machine on;
    const char* source = "function g(a, b) { return a - b; } for (var w = 0; w < 10; w++) g(w, 1);"
                         " function f(n) { var t = g(n, 1000); return t; }";
    for (auto [callee, caller] : {std::pair{Vx::Js::Jit::JitMode::INT32, Vx::Js::Jit::JitMode::LONG64},
                                  std::pair{Vx::Js::Jit::JitMode::LONG64, Vx::Js::Jit::JitMode::INT32}}) {
        SCOPED_TRACE(caller);
        long64emu::Subject jit(callee, source);
        long64emu::Subject machine(Vx::Js::Jit::JitMode::NONE, source);
        jit.runtime->setJitMode(caller);
        for (int round = 0; round < 10; round++) jit.call({1});
        ASSERT_TRUE(jit.compiled() && jit.compiled()->nativeCode != 0) << "not translated";
        EXPECT_EQ(jit.compiled()->long64, caller == Vx::Js::Jit::JitMode::LONG64);
        const int64_t calls = on.host.calls();
        for (double n : {0.0, 999.0, 1000.0, 5000.0, -2147482000.0})
            EXPECT_EQ(long64emu::shown(jit.call({n})), long64emu::shown(machine.call({n})));
        EXPECT_EQ(on.host.calls() - calls, 5);
    }
    EXPECT_EQ(on.host.machine().conventionFaults(), 0);
}

TEST(Long64OnEmulator, CharCodeAtCorpus) {
    long64emu::run({
            {"a constant string at every index", "function f(i) { var s = 'hello'; return s.charCodeAt(i); }",
             ones({0, 1, 4, 5, -1, 100, 2147483647, -2147483647})},
            {"a constant index", "function f(i) { var s = 'hello'; if (i > 0) { s = 'abc'; } return s.charCodeAt(2.7); }",
             ones({0, 1})},
            {"a string made here", "function f(i) { var s = 'ab'; var r = ''; r = s + 'cd'; return r.charCodeAt(i); }",
             ones({0, 3, 4})},
        },
        true);
}

namespace long64emu {

using Vx::Js::Jit::JitVm;
using Shape = JitVm::MemberShape;

// One method-call form by itself: `form` emits the run at pc and answers the index after it.
using MemberForm = int32_t (*)(Vx::Js::Jit::JitEmitter&, const Vx::Js::Jit::SlotList&, const Vx::Js::JsCompiledFunction&, int32_t);

template <Shape S>
int32_t fixed(Vx::Js::Jit::JitEmitter& e, const Vx::Js::Jit::SlotList& slots, const Vx::Js::JsCompiledFunction& f, int32_t pc) {
    static const Vx::Js::Jit::JitHelper ids[] = {
        JitHelper::InvokeMember0Void,      JitHelper::InvokeMember1NumVoid,    JitHelper::InvokeMember1ObjVoid,
        JitHelper::InvokeMember0NumReturn, JitHelper::InvokeMember1NumNumReturn, JitHelper::InvokeMember2NumVoid,
        JitHelper::InvokeMember3NumVoid,   JitHelper::InvokeMember4NumVoid,    JitHelper::InvokeMember2NumNumReturn,
        JitHelper::InvokeMember1StrVoid,   JitHelper::InvokeMember1StrNumReturn};
    return JitVm::tryEmitLong64GenericMember(e, slots, f, pc, S, JitNative::helperAddr(ids[static_cast<int32_t>(S)]));
}

int32_t varargs(Vx::Js::Jit::JitEmitter& e, const Vx::Js::Jit::SlotList& slots, const Vx::Js::JsCompiledFunction& f, int32_t pc) {
    return JitVm::tryEmitLong64GenericMemberVarargs(e, slots, f, pc, JitNative::jitArgsAllocAddr(), JitNative::jitArgsAddNumAddr(),
                                                    JitNative::jitArgsAddStrAddr(), JitNative::jitArgsAddObjAddr(),
                                                    JitNative::jitInvokeGenericVoidAddr(),
                                                    JitNative::jitInvokeGenericNumReturnAddr(), JitNative::jitArcDecAddr());
}

// m(a, n, s, p) { var x = 0; <call>; return x; } with a and p object locals in a2 and a5, the
// number n in a3, the string s in a4 and x in d4:d5: the call's run as one form emits it,
// between an entry that takes the parameters into their registers and an exit that answers x.
struct MemberHarness {
    Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    JsValue m;
    int64_t code = 0;

    MemberHarness(VxTest::Emu::JsJitOnMachine& host, const std::string& call, MemberForm form) { build(host, call, form); }

    void build(VxTest::Emu::JsJitOnMachine& host, const std::string& call, MemberForm form) {
        runtime->setJitMode(Vx::Js::Jit::JitMode::NONE);
        runtime->run(Vx::Lang::String::fromUtf8("function m(a, n, s, p) { var x = 0; " + call + "; return x; }\n"
                                                "function show(a) { return JSON.stringify(a); }"));
        m = *runtime->getGlobal(VX_STR("m"));
        Vx::Js::JsCompiledFunction* f = m.functionValue->compiled.get();
        if (!f) {
            // Compiled at its first call, which fails on the undefined receiver.
            try {
                runtime->callFunction(m, JsValue::fromUndefined(), {});
            } catch (Vx::RaisedBase&) {
            }
            f = m.functionValue->compiled.get();
        }
        ASSERT_TRUE(f);
        ASSERT_EQ(f->localCount, 5);
        for (const JsValue& c : f->constants) {
            if (c.isString() && c.stringValue) host.handles().knowRaw(c.stringValue);
        }
        Vx::Js::Jit::SlotList slots(5);
        for (int32_t i = 0; i < 4; i++) slots[static_cast<size_t>(i)].reg = 2 + i;
        slots[0].isObject = slots[3].isObject = true;
        slots[2].isString = true;
        slots[4].isWide = true;
        slots[4].regHigh = 4;
        slots[4].reg = 5;
        int32_t pc = 0;
        while (!(f->code[static_cast<size_t>(pc)] == int32_t(Vx::Js::JsOp::LOAD_LOCAL) && f->code[static_cast<size_t>(pc) + 1] == 0))
            pc += JitVm::long64OpWidth(*f, pc);
        auto e = Vx::Js::Jit::JitEmitter::create(1024);
        e->movemSaveD2D7A2A6();
        for (int32_t i = 0; i < 4; i++) e->moveLongSpDispToA(2 + i, 48 + 4 * i);
        e->moveqZero(4);
        e->moveqZero(5);
        int32_t next = form(*e, slots, *f, pc);
        ASSERT_GT(next, pc) << "the form declines " << call;
        JitVm::long64LoadSlotIntoDPair(*e, slots[4], 0, 1);
        e->movemRestoreD2D7A2A6();
        e->rts();
        ASSERT_FALSE(e->spoilt());
        e->finalize();
        code = e->codeBase;
        e->codeBase = 0;
    }

    JsValue global(const std::string& source) { return runtime->run(Vx::Lang::String::fromUtf8(source)); }
    std::string show(const JsValue& v) {
        JsValue text = runtime->callFunction(*runtime->getGlobal(VX_STR("show")), JsValue::fromUndefined(), {v});
        return text.isString() ? std::string(text.stringValue->view()) : "?";
    }
};

}  // namespace long64emu

// The method-call forms run against the engine's routines give what the bytecode machine's call
// gives: the same result and the same receiver and arguments afterwards.
TEST(Long64OnEmulator, MemberCallFormsAgreeWithTheMachine) {
    using long64emu::fixed;
    using long64emu::Shape;
    long64emu::Machine on;
    auto& host = on.host;
    auto& helpers = on.helpers;
    const struct {
        const char* call;
        long64emu::MemberForm form;
    } cases[] = {
        {"a.reverse()", fixed<Shape::Void0>},
        {"a.push(n)", fixed<Shape::Num1Void>},
        {"a.push(1099511627776)", fixed<Shape::Num1Void>},
        {"a.push(p)", fixed<Shape::Obj1Void>},
        {"x = a.pop()", fixed<Shape::Num0Return>},
        {"x = a.indexOf(n)", fixed<Shape::Num1Return>},
        {"a.push(n, 5)", fixed<Shape::Num2Void>},
        {"a.push(n, 5, 6)", fixed<Shape::Num3Void>},
        {"a.push(n, 5, 6, n)", fixed<Shape::Num4Void>},
        {"x = a.indexOf(n, 2)", fixed<Shape::Num2Return>},
        {"a.push(s)", fixed<Shape::Str1Void>},
        {"a.push('k')", fixed<Shape::Str1Void>},
        {"x = a.push(s)", fixed<Shape::Str1Return>},
        {"a.reverse()", long64emu::varargs},
        {"a.push(s, 3, p)", long64emu::varargs},
        {"x = a.push(n, 'k')", long64emu::varargs},
        {"a.push(n, s, p, 1, 'k', n, s, p)", long64emu::varargs},
    };
    for (const auto& c : cases) {
        for (double n : {7.0, -7.0, 2147483647.0}) {
            SCOPED_TRACE(std::string(c.call) + " with n " + std::to_string(n));
            long64emu::MemberHarness h(host, c.call, c.form);
            ASSERT_NE(h.code, 0);
            JsValue a = h.global("[1, 7, 3, 7]"), p = h.global("[9]");
            JsValue twinA = h.global("[1, 7, 3, 7]"), twinP = h.global("[9]");
            Vx::Ref<Vx::Lang::String> s = VX_STR("str");
            JsValue expected = h.runtime->callFunction(h.m, JsValue::fromUndefined(), {twinA, JsValue::fromNumber(n), JsValue::fromString(s), twinP});
            Vx::Js::Jit::JitHelpers::setInterp(&h.runtime->interpreter());
            auto& handles = host.handles();
            int64_t x = JitNative::callLong4(h.code, static_cast<int32_t>(handles.ofValue(a)), static_cast<int32_t>(n),
                                              static_cast<int32_t>(handles.ofString(s)), static_cast<int32_t>(handles.ofValue(p)));
            ASSERT_TRUE(expected.isNumber());
            EXPECT_EQ(static_cast<double>(x), expected.numberValue);
            EXPECT_EQ(h.show(a), h.show(twinA));
            EXPECT_EQ(h.show(p), h.show(twinP));
            host.freeExec(h.code, 1024);
        }
    }
    EXPECT_EQ(host.machine().conventionFaults(), 0);
    EXPECT_EQ(helpers.unexpected, 0);
    EXPECT_TRUE(helpers.balanced());
}

// An exception of the called method ends the native call and reaches its caller.
TEST(Long64OnEmulator, AMethodsExceptionPassesThroughTheCall) {
    long64emu::Machine on;
    auto& host = on.host;
    for (long64emu::MemberForm form : {long64emu::fixed<long64emu::Shape::Num1Void>, long64emu::MemberForm{long64emu::varargs}}) {
        long64emu::MemberHarness h(host, "a.f(n)", form);
        JsValue o = h.global("({ f: function (v) { throw 'no ' + v; } })");
        Vx::Js::Jit::JitHelpers::setInterp(&h.runtime->interpreter());
        EXPECT_ANY_THROW(JitNative::callLong4(h.code, static_cast<int32_t>(host.handles().ofValue(o)), 3, 0, 0));
        host.freeExec(h.code, 1024);
    }
}

// Calls the translation cannot make as the machine does stay in the machine and give its answer:
// an argument without a value, a wide argument (its 64 bits in a 32-bit parameter), a callee that
// is not translated, and one that answers a double with more arguments than the machine enters
// such code with.
TEST(Long64OnEmulator, CallsTheTranslationCannotMakeStayInterpreted) {
    long64emu::Machine on;
    auto& host = on.host;
    const char* callees = "function g(a) { return a + 1; } function h(a, b, c, d) { return a + 0.5; }"
                          " function cold(a) { return a; } for (var w = 0; w < 10; w++) { g(w); h(w, w, w, w); }\n";
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"function f(n) { var u; var t = g(u); return n; }", {3}},
        {"function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i; } var t = g(s); return t; }", {10}},
        {"function f(n) { var t = cold(n); return t; }", {3}},
        {"function f(n) { return h(n, n, n, n); }", {3}},
    };
    for (const auto& [source, input] : cases) {
        SCOPED_TRACE(source);
        const std::string text = std::string(callees) + source;
        long64emu::Subject jit(Vx::Js::Jit::JitMode::LONG64, text);
        long64emu::Subject machine(Vx::Js::Jit::JitMode::NONE, text);
        for (int round = 0; round < 12; round++) EXPECT_EQ(long64emu::shown(jit.call(input)), long64emu::shown(machine.call(input)));
        ASSERT_TRUE(jit.compiled());
        EXPECT_TRUE(jit.compiled()->jitTried);
        EXPECT_EQ(jit.compiled()->nativeCode, 0);
    }
    EXPECT_EQ(host.machine().conventionFaults(), 0);
}

// Method calls of the arrays and objects a function makes, against the bytecode machine: the
// fixed shapes and the argument list, numbers, strings and objects as arguments, results dropped
// and kept; the arrays and the argument lists are released.
TEST(Long64OnEmulator, MethodCallCorpus) {
    const auto counts = ones({0, 1, 7, -7, 2147483647});
    long64emu::run({
            {"indexOf of a number", "function f(n) { var a = []; a.push(n); a.push(2); var i = a.indexOf(2); return i; }", counts},
            {"three numbers pushed and one found from an index",
             "function f(n) { var a = []; a.push(n, 3, 5); var two = 2; var i = a.indexOf(5, two); var l = a.length; return i + l; }",
             counts},
            {"strings pushed and found", "function f(n) { var a = []; a.push('x'); a.push(n); var s = 'y'; a.push(s);"
                                         " var i = a.indexOf('y'); var j = a.indexOf(s); return i + j; }",
             counts},
            {"an array pushed and found", "function f(n) { var a = []; var b = []; a.push(n); a.push(b); var i = a.indexOf(b); return i; }",
             counts},
            {"eight arguments and a result kept", "function f(n) { var a = []; var k = a.push(n, n, 1, 2, 3, n, 'z', n);"
                                                  " a.reverse(); var x = a.pop(); return k + x; }",
             counts},
        },
        true);
}

// A method that throws in a translated function raises what the machine raises.
TEST(Long64OnEmulator, AMethodThatThrowsInATranslatedFunction) {
    long64emu::Machine on;
    const char* source = "function f(a) { var o = {x: a}; o.push(a); return a; }";
    long64emu::Subject jit(Vx::Js::Jit::JitMode::LONG64, source);
    long64emu::Subject machine(Vx::Js::Jit::JitMode::NONE, source);
    auto outcome = [](long64emu::Subject& s) -> std::string {
        try {
            return long64emu::shown(s.call({1}));
        } catch (const Vx::RaisedBase& raised) {
            return "raised " + raised.message()->toStdString();
        }
    };
    for (int round = 0; round < 12; round++) EXPECT_EQ(outcome(jit), outcome(machine));
    ASSERT_TRUE(jit.compiled());
    EXPECT_NE(jit.compiled()->nativeCode, 0);
    // The exception leaves the code where it is: the exit that would release o never runs.
    EXPECT_GT(on.host.calls(), 0);
}
