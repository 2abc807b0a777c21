// The PowerPC folds: the string, object literal, Math and direct-call runs as listings over hand
// slots, the answers they give the pass (the index after the run, -1 with nothing emitted), the
// refusals of what the integer code cannot give the bytecode machine's answer for, whole
// sequences byte for byte against GNU as (the "fold_" lines of ppc32.golden), and what a
// translation records for them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitVmPpc32.h"
#include "tests/javascript/jit/MemoryHost.h"
#include "tests/javascript/jit_ppc/PpcFunction.h"
#include "tests/javascript/jit_ppc/PpcGoldens.h"

namespace ppcfoldlistings {

using Vx::Js::JsCompiledFunction;
using Vx::Js::JsValue;
using Vx::Js::Jit::JitEmitterPpc32;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVm;
using Vx::Js::Jit::JitVmPpc32;
using Vx::Js::Jit::SlotInfo;
using Vx::Js::Jit::SlotList;
using VxTest::JitPpc::Constant;
using VxTest::JitPpc::function;
using E = JitEmitterPpc32;
using Lines = std::vector<std::string>;

// One constant pool for every case, the indexes named.
enum K : int32_t {
    kAbc, kFive, kLength, kSubstring, kCharCodeAt, kIndexOf, kX, kY, kMath, kSqrt, kRandom, kFloor, kAbs, kMax, kMin,
    kTrunc, k100000, kTwoAndAHalf, k40000, kMax32, kPast32, kMin32, kOneAndAHalf, kG, kLengthCap, kOne, kNan, kMinus32768,
    kSin, kCeil,
};
const std::vector<Constant> pool = {
    "abc", 5.0, "length", "substring", "charCodeAt", "indexOf", "x", "y", "Math", "sqrt", "random", "floor", "abs", "max",
    "min", "trunc", 100000.0, 2.5, 40000.0, 2147483647.0, 2147483648.0, -2147483648.0, 1.5, "g", "Length", 1.0,
    std::numeric_limits<double>::quiet_NaN(), -32768.0, "sin", "ceil",
};

// A function over the pool; every one shares the pool's strings, so their addresses are the
// same in the code and in the listings expected.
Vx::Ref<JsCompiledFunction> over(std::vector<int32_t> code, int32_t params = 1, int32_t locals = 0) {
    static const Vx::Ref<JsCompiledFunction> shared = function({}, pool);
    auto f = function(std::move(code), {}, params, locals);
    f->constants = shared->constants;
    return f;
}

// Slots from a spec: a kind letter (S an owned string, n a number, w a wide number, O an owned
// object, o an object) and a register or "@offset" for a spilled slot, e.g. "S14 n15 w22 S@8".
SlotList slotsOf(const std::string& spec) {
    SlotList slots;
    size_t at = 0;
    while (at < spec.size()) {
        size_t end = spec.find(' ', at);
        std::string token = spec.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? spec.size() : end + 1;
        SlotInfo s;
        s.isString = s.isLocalString = token[0] == 'S';
        s.isWide = token[0] == 'w';
        s.isLocalObject = token[0] == 'O';
        s.isObject = token[0] == 'o';
        if (token[1] == '@') {
            s.isSpilled = true;
            s.spillOffset = std::stoi(token.substr(2));
        } else if (s.isWide) {
            s.regHigh = std::stoi(token.substr(1));
            s.reg = s.regHigh + 1;
        } else {
            s.reg = std::stoi(token.substr(1));
        }
        slots.push_back(s);
    }
    return slots;
}

using Fold = std::function<int32_t(E&, const JsCompiledFunction&, const SlotList&)>;

const int64_t release = JitNative::jitArcDecAddr();

Fold strings(int64_t releaseAddr = release) {
    return [releaseAddr](E& e, const JsCompiledFunction& f, const SlotList& s) {
        return JitVmPpc32::tryEmitStringFold(e, s, f, 0, s[static_cast<size_t>(f.code[1])], JitNative::jitStrEqAddr(),
                                             JitNative::jitStrConcatAddr(), JitNative::jitStrCharCodeAtAddr(),
                                             JitNative::jitStrIndexOfAddr(), JitNative::jitStrSubstringAddr(),
                                             JitNative::jitStrLengthAddr(), releaseAddr);
    };
}
Fold objects() {
    return [](E& e, const JsCompiledFunction& f, const SlotList& s) {
        return JitVmPpc32::tryEmitNewObjectMultiProp(e, s, f, 0, JitNative::jitNewObject1NumAddr(), JitNative::jitNewObject2NumAddr(),
                                                     release, 80);
    };
}
Fold mathReturn(bool* doubleResult = nullptr) {
    return [doubleResult](E& e, const JsCompiledFunction& f, const SlotList& s) {
        bool result = false;
        int32_t next = JitVmPpc32::tryEmitMathFpuDirectReturn(e, f, 0, s, JitNative::jitIntToDoubleAddr(), release, 80, result);
        if (doubleResult) *doubleResult = result;
        return next;
    };
}
Fold mathInline() {
    return [](E& e, const JsCompiledFunction& f, const SlotList& s) { return JitVmPpc32::tryEmitMathCall(e, f, 0, s); };
}

struct Outcome {
    int32_t next;
    Lines lines;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> marks;
};

Outcome fold(const Fold& run, std::vector<int32_t> code, const std::string& slots, int32_t params = 1) {
    auto f = over(std::move(code), params);
    SlotList s = slotsOf(slots);
    auto e = E::create(1024);
    Outcome o{run(*e, *f, s), e->asmTexts, {}, e->variableMarks};
    for (int64_t i = 0; i < e->position; i++) o.bytes.push_back(static_cast<uint8_t>(JitNative::readByte(e->codeBase, i)));
    return o;
}

Lines listing(const std::function<void(E&)>& emit) {
    auto e = E::create(256);
    emit(*e);
    return e->asmTexts;
}

Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Lines call(int64_t address) { return listing([&](E& e) { e.callIndirect(address); }); }
Lines constantString(int32_t reg) {
    auto f = over({});
    return listing([&](E& e) { JitVmPpc32::loadStrSourceIntoReg(e, {}, *f, 1, kAbc, reg); });
}
Lines name(int32_t reg, int32_t k) {
    auto f = over({});
    return listing([&](E& e) { JitVmPpc32::loadStringAddress(e, reg, f->constants[static_cast<size_t>(k)].stringValue.get()); });
}
const Lines epilogue = {"lmw r14, 8(r1)", "addi r1, r1, 80", "lwz r0, 4(r1)", "mtlr r0", "blr"};

struct Listed {
    const char* what;
    Fold run;
    std::vector<int32_t> code;
    std::string slots;
    int32_t next;
    Lines lines;
};

void expectListed(const std::vector<Listed>& cases) {
    for (const Listed& c : cases) {
        Outcome o = fold(c.run, c.code, c.slots);
        EXPECT_EQ(o.next, c.next) << c.what;
        EXPECT_EQ(o.lines, c.lines) << c.what;
    }
}

// A refused run answers -1 and leaves the emitter as it was.
void expectRefused(const char* what, const Fold& run, std::vector<int32_t> code, const std::string& slots, int32_t params = 1) {
    Outcome o = fold(run, std::move(code), slots, params);
    EXPECT_EQ(o.next, -1) << what;
    EXPECT_TRUE(o.lines.empty()) << what;
}

TEST(FoldsPpc32, StringRuns) {
    const Lines eq = call(JitNative::jitStrEqAddr());
    const std::vector<Listed> cases = {
        {"s === 'abc' before a jump", strings(), {2, 0, 1, kAbc, 36, 41, 9}, "S14", 5,
         join({constantString(4), {"mr r3, r14"}, eq})},
        // !== is the same call and two words more.
        {"s !== t before a jump", strings(), {2, 0, 2, 1, 37, 42, 9}, "S14 S@8", 5,
         join({{"lwz r4, 8(r28)", "mr r3, r14"}, eq, {"xori r4, r4, 0x00000001", "li r3, 0"}})},
        {"a spilled first string", strings(), {2, 0, 2, 1, 36, 41, 9}, "S@12 S15", 5,
         join({{"mr r4, r15", "lwz r3, 12(r28)"}, eq})},
        {"d = s + 'abc'", strings(), {2, 0, 1, kAbc, 20, 3, 1}, "S14 S15", 7,
         join({constantString(4), {"mr r3, r14"}, call(JitNative::jitStrConcatAddr()),
               {"mr r4, r3", "li r3, 0", "mr r29, r4", "mr r3, r15"}, call(release), {"mr r15, r29"}})},
        {"d = s.substring(0, n)", strings(), {2, 0, 1, kFive, 2, 1, 71, kSubstring, 2, 3, 2}, "S14 n15 S16", 11,
         join({{"li r6, 5", "li r5, 0", "mr r8, r15", "srawi r7, r8, 31", "mr r3, r14"}, call(JitNative::jitStrSubstringAddr()),
               {"mr r4, r3", "li r3, 0", "mr r29, r4", "mr r3, r16"}, call(release), {"mr r16, r29"}})},
        // The compiler marks the line right before the call: the run goes on past the mark.
        {"s.indexOf(t) after a line mark", strings(), {2, 0, 2, 1, 90, 3, 71, kIndexOf, 1}, "S14 S15", 9,
         join({{"mr r4, r15", "mr r3, r14"}, call(JitNative::jitStrIndexOfAddr())})},
        {"s.charCodeAt(i) of a wide index", strings(), {2, 0, 2, 1, 71, kCharCodeAt, 1}, "S14 w22", 7,
         join({{"mr r5, r22", "mr r6, r23", "mr r3, r14"}, call(JitNative::jitStrCharCodeAtAddr())})},
        // The length's name is the last int of the code.
        {"s.length", strings(), {2, 0, 60, kLength}, "S14", 4, join({{"mr r3, r14"}, call(JitNative::jitStrLengthAddr())})},
        // Without a release routine only the runs that make no string remain.
        {"s.length without release", strings(0), {2, 0, 60, kLength}, "S14", 4,
         join({{"mr r3, r14"}, call(JitNative::jitStrLengthAddr())})},
    };
    expectListed(cases);

    const std::vector<std::pair<const char*, std::vector<int32_t>>> refused = {
        {"s === 5", {2, 0, 1, kFive, 36, 41, 9}},
        // The answer would be a boolean the integer code holds as 1 or 0.
        {"s === t stored", {2, 0, 2, 1, 36, 3, 1}},
        {"s === t returned", {2, 0, 2, 1, 36, 80}},
        {"s === t at the end of the code", {2, 0, 2, 1, 36}},
        {"concatenation into a number local", {2, 0, 1, kAbc, 20, 3, 3}},
        {"concatenation of a number", {2, 0, 1, kFive, 20, 3, 1}},
        {"substring of a string local", {2, 0, 1, kFive, 2, 1, 71, kSubstring, 2, 3, 1}},
        // A reference is no number, and a constant beyond 32 bits would reach the routine cut.
        {"substring of an object local", {2, 0, 1, kFive, 2, 4, 71, kSubstring, 2, 3, 1}},
        {"substring of 2^31", {2, 0, 1, kFive, 1, kPast32, 71, kSubstring, 2, 3, 1}},
        {"substring not stored", {2, 0, 1, kFive, 1, kFive, 71, kSubstring, 2, 80}},
        {"substring cut short", {2, 0, 1, kFive, 1, kFive, 71, kSubstring, 2, 3}},
        {"charCodeAt of a string", {2, 0, 2, 1, 71, kCharCodeAt, 1}},
        {"indexOf of a number", {2, 0, 1, kFive, 71, kIndexOf, 1}},
        {"a name in another case", {2, 0, 60, kLengthCap}},
        {"two line marks", {2, 0, 2, 1, 90, 3, 90, 3, 71, kIndexOf, 1}},
    };
    for (const auto& [what, code] : refused) expectRefused(what, strings(), code, "S14 S15 S16 n17 O18");
    expectRefused("concatenation without release", strings(0), {2, 0, 1, kAbc, 20, 3, 1}, "S14 S15");
    expectRefused("substring without release", strings(0), {2, 0, 1, kFive, 1, kFive, 71, kSubstring, 2, 3, 1}, "S14 S15");
}

TEST(FoldsPpc32, ObjectLiterals) {
    const Lines one = join({{"li r4, 1", "li r3, 0", "mr r6, r4", "mr r5, r3"}, name(3, kX), call(JitNative::jitNewObject1NumAddr())});
    const std::vector<Listed> cases = {
        {"d = {x: 1}", objects(), {50, 1, kOne, 51, kX, 3, 1}, "n14 O15", 7,
         join({one, {"mr r31, r3", "mr r3, r15"}, call(release), {"mr r15, r31"}})},
        // return {x: k}: the call and then the exit at once; -e - 3 with the return at e.
        {"return {x: k}", objects(), {50, 2, 0, 51, kX, 80}, "n14", -8,
         join({{"mr r4, r14", "srawi r3, r4, 31", "mr r6, r4", "mr r5, r3"}, name(3, kX), call(JitNative::jitNewObject1NumAddr()),
               epilogue})},
        {"return {x: 1} after its line mark", objects(), {50, 1, kOne, 51, kX, 90, 1, 80}, "n14", -10, join({one, epilogue})},
        // Two values wait in a scratch area below the frame: its first word stays the back chain
        // and its second the routine's save word.
        {"d = {x: 2147483647, y: -2147483648}", objects(), {50, 1, kMax32, 51, kX, 1, kMin32, 51, kY, 3, 1}, "n14 O@4", 11,
         join({{"stwu r1, -32(r1)", "lis r4, 0x00007FFF", "ori r4, r4, 0x0000FFFF", "li r3, 0", "stw r3, 8(r1)", "stw r4, 12(r1)",
                "lis r4, 0x00008000", "ori r4, r4, 0x00000000", "li r3, -1", "stw r3, 16(r1)", "stw r4, 20(r1)"},
               name(3, kX), {"lwz r5, 8(r1)", "lwz r6, 12(r1)"}, name(7, kY), {"lwz r9, 16(r1)", "lwz r10, 20(r1)"},
               call(JitNative::jitNewObject2NumAddr()), {"addi r1, r1, 32", "mr r31, r3", "lwz r3, 4(r28)"}, call(release),
               {"stw r31, 4(r28)"}})},
    };
    expectListed(cases);

    const std::vector<std::pair<const char*, std::vector<int32_t>>> refused = {
        {"three properties", {50, 1, kOne, 51, kX, 1, kOne, 51, kY, 1, kOne, 51, kX, 3, 1}},
        {"2^31", {50, 1, kPast32, 51, kX, 3, 1}},
        // A fraction or NaN would be cut to an integer where the machine keeps it.
        {"1.5", {50, 1, kOneAndAHalf, 51, kX, 3, 1}},
        {"NaN", {50, 1, kNan, 51, kX, 3, 1}},
        {"an object local's value", {50, 2, 1, 51, kX, 3, 1}},
        {"a string local's value", {50, 2, 2, 51, kX, 3, 1}},
        {"a string constant's value", {50, 1, kAbc, 51, kX, 3, 1}},
        {"a number as the name", {50, 1, kOne, 51, kFive, 3, 1}},
        {"stored into a number local", {50, 1, kOne, 51, kX, 3, 0}},
        {"no room for the store's slot", {50, 3}},
        {"no property", {50, 3, 1}},
        {"a local's value by the fused op", {50, 161, 0, kX, 3, 1}},
    };
    for (const auto& [what, code] : refused) expectRefused(what, objects(), code, "n14 O15 S16");
    // The names are marked as immediates that differ from run to run, beside the routine's.
    EXPECT_EQ(fold(objects(), {50, 1, kOne, 51, kX, 3, 1}, "n14 O15").marks.size(), 12u);
}

TEST(FoldsPpc32, MathRuns) {
    const Lines toDouble = call(JitNative::jitIntToDoubleAddr());
    const Lines sqrt = call(JitNative::jitDoubleSqrtAddr());
    bool doubleResult = false;
    const std::vector<Listed> cases = {
        {"return Math.sqrt(x)", mathReturn(&doubleResult), {4, kMath, 2, 0, 71, kSqrt, 1, 80}, "n14", 8,
         join({{"mr r3, r14"}, toDouble, sqrt, epilogue})},
        {"return Math.sqrt(5)", mathReturn(), {4, kMath, 1, kFive, 71, kSqrt, 1, 80}, "n14", 8,
         join({{"li r3, 5"}, toDouble, sqrt, epilogue})},
        {"return Math.sin(100000)", mathReturn(), {4, kMath, 1, k100000, 71, kSin, 1, 80}, "n14", 8,
         join({{"lis r3, 0x00000001", "ori r3, r3, 0x000086A0"}, toDouble, call(JitNative::jitDoubleSinAddr()), epilogue})},
        {"return Math.sqrt of a spilled local", mathReturn(), {4, kMath, 2, 0, 71, kSqrt, 1, 80}, "n@4", 8,
         join({{"lwz r3, 4(r28)"}, toDouble, sqrt, epilogue})},
        {"return Math.random()", mathReturn(), {4, kMath, 71, kRandom, 0, 80}, "n14", 6,
         join({call(JitNative::jitMathRandomAddr()), epilogue})},
        {"Math.floor(x)", mathInline(), {4, kMath, 2, 0, 71, kFloor, 1, 3, 0}, "n14", 7, {"mr r4, r14", "srawi r3, r4, 31"}},
        {"Math.ceil(-32768)", mathInline(), {4, kMath, 1, kMinus32768, 71, kCeil, 1, 3, 0}, "n14", 7, {"li r4, -32768", "li r3, -1"}},
        {"Math.abs of a wide local", mathInline(), {4, kMath, 2, 0, 71, kAbs, 1}, "w22", 7,
         {"mr r3, r22", "mr r4, r23", "cmpwi cr0, r3, 0", "bge 0x0000000C", "subfic r4, r4, 0", "subfze r3, r3"}},
        // One-word answers are sign-extended, as TOS holds every one-word number.
        {"Math.max(a, b)", mathInline(), {4, kMath, 2, 0, 2, 1, 71, kMax, 2}, "n14 n15", 9,
         {"mr r4, r14", "srawi r3, r4, 31", "cmpw cr0, r4, r15", "bge 0x0000000C", "mr r4, r15", "srawi r3, r4, 31"}},
        {"Math.min(a, b)", mathInline(), {4, kMath, 2, 1, 2, 0, 71, kMin, 2}, "n14 n15", 9,
         {"mr r4, r15", "srawi r3, r4, 31", "cmpw cr0, r4, r14", "ble 0x0000000C", "mr r4, r14", "srawi r3, r4, 31"}},
    };
    expectListed(cases);
    EXPECT_TRUE(doubleResult);

    struct Refusal {
        const char* what;
        Fold run;
        std::vector<int32_t> code;
        std::string slots;
        int32_t params;
    };
    const std::vector<Refusal> refused = {
        // The exit would call the release routine, which does not keep f1.
        {"an owned string anywhere", mathReturn(), {4, kMath, 2, 0, 71, kSqrt, 1, 80}, "n14 S15", 1},
        {"an owned object anywhere", mathReturn(), {4, kMath, 2, 0, 71, kSqrt, 1, 80}, "n14 O15", 1},
        // The machine enters double code with at most three arguments.
        {"four parameters", mathReturn(), {4, kMath, 2, 0, 71, kSqrt, 1, 80}, "n14 n15 n16 n17", 4},
        {"sqrt not returned", mathReturn(), {4, kMath, 2, 0, 71, kSqrt, 1, 3, 0}, "n14", 1},
        {"sqrt inline", mathInline(), {4, kMath, 2, 0, 71, kSqrt, 1, 3, 0}, "n14", 1},
        {"random not returned", mathReturn(), {4, kMath, 71, kRandom, 0, 3, 0}, "n14", 1},
        {"random inline", mathInline(), {4, kMath, 71, kRandom, 0, 3, 0, 81}, "n14", 1},
        {"sqrt of a wide local", mathReturn(), {4, kMath, 2, 0, 71, kSqrt, 1, 80}, "w22", 1},
        {"sqrt of 2.5", mathReturn(), {4, kMath, 1, kTwoAndAHalf, 71, kSqrt, 1, 80}, "n14", 1},
        {"sqrt of a string", mathReturn(), {4, kMath, 2, 0, 71, kSqrt, 1, 80}, "S14", 1},
        // Math.ceil(2.5) is 3 and Math.floor(NaN) NaN: neither is the constant cut to an integer.
        {"ceil of 2.5", mathInline(), {4, kMath, 1, kTwoAndAHalf, 71, kCeil, 1, 80}, "n14", 1},
        {"floor of NaN", mathInline(), {4, kMath, 1, kNan, 71, kFloor, 1, 80}, "n14", 1},
        // The engine's Math has no trunc; a name outside the list emits nothing.
        {"trunc", mathInline(), {4, kMath, 2, 0, 71, kTrunc, 1, 80}, "n14", 1},
        {"an unknown name", mathInline(), {4, kMath, 2, 0, 71, kAbc, 1, 80}, "n14", 1},
        {"abs of an object", mathInline(), {4, kMath, 2, 0, 71, kAbs, 1, 80}, "O14", 1},
        {"max of a spilled local", mathInline(), {4, kMath, 2, 0, 2, 1, 71, kMax, 2, 80}, "n14 n@0", 1},
        {"max of a constant", mathInline(), {4, kMath, 2, 0, 1, kFive, 71, kMax, 2, 80}, "n14", 1},
        {"max of a wide local", mathInline(), {4, kMath, 2, 0, 2, 1, 71, kMax, 2, 80}, "n14 w22", 1},
        {"max of three", mathInline(), {4, kMath, 2, 0, 2, 0, 2, 0, 71, kMax, 3, 80}, "n14", 1},
    };
    for (const Refusal& r : refused) expectRefused(r.what, r.run, r.code, r.slots, r.params);
}

// A callee translated by this back end, bound in a scope the test holds.
struct Callee {
    VxTest::Jit::MemoryHost host;
    Vx::Js::JsScope scope{nullptr};
    Vx::Js::JsFunction value{nullptr, &scope};
    Vx::Ref<JsCompiledFunction> compiled;

    // A callee of `params` number parameters that answers 7.
    explicit Callee(int32_t params, std::vector<int32_t> code = {1, 0, 80}, std::vector<Constant> constants = {7.0}) {
        compiled = function(std::move(code), std::move(constants), params, params);
        value.compiled = compiled;
        scope.declare(Vx::Lang::String::fromUtf8("g"), JsValue::fromFunction(&value));
        EXPECT_TRUE(JitVm::tryCompile(*compiled, JitMode::PPC32, nullptr));
        EXPECT_NE(compiled->nativeCode, 0);
    }
    Fold call() {
        return [this](E& e, const JsCompiledFunction& f, const SlotList& s) { return JitVmPpc32::tryEmitCall(e, f, &scope, s, 0); };
    }
};

TEST(FoldsPpc32, DirectCalls) {
    Callee none(0);
    Callee two(2);
    Callee three(3);
    const std::vector<Listed> cases = {
        {"g()", none.call(), {4, kG, 70, 0, 80}, "n14", 4, call(none.compiled->nativeCode)},
        {"g(1, x)", two.call(), {4, kG, 1, kOne, 2, 1, 70, 2, 80}, "n14 n15", 8,
         join({{"li r3, 1", "mr r4, r15"}, call(two.compiled->nativeCode)})},
        {"g(40000, -32768, x) with x spilled", three.call(), {4, kG, 1, k40000, 1, kMinus32768, 2, 1, 70, 3, 80}, "n14 n@8", 10,
         join({{"lis r3, 0x00000000", "ori r3, r3, 0x00009C40", "li r4, -32768", "lwz r5, 8(r28)"},
               call(three.compiled->nativeCode)})},
    };
    expectListed(cases);

    const std::vector<std::pair<const char*, std::vector<int32_t>>> refused = {
        {"2^31 as an argument", {4, kG, 1, kPast32, 2, 0, 70, 2, 80}},
        {"1.5 as an argument", {4, kG, 1, kOneAndAHalf, 2, 0, 70, 2, 80}},
        {"a string constant as an argument", {4, kG, 1, kAbc, 2, 0, 70, 2, 80}},
        {"an argument computed by an expression", {4, kG, 2, 0, 2, 0, 20, 70, 2, 80}},
        // Nothing of the call is emitted for a wide argument, not even the arguments before it.
        {"a wide argument", {4, kG, 2, 0, 2, 1, 70, 2, 80}},
        // A string or an object where the callee takes a number.
        {"a string argument", {4, kG, 2, 0, 2, 2, 70, 2, 80}},
        {"an object argument", {4, kG, 2, 0, 2, 3, 70, 2, 80}},
        {"fewer arguments than parameters", {4, kG, 2, 0, 70, 1, 80}},
        {"a count that is not the arguments'", {4, kG, 2, 0, 2, 0, 70, 3, 80}},
        {"no call", {4, kG, 2, 0, 2, 0}},
        {"a number as the name", {4, kFive, 2, 0, 2, 0, 70, 2, 80}},
        {"an unbound name", {4, kX, 2, 0, 2, 0, 70, 2, 80}},
    };
    for (const auto& [what, code] : refused) expectRefused(what, two.call(), code, "n14 w22 S15 O16");
    expectRefused("no scope",
                  [](E& e, const JsCompiledFunction& f, const SlotList& s) { return JitVmPpc32::tryEmitCall(e, f, nullptr, s, 0); },
                  {4, kG, 70, 0, 80}, "n14");

    // Seven arguments, even for a callee of seven parameters.
    Callee seven(0);
    seven.compiled->paramCount = 7;
    expectRefused("seven arguments", seven.call(), {4, kG, 1, kOne, 1, kOne, 1, kOne, 1, kOne, 1, kOne, 1, kOne, 1, kOne, 70, 7, 80},
                  "n14");
}

// What the callee's record says decides whether its code can be entered as a call's.
TEST(FoldsPpc32, DirectCallsAskTheCallee) {
    struct Case {
        const char* what;
        std::function<void(JsCompiledFunction&)> change;
    };
    const std::vector<Case> cases = {
        {"no native code", [](JsCompiledFunction& c) { c.nativeCode = 0; }},
        // The answer is in f1, or a new object in r3: nothing the caller's TOS can go on with.
        {"answers a double", [](JsCompiledFunction& c) { c.returnsDouble = true; }},
        {"answers an object", [](JsCompiledFunction& c) { c.returnsObject = true; }},
        // The callee takes its first parameter as an object or a string reference.
        {"takes an object", [](JsCompiledFunction& c) { c.paramIsObject = {true}; }},
        {"takes a string", [](JsCompiledFunction& c) { c.paramIsString = {true}; }},
        // Code at another address (another back end's) keeps other conventions.
        {"code of another back end", [](JsCompiledFunction& c) { c.nativeCode += 4; }},
    };
    for (const Case& c : cases) {
        Callee callee(1);
        c.change(*callee.compiled);
        expectRefused(c.what, callee.call(), {4, kG, 2, 0, 70, 1, 80}, "n14");
    }
    // The same callee taking an object is called with an object local.
    Callee objects(1);
    objects.compiled->paramIsObject = {true};
    Outcome o = fold(objects.call(), {4, kG, 2, 0, 70, 1, 80}, "o14");
    EXPECT_EQ(o.next, 6);
    EXPECT_EQ(o.lines, join({{"mr r3, r14"}, call(objects.compiled->nativeCode)}));
}

// Whole sequences against GNU as. The names' and the callee's addresses differ from run to run:
// their marked immediates are zeroed, the routines' ids kept.
TEST(FoldsPpc32, SequencesMatchTheAssembler) {
    Callee three(3);
    struct Sequence {
        const char* name;
        Fold run;
        std::vector<int32_t> code;
        std::string slots;
    };
    const std::vector<Sequence> sequences = {
        {"fold_strNe", strings(), {2, 0, 2, 1, 37, 41, 9}, "S14 S@8"},
        {"fold_concat", strings(), {2, 0, 2, 1, 20, 3, 2}, "S14 S15 S16"},
        {"fold_substring", strings(), {2, 0, 2, 1, 1, k40000, 71, kSubstring, 2, 3, 2}, "S14 n15 S@4"},
        {"fold_charCodeAt", strings(), {2, 0, 2, 1, 71, kCharCodeAt, 1}, "S@0 w22"},
        {"fold_object2", objects(), {50, 1, kOne, 51, kX, 2, 1, 51, kY, 3, 2}, "n14 n15 O16"},
        {"fold_object1Return", objects(), {50, 2, 1, 51, kX, 80}, "n14 n15"},
        {"fold_sqrtReturn", mathReturn(), {4, kMath, 2, 1, 71, kSqrt, 1, 80}, "n14 n15"},
        {"fold_abs", mathInline(), {4, kMath, 2, 0, 71, kAbs, 1}, "w22"},
        {"fold_max", mathInline(), {4, kMath, 2, 1, 2, 0, 71, kMax, 2}, "n14 n15"},
        {"fold_min", mathInline(), {4, kMath, 2, 1, 2, 0, 71, kMin, 2}, "n14 n15"},
        {"fold_call", three.call(), {4, kG, 1, kOne, 2, 1, 1, k40000, 70, 3, 80}, "n14 n15"},
    };
    const auto goldens = VxTest::JitPpc::goldenLines(VxTest::JitPpc::Goldens::Folds);
    ASSERT_EQ(goldens.size(), sequences.size()) << "the fold cases of make-goldens and this test differ";
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        Outcome o = fold(s.run, s.code, s.slots);
        EXPECT_NE(o.next, -1);
        const bool callee = std::string(s.name) == "fold_call";
        for (size_t m = 0; m + 1 < o.marks.size(); m += 2) {
            auto at = static_cast<size_t>(o.marks[m]);
            // The register of lis/ori (bits 21 to 25): r12 holds a routine's id, kept (but a
            // callee's address).
            int32_t reg = (o.bytes[at - 2] << 3 | o.bytes[at - 1] >> 5) & 31;
            if (reg != 12 || callee) o.bytes[at] = o.bytes[at + 1] = 0;
        }
        std::string hex;
        char pair[3];
        for (uint8_t b : o.bytes) {
            std::snprintf(pair, sizeof pair, "%02x", b);
            hex += pair;
        }
        ASSERT_TRUE(goldens.count(s.name)) << "no golden line";
        EXPECT_EQ(hex, goldens.at(s.name));
    }
}

// Through the whole translation: the result kinds recorded, the refusals of the pass's
// hand-overs, and the scope handed on to the direct calls.
TEST(FoldsPpc32, Translations) {
    VxTest::Jit::MemoryHost host;
    auto sqrt = over({4, kMath, 2, 0, 71, kSqrt, 1, 80}, 1, 1);
    ASSERT_TRUE(JitVm::tryCompile(*sqrt, JitMode::PPC32, nullptr));
    EXPECT_TRUE(sqrt->returnsDouble);
    EXPECT_FALSE(sqrt->long64);
    EXPECT_FALSE(sqrt->returnsObject);

    auto object = over({50, 2, 0, 51, kX, 90, 1, 80}, 1, 1);
    ASSERT_TRUE(JitVm::tryCompile(*object, JitMode::PPC32, nullptr));
    EXPECT_TRUE(object->returnsObject);
    EXPECT_FALSE(object->long64);

    struct Case {
        const char* what;
        std::vector<int32_t> code;
        int32_t params;
        int32_t locals;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"a string test before a jump", {1, kAbc, 3, 1, 2, 1, 1, kAbc, 36, 41, 11, 81}, 1, 2, true},
        {"a string test returned", {1, kAbc, 3, 1, 2, 1, 1, kAbc, 36, 80}, 1, 2, false},
        {"charCodeAt returned", {1, kAbc, 3, 1, 2, 1, 2, 0, 90, 1, 71, kCharCodeAt, 1, 80}, 1, 2, true},
        {"an object of two stored and read", {50, 1, kOne, 51, kX, 1, kFive, 51, kY, 3, 1, 160, 1, kY, 80}, 1, 2, true},
        {"an object of three", {50, 1, kOne, 51, kX, 1, kOne, 51, kY, 1, kOne, 51, kX, 3, 1, 81}, 1, 2, false},
        {"Math.abs of a parameter", {4, kMath, 2, 0, 71, kAbs, 1, 80}, 1, 1, true},
        {"Math.sqrt of four parameters", {4, kMath, 2, 0, 71, kSqrt, 1, 80}, 4, 4, false},
        {"Math.trunc", {4, kMath, 2, 0, 71, kTrunc, 1, 80}, 1, 1, false},
        {"Math.PI", {4, kMath, 60, kX, 80}, 1, 1, false},
        {"a direct call without a scope", {4, kG, 70, 0, 80}, 1, 1, false},
        // A parameter's reference is the caller's: a slot that owned it would release it.
        {"a string stored into a parameter", {1, kAbc, 3, 0, 81}, 1, 1, false},
        {"an object stored into a parameter", {50, 1, kOne, 51, kX, 3, 0, 81}, 1, 1, false},
    };
    size_t kept = host.live.size();
    for (const Case& c : cases) {
        auto f = over(c.code, c.params, c.locals);
        bool ok = JitVm::tryCompile(*f, JitMode::PPC32, nullptr);
        EXPECT_EQ(ok, c.ok) << c.what;
        kept += ok ? 1 : 0;
        EXPECT_EQ(host.live.size(), kept) << c.what;
    }

    Callee callee(1);
    auto caller = over({4, kG, 2, 0, 70, 1, 80}, 1, 1);
    ASSERT_TRUE(JitVm::tryCompile(*caller, JitMode::PPC32, &callee.scope));
    EXPECT_TRUE(caller->long64);
}

}  // namespace ppcfoldlistings
