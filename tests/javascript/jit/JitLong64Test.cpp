// The 64-bit value mode: what the classification makes of each local, the admission scan, the
// register homes of the worked examples, the shapes the translation refuses because the code
// would answer otherwise than the bytecode machine, the reference stores, the record in
// "jit-dump.txt" with the kept code, and the statistics line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"
#include "tests/javascript/jit/JitFunction.h"
#include "tests/javascript/jit/Long64Scope.h"
#include "tests/javascript/jit/MemoryHost.h"

namespace {

using Vx::Js::JsCompiledFunction;
using Vx::Js::JsOp;
using Vx::Js::JsValue;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitVm;
using Vx::Js::Jit::SlotInfo;
using Vx::Js::Jit::SlotList;

// Checks the 64-bit value mode from single passes up to a whole translation. Some tests call one
// pass directly: the classification, the register allocation, the admission scan, the form
// emitters or the reference stores. Others go through tryCompile and compare what it leaves in the
// function, in the kept code, in "jit-dump.txt" and in the statistics. Results such as
// lastCodeBase, nextFunctionNumber and compiledFunctions are static members of JitVm and outlive a
// single translation, so the tests set them, save them first or read them before translating
// again.
constexpr int32_t op(JsOp o) { return static_cast<int32_t>(o); }
// Each op is followed by its operands in the same array. PC takes a constant index and SL a local,
// so {PC, 0, SL, 1} stores constant 0 into local 1.
const int32_t PC = op(JsOp::PUSH_CONST), LL = op(JsOp::LOAD_LOCAL), SL = op(JsOp::STORE_LOCAL), RET = op(JsOp::RETURN),
              RU = op(JsOp::RETURN_UNDEFINED);

// The arguments are the code, the constants, the parameter count and the local count. The locals
// include the parameters, which come first: with 1 and 3, local 0 is the parameter and locals 1
// and 2 are the function's own. A constant with a leading quote is a string.
constexpr auto fn = VxTest::Jit::function;

// Runs the three classification passes over one slot list, strings first, then doubles, then the
// pass that gives the verdict. The later passes get the slots as the earlier ones marked them, so
// the order is part of what is tested. The slots are returned after a refusal too, which lets the
// table compare what was marked by then.
SlotList classify(const JsCompiledFunction& f, bool* accepted = nullptr) {
    SlotList slots(static_cast<size_t>(f.localCount));
    JitVm::long64ClassifyStringSlots(f, slots);
    JitVm::long64ClassifyDoubleSlots(f, slots);
    bool ok = JitVm::long64ClassifySlots(f, slots);
    if (accepted) *accepted = ok;
    return slots;
}

// Writes each slot as W for wide or n for narrow, then a letter for each flag that is set, then a
// space. A string the function owns reads "nso ", a double "Wd " and an owned array or object "nL
// ". The trailing space belongs to the expected texts.
std::string kinds(const SlotList& slots) {
    std::string text;
    for (const SlotInfo& s : slots) {
        text += s.isWide ? "W" : "n";
        if (s.isDouble) text += "d";
        if (s.isString) text += "s";
        if (s.isLocalString) text += "o";
        if (s.isObject) text += "b";
        if (s.isLocalObject) text += "L";
        text += " ";
    }
    return text;
}

std::vector<std::string> listing(const Vx::Js::Jit::JitEmitter& e) { return e.asmTexts; }

// Binary mode keeps the bytes as they were written. A file that cannot be opened gives an empty
// string, so the comparison fails with readable text instead of stopping the test.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The expected text covers every local of the function, so a row also fails when a pass marks a
// local that it should have left alone.
TEST(Long64Slots, ClassificationTable) {
    const int32_t ADD = op(JsOp::ADD), LAA = op(JsOp::LOCAL_ADD_ASSIGN), NA = op(JsOp::NEW_ARRAY), NO = op(JsOp::NEW_OBJECT),
                  IP = op(JsOp::INIT_PROP), LN = op(JsOp::LOAD_NAME), CM = op(JsOp::CALL_METHOD), AND = op(JsOp::BIT_AND);
    struct Case {
        const char* what;
        Vx::Ref<JsCompiledFunction> f;
        bool accepted;
        const char* kinds;
    };
    std::vector<int32_t> sixProps = {NO};
    // One property takes four values, PC 1 IP 0, so six of them after NO make 25 values.
    for (int32_t i = 0; i < 6; i++) sixProps.insert(sixProps.end(), {PC, 1, IP, 0});
    // Dropping the last four values leaves five properties. The copy has to be made before the
    // store and the return are added to sixProps, or the cut would take those away instead of a
    // property.
    std::vector<int32_t> fiveProps(sixProps.begin(), sixProps.end() - 4);
    fiveProps.insert(fiveProps.end(), {SL, 0, RU});
    sixProps.insert(sixProps.end(), {SL, 0, RU});
    // In the first row local 0 gets a string constant, and local 1 gets local 0 plus a constant,
    // so both become owned strings. In the second row one side of the addition is local 2, a
    // number, and local 1 stays a plain "n". In the AND row the same store that gave "nso" in the
    // first row leaves "n", because a bitwise op comes before it.
    const Case cases[] = {
        {"string constant, then a concatenation with a constant",
         fn({PC, 0, SL, 0, LL, 0, PC, 0, ADD, SL, 1, RU}, {"'a"}, 0, 2), true, "nso nso "},
        {"a concatenation with a number local is no string",
         fn({PC, 0, SL, 0, LL, 0, LL, 2, ADD, SL, 1, RU}, {"'a"}, 0, 3), true, "nso n n "},
        {"1.5 makes a double; 3 and 3.0 do not; infinity does",
         fn({PC, 0, SL, 0, PC, 1, SL, 1, PC, 2, SL, 2, RU}, {"1.5", "3", "inf"}, 0, 3), true, "Wd n Wd "},
        {"a string after a bitwise op is not seen", fn({AND, PC, 0, SL, 0, RU}, {"'a"}, 0, 1), true, "n "},
        {"Date.now() into t makes it wide", fn({LN, 0, CM, 1, 0, SL, 0, RU}, {"'Date", "'now"}, 0, 1), true, "W "},
        {"an empty array literal", fn({NA, 0, SL, 0, RU}, {}, 0, 1), true, "nL "},
        {"an array literal with an element", fn({PC, 0, NA, 1, SL, 0, RU}, {"1"}, 0, 1), false, "n "},
        {"five literal properties", fn(fiveProps, {"'p", "1"}, 0, 1), true, "nL "},
        {"six literal properties", fn(sixProps, {"'p", "1"}, 0, 1), false, "n "},
        {"% is refused", fn({LL, 0, LL, 0, op(JsOp::MOD), RET}, {}, 1, 1), false, "n "},
        // A string local that += makes wide would take the address-register code of the
        // reference stores and the exits with a data-register number (suba.l a7, a7 at entry).
        {"a string built with +=", fn({PC, 0, SL, 0, PC, 1, SL, 1, LL, 1, LAA, 0, RU}, {"'", "'x"}, 0, 2), false, "Wso nso "},
        {"+= on a number local makes it wide", fn({PC, 1, LAA, 0, RU}, {"'", "1"}, 1, 1), true, "W "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool accepted = false;
        // The slots come from the same call as the verdict, so both checks below speak of one run
        // of the passes.
        SlotList slots = classify(*c.f, &accepted);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(kinds(slots), c.kinds);
    }
    auto nan = fn({}, {"'not a number", "3000000000"}, 0, 0);
    nan->code = {PC, 0, PC, 1};
    // Pushing the string is a value source two code values long, the op and its operand. The push
    // of 3000000000 at index 2 gives -1: it is a whole number, but above 2147483647, the largest
    // value of 32 signed bits.
    EXPECT_EQ(JitVm::long64ValueSourceLen(*nan, 0, {}), 2);
    EXPECT_EQ(JitVm::long64ValueSourceLen(*nan, 2, {}), -1);
}

TEST(Long64Slots, AllocationExamples) {
    struct Example {
        std::string kinds;
        std::vector<std::string> homes;
        int32_t spill;
    };
    // Narrow locals take a2 to a5 in order, wide ones the pairs d4:d5 and d6:d7, and what is left
    // over goes to the spill area, 4 bytes for a narrow local and 8 for a wide one. In the first
    // example the third W gets s0, the fifth and sixth n get s8 and s12, and the area ends at 16.
    // In the second the fifth n gets s0, so the third W starts at 4 and ends at 12: a wide spill
    // is not aligned to 8.
    const Example examples[] = {
        {"nWnWWnnnn", {"a2", "d4:d5", "a3", "d6:d7", "s0", "a4", "a5", "s8", "s12"}, 16},
        {"nnnnnWWW", {"a2", "a3", "a4", "a5", "s0", "d4:d5", "d6:d7", "s4"}, 12},
        {"", {}, 0},
    };
    for (const Example& x : examples) {
        SCOPED_TRACE(x.kinds);
        SlotList slots(x.kinds.size());
        // Only isWide is set by hand; the allocation fills in the registers, the spill mark and
        // the offset.
        for (size_t i = 0; i < x.kinds.size(); i++) slots[i].isWide = x.kinds[i] == 'W';
        ASSERT_TRUE(JitVm::long64AllocateRegs(slots));
        std::vector<std::string> homes;
        for (const SlotInfo& s : slots) {
            // The spill test comes first because a wide local can be spilled as well, and its
            // register numbers then say nothing about where it lives.
            if (s.isSpilled) homes.push_back("s" + std::to_string(s.spillOffset));
            else if (s.isWide) homes.push_back("d" + std::to_string(s.regHigh) + ":d" + std::to_string(s.reg));
            else homes.push_back("a" + std::to_string(s.reg));
        }
        EXPECT_EQ(homes, x.homes);
        EXPECT_EQ(JitVm::long64SpillAreaBytes(slots), x.spill);
    }
}

TEST(Long64Slots, AdmissionScan) {
    const int32_t ALL = op(JsOp::ADD_LOCAL_LOCAL), CALL = op(JsOp::CALL), CM = op(JsOp::CALL_METHOD);
    struct Case {
        const char* what;
        Vx::Ref<JsCompiledFunction> f;
        bool ok;
    };
    // The scan sees the bytecode alone, before any slot exists. A pushed 4294967296 is 2 to the
    // 32nd, too large for a 32-bit constant, and is refused, while 1.5 and a string pass and are
    // left to later passes. A function of 3 locals has locals 0 to 2, so local 2 passes and 3 and
    // 15 do not. In {RU, LL} the last op has no operand, and the scan must refuse it without
    // reading past the end.
    const Case cases[] = {
        {"no return", fn({LL, 0, SL, 1}, {}, 1, 2), false},
        {"4294967296 pushed", fn({PC, 0, RET}, {"4294967296"}, 0, 0), false},
        {"1.5 and a string pushed", fn({PC, 0, PC, 1, RET}, {"1.5", "'s"}, 0, 0), true},
        {"op 140 with 3000000000", fn({op(JsOp::ADD_LOCAL_CONST), 0, 0, RET}, {"3000000000"}, 1, 1), false},
        {"op 140 with NaN", fn({op(JsOp::ADD_LOCAL_CONST), 0, 0, RET}, {"nan"}, 1, 1), true},
        {"a call with four arguments", fn({CALL, 4, RET}, {}, 0, 0), false},
        {"a method call with eight", fn({CM, 0, 8, RET}, {"'m"}, 0, 0), true},
        {"a method call with nine", fn({CM, 0, 9, RET}, {"'m"}, 0, 0), false},
        {"local 2 of 3", fn({ALL, 0, 2, RET}, {}, 0, 3), true},
        // Slots past the function's own locals are refused before the op loop reads them.
        {"local 15 of 3", fn({ALL, 0, 15, RET}, {}, 0, 3), false},
        {"a store into local 3 of 3", fn({PC, 0, SL, 3, RU}, {"1"}, 0, 3), false},
        // A fused compare or remainder holds its constant as a 32-bit immediate, exactly or not at all.
        {"a compare with 2.5", fn({op(JsOp::JUMP_IF_NOT_LT_CONST), 0, 0, 4, RU}, {"2.5"}, 1, 1), false},
        {"a compare with NaN", fn({op(JsOp::JUMP_IF_NOT_GE_CONST), 0, 0, 4, RU}, {"nan"}, 1, 1), false},
        {"a compare with -3", fn({op(JsOp::JUMP_IF_NOT_LT_CONST), 0, 0, 4, RU}, {"-3"}, 1, 1), true},
        {"a remainder by 2.5", fn({op(JsOp::JUMP_IF_MOD_ZERO_CONST), 0, 0, 4, RU}, {"2.5"}, 1, 1), false},
        {"a remainder by NaN", fn({op(JsOp::JUMP_IF_MOD_NONZERO_CONST), 0, 0, 4, RU}, {"nan"}, 1, 1), false},
        {"a compare of local 5 of 1", fn({op(JsOp::JUMP_IF_NOT_LT_LOCAL), 0, 5, 4, RU}, {}, 1, 1), false},
        {"code ending inside an operand", fn({RU, LL}, {}, 0, 1), false},
    };
    for (const Case& c : cases) EXPECT_EQ(JitVm::long64Preflight(*c.f), c.ok) << c.what;
}

// Each number, Math and string form declines a run it cannot give the machine's answer for, and emits
// nothing then.
TEST(Long64Forms, DeclinesEmitNothing) {
    using Form = int32_t (*)(Vx::Js::Jit::JitEmitter&, const SlotList&, const JsCompiledFunction&, int32_t);
    // Gives the arithmetic emitter its routines, so that it has the same call shape as the number
    // forms in the table. The last one turns an integer operand into a double.
    auto doubles = [](Vx::Js::Jit::JitEmitter& e, const SlotList& s, const JsCompiledFunction& f, int32_t pc) {
        using Vx::Js::Jit::JitNative;
        return JitVm::tryEmitLong64DoubleArith(e, s, f, pc, JitNative::jitDoubleAddAddr(), JitNative::jitDoubleSubAddr(),
                                               JitNative::jitDoubleMulAddr(), JitNative::jitDoubleDivAddr(),
                                               JitNative::jitIntToDoubleAddr());
    };
    // The same emitter with 0 for the product routine. A double times an integer must then
    // decline, although the routine for the conversion is there.
    auto noMul = [](Vx::Js::Jit::JitEmitter& e, const SlotList& s, const JsCompiledFunction& f, int32_t pc) {
        using Vx::Js::Jit::JitNative;
        return JitVm::tryEmitLong64DoubleArith(e, s, f, pc, JitNative::jitDoubleAddAddr(), JitNative::jitDoubleSubAddr(), 0,
                                               JitNative::jitDoubleDivAddr(), JitNative::jitIntToDoubleAddr());
    };
    const Form addTos = JitVm::tryEmitLong64NumAddSubTos, bin = JitVm::tryEmitLong64BitwiseBin,
               bitNot = JitVm::tryEmitLong64BitwiseNot, eq = JitVm::tryEmitLong64NumEq;
    const int32_t ADD = op(JsOp::ADD), AND = op(JsOp::BIT_AND);
    SlotInfo narrow, other, wide, text, dbl, spilled;
    narrow.reg = 2;
    other.reg = 3;
    wide.isWide = true;
    wide.reg = 5;
    wide.regHigh = 4;
    text.isString = true;
    text.reg = 4;
    dbl.isDouble = dbl.isWide = true;
    dbl.reg = 7;
    dbl.regHigh = 6;
    spilled.isSpilled = true;
    spilled.spillOffset = 0;
    SlotInfo owned;
    owned.isString = owned.isLocalString = true;
    owned.reg = 5;
    // The position in this list is the local's number in the table: 0 and 1 narrow in a2 and a3, 2
    // wide in d4:d5, 3 a string in a4 that is not owned, 4 a double in d6:d7, 5 spilled at offset
    // 0, and 6 an owned string in a5.
    const SlotList locals = {narrow, other, wide, text, dbl, spilled, owned};
    // The braces evaluate all four string forms, in order, before the loop looks at any result.
    // They share one emitter, so a form that declines must leave it untouched for the next. An
    // unclaimed run gives -1 only after all four have declined. The 0 passed to the search form
    // means that there is no routine for lastIndexOf.
    auto strings = [](Vx::Js::Jit::JitEmitter& e, const SlotList& s, const JsCompiledFunction& f, int32_t pc) {
        using Vx::Js::Jit::JitNative;
        for (int32_t next : {JitVm::tryEmitLong64StringConcat(e, s, f, pc, JitNative::jitStrConcatAddr(), JitNative::jitArcDecAddr()),
                             JitVm::tryEmitLong64StringEq(e, s, f, pc, JitNative::jitStrEqAddr()),
                             JitVm::tryEmitLong64StringSubstring(e, s, f, pc, JitNative::jitStrSubstringAddr(), JitNative::jitArcDecAddr()),
                             JitVm::tryEmitLong64StringIndexOf(e, s, f, pc, JitNative::jitStrIndexOfAddr(), 0)}) {
            if (next >= 0) return next;
        }
        return -1;
    };
    struct Case {
        const char* what;
        Form form;
        std::vector<int32_t> code;
        int32_t next;
    };
    auto math = [](Vx::Js::Jit::JitEmitter& e, const SlotList& s, const JsCompiledFunction& f, int32_t pc) {
        using Vx::Js::Jit::JitNative;
        return JitVm::tryEmitLong64MathCall(e, f, pc, s, JitNative::jitDoubleSqrtAddr(), JitNative::jitDoublePowAddr(),
                                            JitNative::jitIntToDoubleAddr());
    };
    // The constant form takes no slots, so this adapter drops them to fit the common call shape.
    auto mathConst = [](Vx::Js::Jit::JitEmitter& e, const SlotList&, const JsCompiledFunction& f, int32_t pc) {
        return JitVm::tryEmitLong64MathConst(e, f, pc);
    };
    const int32_t N = op(JsOp::LOAD_NAME), CM = op(JsOp::CALL_METHOD), GP = op(JsOp::GET_PROP);
    // The table uses these positions as plain numbers: 5 is 'Math, 6 'floor, 7 'sqrt, 8 'max, 12
    // 'PI and 13 the number 2.5. New constants belong at the end, or the operands of the rows
    // would name other entries.
    const std::vector<std::string> constants = {"1.5",   "nan",   "'s",     "5",    "-1",  "'Math", "'floor", "'sqrt",
                                                "'max",  "'hypot", "'trunc", "'LN2", "'PI", "2.5",   "'Date",
                                                "'substring", "'indexOf", "'lastIndexOf", "'search"};
    const int32_t SUBSTR = 15, INDEX = 16, LAST = 17, SEARCH = 18;
    // The last column is the index right after the run, or -1 for a decline. For {LL, 3, LL, 6,
    // ADD, SL, 6} it is 7, because the concatenation takes the store along with it: the result is
    // a new string that needs an owner. The same sum before RET, or stored into local 3, which is
    // not owned, declines. A line marker adds two values, so s.indexOf(t) ends at 9 instead of 7.
    const Case cases[] = {
        {"top plus 5", addTos, {PC, 3, ADD}, 3},
        {"top plus 1.5", addTos, {PC, 0, ADD}, -1},
        {"top plus NaN", addTos, {PC, 1, ADD}, -1},
        {"top plus a string", addTos, {PC, 2, ADD}, -1},
        {"top plus a wide local", addTos, {LL, 2, ADD}, -1},
        {"a load that ends the code", addTos, {LL, 0}, -1},
        {"a spilled local and a narrow one", bin, {LL, 5, LL, 0, AND}, 5},
        {"a wide local and a narrow one", bin, {LL, 2, LL, 0, AND}, -1},
        {"~ of a wide local", bitNot, {LL, 2, op(JsOp::BIT_NOT)}, -1},
        {"a narrow local and a string local", bin, {LL, 0, LL, 3, AND}, -1},
        {"a fraction in a bitwise op", bin, {LL, 0, PC, 0, AND}, -1},
        {">>> is not a form", bin, {LL, 0, LL, 1, op(JsOp::USHR)}, -1},
        {"~ of a double local", bitNot, {LL, 4, op(JsOp::BIT_NOT)}, -1},
        {"~ of -1", bitNot, {PC, 4, op(JsOp::BIT_NOT)}, 3},
        {"a === 5", eq, {LL, 0, PC, 3, op(JsOp::STRICT_EQ)}, -1},
        {"a spilled local compared", eq, {LL, 0, LL, 5, op(JsOp::LT)}, -1},
        {"a wide local compared", eq, {LL, 2, LL, 0, op(JsOp::GT)}, -1},
        {"== is not a form", eq, {LL, 0, LL, 1, op(JsOp::EQ)}, -1},
        {"two integers", doubles, {LL, 0, LL, 1, ADD}, -1},
        {"a remainder of doubles", doubles, {LL, 4, LL, 0, op(JsOp::MOD)}, -1},
        {"a double and a string", doubles, {LL, 4, PC, 2, ADD}, -1},
        {"a double times a wide integer", doubles, {LL, 4, LL, 2, op(JsOp::MUL)}, -1},
        {"a double plus an integer", doubles, {LL, 4, LL, 0, ADD}, 5},
        {"no product routine", noMul, {LL, 4, LL, 0, op(JsOp::MUL)}, -1},
        {"Math.floor of a local", math, {N, 5, LL, 0, CM, 6, 1}, 7},
        {"Math.floor(2.5)", math, {N, 5, PC, 13, CM, 6, 1}, -1},
        {"Math.sqrt of a double local", math, {N, 5, LL, 4, CM, 7, 1}, -1},
        {"Math.sqrt of a wide local", math, {N, 5, LL, 2, CM, 7, 1}, -1},
        {"Math.max of two register locals", math, {N, 5, LL, 0, LL, 1, CM, 8, 2}, 9},
        {"Math.max with a spilled local", math, {N, 5, LL, 0, LL, 5, CM, 8, 2}, -1},
        {"Math.max with a wide local", math, {N, 5, LL, 2, LL, 0, CM, 8, 2}, -1},
        {"Math.max(a, 3)", math, {N, 5, LL, 0, PC, 3, CM, 8, 2}, -1},
        {"Math.hypot", math, {N, 5, LL, 0, LL, 1, CM, 9, 2}, -1},
        {"Math.trunc, which the engine lacks", math, {N, 5, LL, 0, CM, 10, 1}, -1},
        {"a name other than Math", math, {N, 14, LL, 0, CM, 6, 1}, -1},
        {"r = s + t into an owned string", strings, {LL, 3, LL, 6, ADD, SL, 6}, 7},
        {"r = s + t into a string that is not owned", strings, {LL, 6, LL, 3, ADD, SL, 3}, -1},
        {"s + t not stored", strings, {LL, 3, LL, 6, ADD, RET}, -1},
        {"s !== 's'", strings, {LL, 3, PC, 2, op(JsOp::STRICT_NE)}, 5},
        {"s === a number local", strings, {LL, 3, LL, 0, op(JsOp::STRICT_EQ)}, -1},
        {"s.substring(5, n) into an owned string", strings, {LL, 3, PC, 3, LL, 0, CM, SUBSTR, 2, SL, 6}, 11},
        {"s.substring(5, d) with a double d", strings, {LL, 3, PC, 3, LL, 4, CM, SUBSTR, 2, SL, 6}, -1},
        {"s.substring(5)", strings, {LL, 3, PC, 3, CM, SUBSTR, 1, SL, 6}, -1},
        {"s.indexOf(t)", strings, {LL, 3, LL, 6, CM, INDEX, 1}, 7},
        // The compiler marks the call's line right before it.
        {"s.indexOf(t) with the call's line", strings, {LL, 3, LL, 6, op(JsOp::LINE), 4, CM, INDEX, 1}, 9},
        {"s.substring(5, n) with the call's line", strings, {LL, 3, PC, 3, LL, 0, op(JsOp::LINE), 4, CM, SUBSTR, 2, SL, 6}, 13},
        {"s.lastIndexOf(t) with no routine", strings, {LL, 3, LL, 6, CM, LAST, 1}, -1},
        {"s.indexOf(t, 3)", strings, {LL, 3, LL, 6, PC, 3, CM, INDEX, 2}, -1},
        {"s.search(t)", strings, {LL, 3, LL, 6, CM, SEARCH, 1}, -1},
        {"Math.PI", mathConst, {N, 5, GP, 12}, 4},
        {"Math.LN2", mathConst, {N, 5, GP, 11}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The local count is that of the hand-made slots, so each local number in the table lies
        // within the function.
        auto f = fn(c.code, constants, 0, static_cast<int32_t>(locals.size()));
        auto e = Vx::Js::Jit::JitEmitter::create(512);
        EXPECT_EQ(c.form(*e, locals, *f, 0), c.next);
        if (c.next < 0) {
            // A declined run may be tried by another form at the same position, so it must leave
            // neither code bytes nor listing lines.
            EXPECT_EQ(e->position, 0);
            EXPECT_TRUE(e->asmTexts.empty());
        }
        e->free();
    }
}

// What the translation refuses (the function stays interpreted) and what it gives the machine
// to call it with, on a host that keeps the code.
TEST(Long64Translation, RefusedShapesAndResultKinds) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Jit::MemoryHost host;
    const int32_t JF = op(JsOp::JUMP_IF_FALSE), LAA = op(JsOp::LOCAL_ADD_ASSIGN), DUP = op(JsOp::DUP),
                  DLC = op(JsOp::DIV_LOCAL_CONST), MLL = op(JsOp::MOD_LOCAL_LOCAL);
    struct Case {
        const char* what;
        Vx::Ref<JsCompiledFunction> f;
        bool ok;
    };
    // Index 7 in the row with a double and an integer is the second PC, so its two returns give
    // values of different kinds, and a function has one result kind. Two stacked values are
    // refused when the second is a new load, but accepted when DUP made it from the first. Among
    // the constant divisors 3 is taken, while 0 and -1 are refused.
    const Case cases[] = {
        {"s = s + t on a string local", fn({PC, 0, SL, 0, PC, 1, SL, 1, LL, 1, LAA, 0, RU}, {"'", "'x"}, 0, 2), false},
        {"a string local returned", fn({PC, 0, SL, 0, LL, 0, RET}, {"'a"}, 0, 1), false},
        {"a string constant returned", fn({PC, 0, RET}, {"'a"}, 0, 0), false},
        {"true returned", fn({op(JsOp::PUSH_TRUE), RET}, {}, 0, 0), false},
        {"a double stored into an integer local", fn({PC, 0, SL, 0, PC, 1, SL, 0, RU}, {"1", "0.5"}, 0, 1), false},
        {"an integer stored into a double local", fn({PC, 0, SL, 0, PC, 1, SL, 0, RU}, {"0.5", "1"}, 0, 1), false},
        {"a double tested for truth", fn({PC, 0, JF, 4, RU}, {"0.5"}, 0, 0), false},
        {"a string tested for truth", fn({PC, 0, JF, 4, RU}, {"'"}, 0, 0), false},
        {"a double added into a wide local", fn({PC, 0, SL, 0, PC, 1, LAA, 0, RU}, {"1", "0.5"}, 0, 1), false},
        {"a second value pushed over the first", fn({LL, 0, LL, 1, SL, 0, SL, 1, RU}, {}, 2, 2), false},
        {"a local read before it is given a value", fn({LL, 1, RET}, {}, 1, 2), false},
        {"a division by a local", fn({MLL, 0, 1, RET}, {}, 2, 2), false},
        {"a division by -1", fn({DLC, 0, 0, RET}, {"-1"}, 1, 1), false},
        {"a division by 0", fn({DLC, 0, 0, RET}, {"0"}, 1, 1), false},
        {"a division by 3", fn({DLC, 0, 0, RET}, {"3"}, 1, 1), true},
        {"a string parameter", fn({PC, 0, SL, 0, RU}, {"'a"}, 1, 1), false},
        {"a double and an integer returned", fn({LL, 0, JF, 7, PC, 0, RET, PC, 1, RET}, {"0.5", "1"}, 1, 1), false},
        {"a duplicated value stored twice", fn({PC, 0, DUP, SL, 0, SL, 1, LL, 1, RET}, {"7"}, 0, 2), true},
        {"running off the end", fn({LL, 0, SL, 0}, {}, 1, 1), false},
    };
    for (const Case& c : cases) EXPECT_EQ(JitVm::tryCompile(*c.f, JitMode::LONG64, nullptr), c.ok) << c.what;

    // A double computed on the way does not make the result a double; a double returned does.
    auto computes = fn({PC, 0, SL, 1, PC, 1, RET}, {"0.5", "1"}, 1, 2);
    // The checks below read what a translation leaves behind, so they make sense only after it
    // succeeded.
    ASSERT_TRUE(JitVm::tryCompile(*computes, JitMode::LONG64, nullptr));
    // This flag belongs to JitVm and not to the function, so it is read right after the
    // translation it describes.
    EXPECT_TRUE(JitVm::long64UsesDouble);
    // The 0.5 goes into local 1 and stays there, while the integer 1 is returned. The machine must
    // therefore read the result as an integer.
    EXPECT_FALSE(computes->returnsDouble);
    EXPECT_TRUE(computes->long64);
    EXPECT_NE(computes->nativeCode, 0);
    auto returns = fn({PC, 0, SL, 1, LL, 1, RET}, {"0.5"}, 1, 2);
    ASSERT_TRUE(JitVm::tryCompile(*returns, JitMode::LONG64, nullptr));
    // Here local 1 itself is returned, so the 64 bits of the result are those of a double and the
    // machine must be told.
    EXPECT_TRUE(returns->returnsDouble);
    EXPECT_EQ(returns->paramIsObject, std::vector<bool>{false});
    // Code that answers a double is entered with at most three arguments.
    auto four = fn({PC, 0, SL, 4, LL, 4, RET}, {"0.5"}, 4, 5);
    EXPECT_FALSE(JitVm::tryCompile(*four, JitMode::LONG64, nullptr));
    EXPECT_EQ(four->nativeCode, 0);
    // The refused function must not keep a result kind for code that it does not have.
    EXPECT_FALSE(four->returnsDouble);
}

// s = s on the string's only owner: the new reference is taken before the old one goes.
TEST(Long64Translation, StringStoresRetainBeforeTheyRelease) {
    using Vx::Js::Jit::JitEmitter;
    using Vx::Js::Jit::JitNative;
    // An owned string whose home is a3. The copy made from it below differs only in its home,
    // offset 4 of the spill area, which the listing shows as 4(a6).
    SlotInfo s;
    s.isString = s.isLocalString = true;
    s.reg = 3;
    SlotInfo spilled = s;
    spilled.reg = -1;
    spilled.isSpilled = true;
    spilled.spillOffset = 4;
    const std::string retain = "movea.l #0x" + JitEmitter::hex32(static_cast<int32_t>(JitNative::jitArcIncAddr())) + ", a0";
    const std::string release = "movea.l #0x" + JitEmitter::hex32(static_cast<int32_t>(JitNative::jitArcDecAddr())) + ", a0";
    {
        auto e = JitEmitter::create(256);
        JitVm::long64StoreLocalStringSlot(*e, s, JitNative::jitArcDecAddr(), JitNative::jitArcIncAddr());
        // The new reference arrives in d1 and moves to d2 before the first call, because a call
        // may change d0, d1, a0 and a1. The prologue saves d2, so the value is still there after
        // both calls. Each call's argument is dropped with lea 4(sp), sp, and the slot changes
        // last, since the release still has to read the old reference from a3.
        EXPECT_EQ(listing(*e), (std::vector<std::string>{"move.l d1, d2", "move.l d2, -(sp)", retain, "jsr (a0)", "lea 4(sp), sp",
                                                         "move.l a3, -(sp)", release, "jsr (a0)", "lea 4(sp), sp", "movea.l d2, a3"}));
    }
    {
        auto e = JitEmitter::create(256);
        JitVm::long64StoreLocalStringSlot(*e, spilled, JitNative::jitArcDecAddr(), JitNative::jitArcIncAddr());
        // The steps and their order are the same; only the read of the old reference and the final
        // write go to 4(a6) instead of a3.
        EXPECT_EQ(listing(*e), (std::vector<std::string>{"move.l d1, d2", "move.l d2, -(sp)", retain, "jsr (a0)", "lea 4(sp), sp",
                                                         "move.l 4(a6), -(sp)", release, "jsr (a0)", "lea 4(sp), sp",
                                                         "move.l d2, 4(a6)"}));
    }
    {
        auto e = JitEmitter::create(256);
        JitVm::long64StoreLocalStringSlotOwning(*e, s, JitNative::jitArcDecAddr());
        // This variant has no retain: the value already carries a reference of its own, for
        // example as the result of a concatenation, and that reference moves into the slot. A
        // retain here would leave one count too many, and the string would never be freed.
        EXPECT_EQ(listing(*e),
                  (std::vector<std::string>{"move.l d1, d2", "move.l a3, -(sp)", release, "jsr (a0)", "lea 4(sp), sp", "movea.l d2, a3"}));
    }
}

// Many owned locals and many returns need more than the buffer's 16 bytes per code integer: the
// translation is refused, nothing is written past the buffer.
TEST(Long64Translation, CodeBeyondTheBufferIsRefused) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Jit::MemoryHost host;
    std::vector<int32_t> code;
    // Eight stores of four values and 40 returns make 72 code values, so the buffer has 72 * 16 =
    // 1152 bytes, less than 29 for each return. One release as listed in the previous test already
    // takes 14 bytes, and eight locals own a string.
    for (int32_t s = 0; s < 8; s++) code.insert(code.end(), {PC, 0, SL, s});
    for (int32_t r = 0; r < 40; r++) code.push_back(RU);
    auto f = fn(code, {"'a"}, 0, 8);
    EXPECT_FALSE(JitVm::tryCompile(*f, JitMode::LONG64, nullptr));
    EXPECT_EQ(f->nativeCode, 0);
    // A translation given up halfway must not leave a code block behind in the host.
    EXPECT_TRUE(host.live.empty());
}

namespace {

// sum(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i; } return s; } as the compiler makes it.
Vx::Ref<JsCompiledFunction> sumFunction() {
    // The 26 values hold two absolute jumps. The compare at index 8 leaves the loop for index 20,
    // where s is loaded and returned, and the jump at 18 goes back to 8. Local 0 is n, local 1 is
    // s and local 2 is i. The += at 14 makes s wide, while i stays narrow.
    auto f = fn({PC, 0, SL, 1, PC, 1, SL, 2, op(JsOp::JUMP_IF_NOT_LT_LOCAL), 2, 0, 20, LL, 2, op(JsOp::LOCAL_ADD_ASSIGN), 1,
                 op(JsOp::INC_LOCAL), 2, op(JsOp::JUMP), 8, LL, 1, op(JsOp::LINE), 1, RET, RU},
                {"0", "0"}, 1, 3);
    // The record's header does not show the name; the statistics line does.
    f->name = VX_STR("sum");
    return f;
}

// The record of sum, with its budget word at `cell` (an address of the data area) and its stop
// word after it.
std::string sumRecord(uint32_t cell) {
    // The rows of @ and % stand for four address bytes and # and $ for eight hex digits, each as
    // wide as its replacement, so the columns stay in place. Branch distances count from two bytes
    // after the opcode: at 46 beq.w holds 0x3A, and 48 + 58 = 106 is the budget check. That check
    // resets the word to 65536, and its last branch, at 138, goes to 140 - 90 = 50, right after
    // the beq.w. <pending> marks a branch listed before its target was known; the bytes hold the
    // final distance.
    std::string text =
        "=== JIT id=1 p=1 l=3 code=26 emit=142 ===\n"
        "slot 0: kind=narrow  reg=2\n"
        "slot 1: kind=wide  regHigh=4 regLow=5\n"
        "slot 2: kind=narrow  reg=3\n"
        "bytecode:\n"
        "01 00 03 01 01 01 03 02 6E 02 00 14 02 02 78 01 \n"
        "64 02 28 08 02 01 5A 01 50 51 \n"
        "\n"
        "emit:\n"
        "48 E7 3F 3E 2F 3C 00 00 00 01 20 7C 40 00 00 14 \n"
        "4E 90 4F EF 00 04 24 6F 00 30 72 00 70 00 28 00 \n"
        "2A 01 72 00 70 00 26 41 53 B9 @@@@@@@@@@@ 67 00 \n"
        "00 3A B7 CA 6C 14 22 0B 20 0B E0 80 E0 80 E0 80 \n"
        "EE 80 DA 81 D9 80 52 8B 60 DE 20 04 22 05 4C DF \n"
        "7C FC 4E 75 70 00 72 00 4C DF 7C FC 4E 75 50 F9 \n"
        "%%%%%%%%%%% 4C DF 7C FC 4E 75 23 FC 00 01 00 00 \n"
        "@@@@@@@@@@@ 48 E7 C0 40 20 7C 40 00 00 3F 4E 90 \n"
        "4A 81 4C DF 02 03 66 00 FF D6 60 00 FF A6 \n"
        "asm:\n"
        "+   0:  48 E7 3F 3E       movem.l d2-d7/a2-a6, -(sp)\n"
        "+   4:  2F 3C 00 00 00 01 move.l #0x00000001, -(sp)\n"
        "+  10:  20 7C 40 00 00 14 movea.l #0x40000014, a0\n"
        "+  16:  4E 90             jsr (a0)\n"
        "+  18:  4F EF 00 04       lea 4(sp), sp\n"
        "+  22:  24 6F 00 30       movea.l 48(sp), a2\n"
        "+  26:  72 00             moveq #0, d1\n"
        "+  28:  70 00             moveq #0, d0\n"
        "+  30:  28 00             move.l d0, d4\n"
        "+  32:  2A 01             move.l d1, d5\n"
        "+  34:  72 00             moveq #0, d1\n"
        "+  36:  70 00             moveq #0, d0\n"
        "+  38:  26 41             movea.l d1, a3\n"
        "+  40:  53 B9 @@@@@@@@@@@ subq.l #1, (0x########).l\n"
        "+  46:  67 00 00 3A       beq.w <check>\n"
        "+  50:  B7 CA             cmpa.l a2, a3\n"
        "+  52:  6C 14             bge.s <pending>\n"
        "+  54:  22 0B             move.l a3, d1\n"
        "+  56:  20 0B             move.l a3, d0\n"
        "+  58:  E0 80             asr.l #8, d0\n"
        "+  60:  E0 80             asr.l #8, d0\n"
        "+  62:  E0 80             asr.l #8, d0\n"
        "+  64:  EE 80             asr.l #7, d0\n"
        "+  66:  DA 81             add.l d1, d5\n"
        "+  68:  D9 80             addx.l d0, d4\n"
        "+  70:  52 8B             addq.l #1, a3\n"
        "+  72:  60 DE             bra.s <pending>\n"
        "+  74:  20 04             move.l d4, d0\n"
        "+  76:  22 05             move.l d5, d1\n"
        "+  78:  4C DF 7C FC       movem.l (sp)+, d2-d7/a2-a6\n"
        "+  82:  4E 75             rts\n"
        "+  84:  70 00             moveq #0, d0\n"
        "+  86:  72 00             moveq #0, d1\n"
        "+  88:  4C DF 7C FC       movem.l (sp)+, d2-d7/a2-a6\n"
        "+  92:  4E 75             rts\n"
        "+  94:  50 F9 %%%%%%%%%%% st (0x$$$$$$$$).l\n"
        "+ 100:  4C DF 7C FC       movem.l (sp)+, d2-d7/a2-a6\n"
        "+ 104:  4E 75             rts\n"
        "+ 106:  23 FC 00 01 00 00 @@@@@@@@@@@ move.l #65536, (0x########).l\n"
        "+ 116:  48 E7 C0 40       movem.l d0-d1/a1, -(sp)\n"
        "+ 120:  20 7C 40 00 00 3F movea.l #0x4000003F, a0\n"
        "+ 126:  4E 90             jsr (a0)\n"
        "+ 128:  4A 81             tst.l d1\n"
        "+ 130:  4C DF 02 03       movem.l (sp)+, d0-d1/a1\n"
        "+ 134:  66 00 FF D6       bne.w <stop>\n"
        "+ 138:  60 00 FF A6       bra.w <back>\n"
        "===\n"
        "\n";
    // Replaces every occurrence of both marks with one address, as spaced bytes and as eight hex
    // digits. The loops end because the replacements contain no mark characters.
    auto fillIn = [&text](const std::string& bytesMark, const std::string& hexMark, uint32_t at) {
        // Four bytes with three spaces make 11 characters and the hex form 8, so both buffers also
        // have room for the closing zero.
        char bytes[16];
        char hex[9];
        std::snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X", at >> 24, (at >> 16) & 0xFF, (at >> 8) & 0xFF, at & 0xFF);
        std::snprintf(hex, sizeof hex, "%08X", at);
        for (size_t i; (i = text.find(bytesMark)) != std::string::npos;) text.replace(i, bytesMark.size(), bytes);
        for (size_t i; (i = text.find(hexMark)) != std::string::npos;) text.replace(i, hexMark.size(), hex);
    };
    fillIn("@@@@@@@@@@@", "########", cell);
    // The stop word lies four bytes after the budget word, so one address fixes both.
    fillIn("%%%%%%%%%%%", "$$$$$$$$", cell + 4);
    return text;
}

// The budget word's address as the record lists it, in the first "subq.l #1, (0x<eight
// upper-case hex digits>).l"; 0 when the record has none.
uint32_t listedCell(const std::string& record) {
    // Searches for the opcode text and the opening of the operand, since the same instruction form
    // appears in the record with its address unknown to the test.
    const std::string mark = "subq.l #1, (0x";
    // A match whose operand is not eight digits followed by ").l" is skipped, and the search goes
    // on one character later.
    for (size_t at = record.find(mark); at != std::string::npos; at = record.find(mark, at + 1)) {
        const size_t hex = at + mark.size();
        // A later mark would leave even less room after it.
        if (hex + 8 + 3 > record.size()) break;
        bool digits = true;
        for (size_t i = hex; i < hex + 8; i++) {
            const char c = record[i];
            digits = digits && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        }
        if (digits && record.compare(hex + 8, 3, ").l") == 0) {
            // The digits were checked above, so std::stoul has nothing to reject and cannot throw.
            return static_cast<uint32_t>(std::stoul(record.substr(hex, 8), nullptr, 16));
        }
    }
    // With 0 the expected record is filled with address 0, and the comparison then shows both
    // texts instead of crashing.
    return 0;
}

}  // namespace

// On the product's layer a translation leaves its record and its code, and the function in the
// machine.
TEST(Long64Dump, RecordKeptCodeAndStatistics) {
    VxTest::Jit::Long64Scope scope;
    // The file starts with foreign text, and the comparison below covers the whole file. The first
    // record must therefore replace what was there and not follow it.
    std::ofstream("jit-dump.txt") << "left by an earlier process\n";
    // The function number appears in the record's header and as the immediate of the first push,
    // so it has to start from a known value.
    JitVm::nextFunctionNumber = 1;
    auto sum = sumFunction();
    ASSERT_TRUE(JitVm::tryCompile(*sum, JitMode::LONG64, nullptr));
    const std::string first = slurp("jit-dump.txt");
    // The address of the data area can differ between runs, so it is taken from the record itself.
    // The other places that show it, and the stop word four bytes on, are still checked against
    // it.
    const std::string record = sumRecord(listedCell(first));
    // The parameter is read from 48(sp): eleven saved registers take 44 bytes and the return
    // address 4. To add the narrow i to the wide s, the code copies i to d0 and shifts right by 8
    // + 8 + 8 + 7 = 31 bits, which leaves only the sign as the upper half. Then add.l adds the
    // lower halves and addx.l the upper ones with the carry.
    EXPECT_EQ(first, record);
    // The host does not run code, so the function gets no entry address, although its size and
    // mode are recorded.
    EXPECT_EQ(sum->nativeCode, 0);
    EXPECT_EQ(sum->nativeSize, 142);
    EXPECT_TRUE(sum->long64);
    EXPECT_EQ(JitVm::lastCodeSize, 142);

    // The kept code with the function number, the helper ids and the addresses of the budget and
    // stop words zeroed.
    auto kept = JitVm::captureEmit();
    ASSERT_EQ(kept->length(), 142u);
    for (uint32_t i = 0; i < 142; i++) {
        // The ranges are the operands behind their opcodes. The push at 4 has its number at 6, the
        // loads of a0 at 10 and 120 have their ids at 12 and 122, and the budget address stands at
        // 42 and 112 and the stop address at 96. The 65536 at bytes 108 to 111 is a plain constant
        // and is kept.
        bool marked = (i >= 6 && i < 10) || (i >= 12 && i < 16) || (i >= 42 && i < 46) || (i >= 96 && i < 100) ||
                      (i >= 112 && i < 116) || (i >= 122 && i < 126);
        int32_t byte = Vx::Js::Jit::JitNative::readByte(JitVm::lastCodeBase, i);
        // Outside the marked ranges the copy must equal the code in memory, so zeroing a byte too
        // many fails as well.
        EXPECT_EQ(kept->get(i), marked ? 0 : byte) << i;
    }

    // The next record is appended; an unnamed function is "<anon>" in the statistics.
    auto anon = fn({LL, 0, RET}, {}, 1, 1);
    ASSERT_TRUE(JitVm::tryCompile(*anon, JitMode::LONG64, nullptr));
    std::string text = slurp("jit-dump.txt");
    EXPECT_EQ(text.substr(0, record.size()), record);
    // The header of the second record is exactly 40 characters, newline included, and must start
    // where the first record ends.
    EXPECT_EQ(text.substr(record.size(), 40), "=== JIT id=2 p=1 l=1 code=3 emit=44 ===\n");
    // The functions appear in the order of their translation. Both show no runs, because the host
    // runs nothing.
    EXPECT_EQ(std::string(JitVm::printJitStats()->view()),
              "=== JIT stats: 2 function(s) compiled ===\n  sum  mode=LONG64  runs=0  size=142b\n"
              "  <anon>  mode=LONG64  runs=0  size=44b\n");

    // Releases the kept code and clears its address and size. The second call below finds nothing
    // to release and must do no harm, and a capture after it gives an empty array.
    JitVm::freePrevLastEmit();
    EXPECT_EQ(JitVm::lastCodeBase, 0);
    EXPECT_EQ(JitVm::lastCodeSize, 0);
    JitVm::freePrevLastEmit();
    EXPECT_EQ(JitVm::captureEmit()->length(), 0u);
}

TEST(Long64Dump, HexLinesAndListingColumns) {
    VxTest::Jit::Long64Scope scope;
    // 16 code values make one line, 17 two; 300 shows as 2C and -1 as FF.
    std::vector<int32_t> code = {op(JsOp::LINE), 300, op(JsOp::LINE), -1};
    // Four values so far, ten from this loop and two returns make the sixteen.
    for (int32_t i = 0; i < 5; i++) code.insert(code.end(), {op(JsOp::LINE), 0});
    code.insert(code.end(), {RU, RU});
    auto sixteen = fn(code, {}, 0, 0);
    ASSERT_TRUE(JitVm::tryCompile(*sixteen, JitMode::LONG64, nullptr));
    code.pop_back();
    // One return was removed, which leaves 15 values, and two are inserted before the other: 17,
    // so the last 51 starts a second line.
    code.insert(code.end() - 1, {op(JsOp::LINE), 0});
    auto seventeen = fn(code, {}, 0, 0);
    ASSERT_TRUE(JitVm::tryCompile(*seventeen, JitMode::LONG64, nullptr));
    std::string text = slurp("jit-dump.txt");
    // Each byte has a space after it, the last of a line included, and an empty line ends the
    // block. In both texts the bytes must match exactly, so a line broken after 15 or 17 values
    // fails.
    EXPECT_NE(text.find("bytecode:\n5A 2C 5A FF 5A 00 5A 00 5A 00 5A 00 5A 00 51 51 \n\nemit:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bytecode:\n5A 2C 5A FF 5A 00 5A 00 5A 00 5A 00 5A 00 5A 00 \n51 \n\nemit:\n"), std::string::npos) << text;
    // A 6-byte instruction fills the byte column exactly; a 2-byte one is padded to 18.
    EXPECT_NE(text.find("+  10:  20 7C 40 00 00 14 movea.l #0x40000014, a0\n"), std::string::npos);
    EXPECT_NE(text.find("+  22:  70 00             moveq #0, d0\n"), std::string::npos);
}

// A record that cannot be written fails the translation and keeps nothing.
TEST(Long64Dump, AnUnwritableDumpFailsTheTranslation) {
    VxTest::Jit::Long64Scope scope;
    // A directory under the dump's name cannot be opened for writing, which makes the record fail
    // without touching file permissions.
    ASSERT_EQ(mkdir("jit-dump.txt", 0700), 0);
    // The kept code and the list of functions are static, so their state is saved here and must be
    // the same after the failure.
    int64_t keptBefore = JitVm::lastCodeBase;
    size_t listed = JitVm::compiledFunctions.size();
    auto f = fn({LL, 0, RET}, {}, 1, 1);
    EXPECT_FALSE(JitVm::tryCompile(*f, JitMode::LONG64, nullptr));
    // The failure comes at the end of the translation, when code already exists, so the function's
    // fields must be back at their unset values.
    EXPECT_FALSE(f->long64);
    EXPECT_EQ(f->nativeSize, 0);
    EXPECT_EQ(JitVm::lastCodeBase, keptBefore);
    EXPECT_EQ(JitVm::compiledFunctions.size(), listed);
    // No record was written, so the file must not count as started.
    EXPECT_FALSE(JitVm::dumpStarted);
}

// A runtime's translations end with it: the list of translated functions keeps no record of a
// runtime that has gone, and the statistics show only the live ones.
TEST(Long64Dump, ARuntimesTranslationsEndWithIt) {
    VxTest::Jit::Long64Scope scope;
    const size_t before = JitVm::compiledFunctions.size();
    // Many rounds in one process, each with a new runtime, show that nothing piles up: the list
    // has one entry more during a round and is back to its old length before the next.
    for (int round = 0; round < 200; round++) {
        auto runtime = Vx::make<Vx::Js::JsRuntime>();
        runtime->setJitMode(JitMode::LONG64);
        // Twelve calls are enough for f to be translated while the script runs; the test never
        // calls tryCompile itself.
        ASSERT_EQ(VxTest::runScript(*runtime, "function f(a) { return a + 1; } for (var i = 0; i < 12; i++) f(i);"), "");
        // Only f is translated, so the list grows by exactly one entry, and the newest entry, read
        // below, is f's.
        ASSERT_EQ(JitVm::compiledFunctions.size(), before + 1) << round;
        ASSERT_TRUE(JitVm::compiledFunctions.back()->long64);
    }
    EXPECT_EQ(JitVm::compiledFunctions.size(), before);
    // A function the script still holds keeps its record while its runtime lives.
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->setJitMode(JitMode::LONG64);
    VxTest::runScript(*runtime, "function f(a) { return a + 1; } for (var i = 0; i < 12; i++) f(i);");
    // The script's global scope still holds f, so this cleanup must leave its entry alone.
    JitVm::dropUnheldTranslations();
    EXPECT_EQ(JitVm::compiledFunctions.size(), before + 1);
    // This was the only reference to the runtime, so the runtime ends here, and the entry of f has
    // to go with it without another cleanup call.
    runtime = nullptr;
    EXPECT_EQ(JitVm::compiledFunctions.size(), before);
}
