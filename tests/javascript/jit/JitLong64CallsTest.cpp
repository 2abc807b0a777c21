// The calls of the 64-bit value mode: direct calls of translated functions (what a callee must be
// for the call to take it, and the code of the worked example), Date.now, the arguments pushed as
// numbers, the method calls of fixed shapes and through an argument list, and charCodeAt. Every
// form that declines leaves the buffer untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "tests/javascript/jit/Long64Callees.h"
#include "tests/javascript/jit/JitFunction.h"

namespace long64calls {

using Vx::Js::JsCompiledFunction;
using Vx::Js::JsOp;
using Vx::Js::JsValue;
using Vx::Js::Jit::JitEmitter;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVm;
using Vx::Js::Jit::SlotInfo;
using Vx::Js::Jit::SlotList;
// The last argument of made follows the slot list a test passes along: 9 with locals(), 3 for the
// three-slot example, 0 for Date.now, which reads no local.
constexpr auto made = VxTest::Jit::function;
using Strings = std::vector<std::string>;

// Code is a flat vector of 32-bit words in which opcodes and operands mix, so an opcode has to
// become a plain integer first.
constexpr int32_t op(JsOp o) { return static_cast<int32_t>(o); }
// In these streams PC, LL, SL, LN, CALL and LINE are followed by one operand word, CM by two (the
// name's constant index, then the argument count), and POP by none. The expected end positions
// below are counted in these words.
const int32_t PC = op(JsOp::PUSH_CONST), LL = op(JsOp::LOAD_LOCAL), SL = op(JsOp::STORE_LOCAL), LN = op(JsOp::LOAD_NAME),
              CALL = op(JsOp::CALL), CM = op(JsOp::CALL_METHOD), POP = op(JsOp::POP), LINE = op(JsOp::LINE);

using VxTest::Jit::Callees;

// a2 a narrow integer, a3 a second, d4:d5 a wide integer, a4 a string, a5 an object, 0(a6) a
// spilled integer, d6:d7 a double, 4(a6) a spilled object, 8(a6) a spilled string.
SlotList locals() {
    // The order of the slots is what the constants INT to TEXT_SPILLED index, so a slot inserted
    // in the middle shifts the ones after it. Tests that use this list pass 9 as the number of
    // locals.
    SlotList s(9);
    // For a narrow integer, a string or an object, reg is the number of an address register, so 2
    // prints as a2. For a wide slot, regHigh and reg number a pair of data registers, high half
    // first, so 4 and 5 print as d4 and d5.
    s[0].reg = 2;
    s[1].reg = 3;
    s[2].isWide = true;
    s[2].regHigh = 4;
    s[2].reg = 5;
    s[3].isString = true;
    s[3].reg = 4;
    s[4].isObject = true;
    s[4].reg = 5;
    s[5].isSpilled = true;
    // The offset is relative to a6, and the spilled slots sit four bytes apart at 0, 4 and 8, one
    // long each.
    s[5].spillOffset = 0;
    // A double carries isWide as well, because it fills a register pair too. Code that asks for
    // isWide alone would therefore take a double for a 64-bit integer, and several rows below
    // check that this does not happen.
    s[6].isWide = s[6].isDouble = true;
    s[6].regHigh = 6;
    s[6].reg = 7;
    s[7].isObject = s[7].isSpilled = true;
    s[7].spillOffset = 4;
    s[8].isString = s[8].isSpilled = true;
    s[8].spillOffset = 8;
    return s;
}
// These are indices into locals() and serve as operands of LL and SL. They must stay in step with
// the slots set there.
const int32_t INT = 0, INT2 = 1, WIDE = 2, TEXT = 3, OBJ = 4, SPILLED = 5, DBL = 6, OBJ_SPILLED = 7, TEXT_SPILLED = 8;

// The address of a constant's string differs from run to run, so an expected listing cannot spell
// it out. It is read from the function under test, which must be the same object the code was
// emitted for, and constant k must be a string. The cast keeps the low 32 bits, the width of the
// immediate in the listing.
std::string refHex(const JsCompiledFunction& f, int32_t k) {
    return "0x" + JitEmitter::hex32(static_cast<int32_t>(JitNative::rawRef(f.constants[static_cast<size_t>(k)].stringValue.get())));
}

// An immediate shift on the 68000 moves by at most 8 bits, so a long shift is built in steps.
// These three give 24 bits; the asr.l #7 that follows in the widened listing makes it 31, which
// leaves nothing but copies of the sign bit.
std::vector<std::string> sign(const char* reg) { return std::vector<std::string>(3, std::string("asr.l #8, ") + reg); }

// Appends the parts in the order given, so that a listing can be put together from instructions of
// its own and shared sequences.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace long64calls

using namespace long64calls;

TEST(Long64Calls, DirectCalls) {
    // One row is one attempt to emit a call, starting at word 0 of its code. An empty listing goes
    // with a next of -1.
    struct Case {
        const char* what;
        std::function<void(Callees&)> setUp;
        std::vector<int32_t> code;
        Strings constants;
        // The index of the first word after the call, where translation would go on, or -1 if the
        // call is declined. For two(k, 5) the eight words 0 to 7 are used up, so it is 8.
        int32_t next;
        std::vector<std::string> listing;
        // Only the last row sets this; the others leave it out and get the scope of their callees.
        bool nullScope = false;
    };
    // A leading quote makes a string constant, the rest are numbers. Operands of LN and PC are
    // indices into this list: LN 0 names two, PC 1 pushes 5, PC 9 pushes 1.5.
    const Strings names = {"'two", "5", "'one", "'none", "'four", "'cold", "'number", "'nobody", "3000000000", "1.5"};
    // Gives four callees an address to be called at. The name cold gets none here, which is what
    // the row of the function not translated relies on. Only two is given as a 32-bit translation;
    // the others take the default mode of give.
    auto standard = [](Callees& c) {
        c.give("two", 0x00012340, JitMode::INT32);
        c.give("one", 0x00012400);
        c.give("none", 0x00012500);
        c.give("four", 0x00012600);
    };
    // Runs the standard setup first and the change second. The order matters, since a change such
    // as returnsObject is made to the record of a callee that standard has already given code.
    // Both functions are captured by value because the result outlives this call.
    auto also = [standard](std::function<void(Callees&)> more) {
        return [standard, more](Callees& c) {
            standard(c);
            more(c);
        };
    };
    // A 32-bit translation answers in d0 alone, while the 64-bit mode expects the high half in d0
    // and the low half in d1. The answer is copied to d1 and d0 is then filled with its sign. For
    // -2, d1 becomes 0xFFFFFFFE and d0 0xFFFFFFFF; for 5 they become 5 and 0.
    const std::vector<std::string> widened = joined({{"move.l d0, d1"}, sign("d0"), {"asr.l #7, d0"}});
    // Arguments are pushed from last to first as one long each, and the caller drops them
    // afterwards: two(k, 5) pushes 5, then a3, and adds 8 to sp. A constant is cut to an integer,
    // 1.5 to 1, but must fit 32 signed bits, so 3000000000, above 2147483647, declines. The
    // callee's address must fit 32 bits as well, since movea.l loads no more.
    const Case cases[] = {
        {"two(k, 5) of a 32-bit translation", standard, {LN, 0, LL, INT2, PC, 1, CALL, 2}, names, 8,
         joined({{"move.l #0x00000005, -(sp)", "move.l a3, -(sp)", "movea.l #0x00012340, a0", "jsr (a0)", "lea 8(sp), sp"}, widened})},
        {"one(s) from a spill cell, of a 64-bit translation", standard, {LN, 2, LL, SPILLED, CALL, 1}, names, 6,
         {"move.l 0(a6), -(sp)", "movea.l #0x00012400, a0", "jsr (a0)", "lea 4(sp), sp"}},
        {"none()", standard, {LN, 3, CALL, 0}, names, 4, {"movea.l #0x00012500, a0", "jsr (a0)"}},
        {"one(1.5) passes 1", standard, {LN, 2, PC, 9, CALL, 1}, names, 6,
         {"move.l #0x00000001, -(sp)", "movea.l #0x00012400, a0", "jsr (a0)", "lea 4(sp), sp"}},
        {"a name nothing declares", standard, {LN, 7, CALL, 0}, names, -1, {}},
        {"a name that holds a number", standard, {LN, 6, CALL, 0}, names, -1, {}},
        {"a function not translated", standard, {LN, 5, LL, INT, CALL, 1}, names, -1, {}},
        {"two parameters, one argument", standard, {LN, 0, LL, INT, CALL, 1}, names, -1, {}},
        // The machine enters code that answers a double with at most three arguments.
        {"four arguments, to a callee that answers a double", also([](Callees& c) { c.compiled("four").returnsDouble = true; }),
         {LN, 4, LL, INT, LL, INT, LL, INT, LL, INT, CALL, 4}, names, -1, {}},
        {"a count other than the arguments", standard, {LN, 0, LL, INT, LL, INT, CALL, 1}, names, -1, {}},
        {"the code ends before the call", standard, {LN, 2, LL, INT}, names, -1, {}},
        {"3000000000", standard, {LN, 2, PC, 8, CALL, 1}, names, -1, {}},
        {"a wide argument, after a narrow one", standard, {LN, 0, LL, INT, LL, WIDE, CALL, 2}, names, -1, {}},
        {"a string argument", standard, {LN, 2, LL, TEXT, CALL, 1}, names, -1, {}},
        {"an object argument", standard, {LN, 2, LL, OBJ, CALL, 1}, names, -1, {}},
        {"a callee that answers an object", also([](Callees& c) { c.compiled("one").returnsObject = true; }),
         {LN, 2, LL, INT, CALL, 1}, names, -1, {}},
        {"a callee that takes a string", also([](Callees& c) { c.compiled("one").paramIsString = {true}; }),
         {LN, 2, LL, INT, CALL, 1}, names, -1, {}},
        {"a callee that takes an object", also([](Callees& c) { c.compiled("one").paramIsObject = {true}; }),
         {LN, 2, LL, INT, CALL, 1}, names, -1, {}},
        {"code of the PowerPC back end", also([](Callees& c) { c.give("one", 0x00012700, JitMode::PPC32); }),
         {LN, 2, LL, INT, CALL, 1}, names, -1, {}},
        {"code beyond 32 bits", also([](Callees& c) { c.give("one", 0x100012400); }), {LN, 2, LL, INT, CALL, 1}, names, -1, {}},
        {"no scope", standard, {LN, 2, LL, INT, CALL, 1}, names, -1, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, because the setups change the records of the callees and one
        // row's change must not reach the next.
        Callees callees;
        c.setUp(callees);
        auto f = made(c.code, c.constants, 0, 9);
        auto e = JitEmitter::create(512);
        EXPECT_EQ(JitVm::tryEmitLong64Call(*e, *f, c.nullScope ? nullptr : callees.scope, locals(), 0), c.next);
        EXPECT_EQ(e->asmTexts, c.listing);
        // The listing is only text, so the emitter's position is checked too: a declined call may
        // not have put out any bytes that the next attempt would follow.
        if (c.next < 0) { EXPECT_EQ(e->position, 0); }
        e->free();
    }
}

// The caller takes a callee's double as a double: d0:d1 holds its bits, nothing is widened.
TEST(Long64Calls, ACalleesDoubleIsADouble) {
    Callees callees;
    // No mode is named, so this is a callee in the default mode of give, with its answer marked as
    // a double.
    callees.give("one", 0x00012400).returnsDouble = true;
    auto f = made({LN, 0, LL, INT, CALL, 1}, {"'one"}, 0, 9);
    auto e = JitEmitter::create(512);
    // The flag is static and may still be set from an earlier call. Clearing it first makes the
    // check below prove that this very call sets it.
    JitVm::long64UsesDouble = false;
    EXPECT_EQ(JitVm::tryEmitLong64Call(*e, *f, callees.scope, locals(), 0), 6);
    EXPECT_TRUE(JitVm::long64UsesDouble);
    // The listing ends with the stack correction. The shifts that widen a 32-bit answer would
    // destroy the high word of a double, so none may follow.
    EXPECT_EQ(e->asmTexts, (std::vector<std::string>{"move.l a2, -(sp)", "movea.l #0x00012400, a0", "jsr (a0)", "lea 4(sp), sp"}));
    e->free();
}

TEST(Long64Calls, DateNow) {
    const Strings constants = {"'Date", "'now", "'Math", "'today", "1"};
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        // The address of the clock routine to call. Zero means there is none, and the form then
        // declines even though the code matches.
        int64_t id;
        int32_t next;
    };
    const int64_t clock = JitNative::jitDateNowAddr();
    // The first row is the form that is taken; each of the others departs from it in one point:
    // the routine, the argument count, the object's name, the method's name, or the missing count
    // word.
    const Case cases[] = {
        {"Date.now()", {LN, 0, CM, 1, 0}, clock, 5},
        {"no clock routine", {LN, 0, CM, 1, 0}, 0, -1},
        {"Date.now(1)", {LN, 0, PC, 4, CM, 1, 1}, clock, -1},
        {"Math.now()", {LN, 2, CM, 1, 0}, clock, -1},
        {"Date.today()", {LN, 0, CM, 3, 0}, clock, -1},
        {"the code ends before the count", {LN, 0, CM, 1}, clock, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = made(c.code, constants, 0, 0);
        auto e = JitEmitter::create(64);
        EXPECT_EQ(JitVm::tryEmitLong64KnownCallMethod(*e, *f, 0, c.id), c.next);
        // With no arguments nothing is pushed, so no lea follows the call to correct sp.
        const std::vector<std::string> clockCall = {"movea.l #0x40000007, a0", "jsr (a0)"};
        EXPECT_EQ(e->asmTexts, c.next < 0 ? std::vector<std::string>() : clockCall);
        e->free();
    }
}

TEST(Long64Calls, NumberArguments) {
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        std::vector<std::string> listing;
    };
    const Strings constants = {"1099511627776", "1e300", "nan", "-2.9", "'s"};
    // A number goes as a 64-bit integer, low word first, so that the high word ends up at the
    // lower address. 2^40 is 0x100 in the high word and 0 in the low one. Constants are cut toward
    // zero, -2.9 to -2; 1e300 is held at the largest 64-bit integer, and NaN becomes 0.
    const Case cases[] = {
        {"2^40", {PC, 0}, {"move.l #0x00000000, -(sp)", "move.l #0x00000100, -(sp)"}},
        {"beyond 2^63", {PC, 1}, {"move.l #0xFFFFFFFF, -(sp)", "move.l #0x7FFFFFFF, -(sp)"}},
        {"NaN", {PC, 2}, {"move.l #0x00000000, -(sp)", "move.l #0x00000000, -(sp)"}},
        {"-2.9", {PC, 3}, {"move.l #0xFFFFFFFE, -(sp)", "move.l #0xFFFFFFFF, -(sp)"}},
        {"a wide local", {LL, WIDE}, {"move.l d4, d0", "move.l d5, d1", "move.l d1, -(sp)", "move.l d0, -(sp)"}},
        {"a string constant", {PC, 4}, {}},
        {"a string local", {LL, TEXT}, {}},
        {"an object local", {LL, OBJ}, {}},
        // Its bits would be read as an integer.
        {"a double local", {LL, DBL}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = made(c.code, constants, 0, 9);
        auto e = JitEmitter::create(64);
        // The result says whether the argument was pushed, so a row with an empty listing expects
        // false as well as an untouched listing.
        EXPECT_EQ(JitVm::pushLongArgFromOp(*e, locals(), *f, 0, 1), !c.listing.empty());
        EXPECT_EQ(e->asmTexts, c.listing);
        e->free();
    }
}

TEST(Long64Calls, MethodCallsOfFixedShapes) {
    using Shape = JitVm::MemberShape;
    const Strings constants = {"'log", "5", "'m", "7", "1e300", "'k", "2"};
    // Indices into the constants, used as operands of PC and as the name word of CM. FIVE also
    // stands in the name's place in one row, where a number must be refused as a name.
    const int32_t LOG = 0, FIVE = 1, M = 2, SEVEN = 3, K = 5;
    struct Case {
        const char* what;
        // The shape fixes the kinds of the arguments and what becomes of the result. The caller
        // picks it, and the code must then match it exactly.
        Shape shape;
        std::vector<int32_t> code;
        int32_t next;
    };
    // A Void shape must end in POP and a Return shape in a store, and that ending belongs to the
    // form. x = o.m() is seven words with the store, so next is 7. A source line ahead of CM is
    // stepped over and counted. The name's index must lie within the constants, which 40 does not.
    const Case cases[] = {
        {"o.log(5)", Shape::Num1Void, {LL, OBJ, PC, FIVE, CM, LOG, 1, POP}, 8},
        {"o.log(5) on a number local", Shape::Num1Void, {LL, INT, PC, FIVE, CM, LOG, 1, POP}, -1},
        {"a name that is a number", Shape::Num1Void, {LL, OBJ, PC, FIVE, CM, FIVE, 1, POP}, -1},
        {"a name outside the constants", Shape::Num1Void, {LL, OBJ, PC, FIVE, CM, 40, 1, POP}, -1},
        {"a count of 2 for one argument", Shape::Num1Void, {LL, OBJ, PC, FIVE, CM, LOG, 2, POP}, -1},
        {"the code ends after the call", Shape::Num1Void, {LL, OBJ, PC, FIVE, CM, LOG, 1}, -1},
        {"a stored result where it is dropped", Shape::Num1Void, {LL, OBJ, PC, FIVE, CM, LOG, 1, SL, INT}, -1},
        {"o.m(s) for a number", Shape::Num1Void, {LL, OBJ, LL, TEXT, CM, M, 1, POP}, -1},
        {"o.m(d) with a double local", Shape::Num1Void, {LL, OBJ, LL, DBL, CM, M, 1, POP}, -1},
        {"o.m(w) with a wide local", Shape::Num1Void, {LL, OBJ, LL, WIDE, CM, M, 1, POP}, 8},
        {"o.m() after a source line", Shape::Void0, {LL, OBJ, LINE, 3, CM, M, 0, POP}, 8},
        {"o.m(p)", Shape::Obj1Void, {LL, OBJ, LL, OBJ_SPILLED, CM, M, 1, POP}, 8},
        {"o.m(5) for an object", Shape::Obj1Void, {LL, OBJ, PC, FIVE, CM, M, 1, POP}, -1},
        {"x = o.m()", Shape::Num0Return, {LL, OBJ, CM, M, 0, SL, SPILLED}, 7},
        {"x = o.m() into a string local", Shape::Num0Return, {LL, OBJ, CM, M, 0, SL, TEXT}, -1},
        {"x = o.m() into an object local", Shape::Num0Return, {LL, OBJ, CM, M, 0, SL, OBJ}, -1},
        // The number would be read as a double's bits.
        {"x = o.m() into a double local", Shape::Num0Return, {LL, OBJ, CM, M, 0, SL, DBL}, -1},
        {"x = o.m(5)", Shape::Num1Return, {LL, OBJ, PC, FIVE, CM, M, 1, SL, WIDE}, 9},
        {"o.m(a, 7)", Shape::Num2Void, {LL, OBJ, LL, INT, PC, SEVEN, CM, M, 2, POP}, 10},
        {"o.m(q, 1) with q an object", Shape::Num2Void, {LL, OBJ, LL, OBJ, PC, FIVE, CM, M, 2, POP}, -1},
        {"o.m(a, 7, 5)", Shape::Num3Void, {LL, OBJ, LL, INT, PC, SEVEN, PC, FIVE, CM, M, 3, POP}, 12},
        {"o.m(a, 7, 5, w)", Shape::Num4Void, {LL, OBJ, LL, INT, PC, SEVEN, PC, FIVE, LL, WIDE, CM, M, 4, POP}, 14},
        {"o.m(a, 7, 5, w, 5)", Shape::Num4Void, {LL, OBJ, LL, INT, PC, SEVEN, PC, FIVE, LL, WIDE, PC, FIVE, CM, M, 5, POP}, -1},
        {"x = o.m(a, 7)", Shape::Num2Return, {LL, OBJ, LL, INT, PC, SEVEN, CM, M, 2, SL, INT2}, 11},
        {"o.m(s)", Shape::Str1Void, {LL, OBJ, LL, TEXT_SPILLED, CM, M, 1, POP}, 8},
        {"o.m('k')", Shape::Str1Void, {LL, OBJ, PC, K, CM, M, 1, POP}, 8},
        {"o.m(5) for a string", Shape::Str1Void, {LL, OBJ, PC, FIVE, CM, M, 1, POP}, -1},
        {"x = o.m(s)", Shape::Str1Return, {LL, OBJ, LL, TEXT, CM, M, 1, SL, INT}, 9},
        {"a spilled receiver", Shape::Void0, {LL, OBJ_SPILLED, CM, M, 0, POP}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = made(c.code, constants, 0, 9);
        auto e = JitEmitter::create(512);
        // The same routine address serves all the shapes: the test looks at the end position and
        // never runs the emitted code.
        EXPECT_EQ(JitVm::tryEmitLong64GenericMember(*e, locals(), *f, 0, c.shape, 0x4000002C), c.next);
        if (c.next < 0) { EXPECT_EQ(e->position, 0); }
        e->free();
    }
    // No routine, no call.
    auto f = made({LL, OBJ, CM, M, 0, POP}, constants, 0, 9);
    auto e = JitEmitter::create(64);
    // The code itself fits the shape, so the zero address is the only reason to decline.
    EXPECT_EQ(JitVm::tryEmitLong64GenericMember0Void(*e, locals(), *f, 0, 0), -1);
    EXPECT_EQ(e->position, 0);
    // The worked example, o.log(5) with o in a5: the number, the name, the receiver, the call.
    f = made({LL, OBJ, PC, FIVE, CM, LOG, 1, POP}, constants, 0, 9);
    // The emitter of the declined attempt is used again. That works only because the attempt left
    // it empty; otherwise the listing and the offsets below would not start at zero.
    EXPECT_EQ(JitVm::tryEmitLong64GenericMember1NumVoid(*e, locals(), *f, 0, JitNative::jitInvokeMember1NumVoidAddr()), 8);
    // Four longs are pushed, two for the number and one each for the name and the receiver, hence
    // 16(sp). The marks checked below are pairs of offset and length. A push of an immediate takes
    // six bytes with its value two bytes in, which gives 2, 8 and 14; the push of a5 takes two
    // bytes, so movea.l starts at 20 and its address lies at 22.
    EXPECT_EQ(e->asmTexts, (std::vector<std::string>{"move.l #0x00000005, -(sp)", "move.l #0x00000000, -(sp)",
                                                     "move.l #" + refHex(*f, LOG) + ", -(sp)", "move.l a5, -(sp)",
                                                     "movea.l #0x4000002C, a0", "jsr (a0)", "lea 16(sp), sp"}));
    // The name's four bytes are marked twice, as the number's words are once.
    EXPECT_EQ(e->variableMarks, (std::vector<int32_t>{2, 4, 8, 4, 14, 4, 14, 4, 22, 4}));
    e->free();
}

TEST(Long64Calls, MethodCallsThroughAnArgumentList) {
    const Strings constants = {"'f", "3", "'k", "1", "true"};
    // Binds the runtime routines and locals(), so that the rows differ in their code alone. The
    // routines are all passed as addresses, and their order is part of the call: a swap would
    // still compile.
    auto varargs = [](JitEmitter& e, const JsCompiledFunction& f) {
        return JitVm::tryEmitLong64GenericMemberVarargs(e, locals(), f, 0, JitNative::jitArgsAllocAddr(), JitNative::jitArgsAddNumAddr(),
                                                        JitNative::jitArgsAddStrAddr(), JitNative::jitArgsAddObjAddr(),
                                                        JitNative::jitInvokeGenericVoidAddr(),
                                                        JitNative::jitInvokeGenericNumReturnAddr(), JitNative::jitArcDecAddr());
    };
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        int32_t next;
    };
    // Both streams share the receiver and eight integer arguments. That is 2 + 16 = 18 words, and
    // the six words of the ending bring eight to 24.
    std::vector<int32_t> eight = {LL, OBJ}, nine;
    for (int32_t i = 0; i < 8; i++) eight.insert(eight.end(), {LL, INT});
    // The copy has to be taken here, after the eight arguments and before either stream gets its
    // ending.
    nine = eight;
    nine.insert(nine.end(), {PC, 1, CM, 0, 9, POP});
    eight.insert(eight.end(), {LINE, 4, CM, 0, 8, POP});
    // Up to eight arguments are taken, and each must be a plain local or constant, so the ADD
    // declines. As with the fixed shapes, the count must agree with the arguments found and the
    // result must be dropped or stored in a number slot.
    const Case cases[] = {
        {"eight arguments after a source line", eight, 24},
        {"nine arguments", nine, -1},
        {"an expression as argument", {LL, OBJ, LL, INT, PC, 1, long64calls::op(JsOp::ADD), CM, 0, 1, POP}, -1},
        {"a count other than the arguments", {LL, OBJ, LL, INT, CM, 0, 2, POP}, -1},
        {"the code ends at the call", {LL, OBJ, LL, INT, CM, 0}, -1},
        {"the code ends after the call", {LL, OBJ, LL, INT, CM, 0, 1}, -1},
        {"a constant neither string nor number", {LL, OBJ, PC, 4, CM, 0, 1, POP}, -1},
        {"a double local", {LL, OBJ, LL, DBL, CM, 0, 1, POP}, -1},
        {"x = o.f(1) into a string local", {LL, OBJ, PC, 3, CM, 0, 1, SL, TEXT}, -1},
        {"x = o.f(1) into a double local", {LL, OBJ, PC, 3, CM, 0, 1, SL, DBL}, -1},
        {"a number receiver", {LL, INT, CM, 0, 0, POP}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = made(c.code, constants, 0, 9);
        auto e = JitEmitter::create(1024);
        EXPECT_EQ(varargs(*e, *f), c.next);
        // Some of these rows go wrong only at the very end, as with the store into a string local.
        // Even then nothing of the argument list may remain in the buffer.
        if (c.next < 0) { EXPECT_EQ(e->position, 0); }
        e->free();
    }

    // The worked example o.f(s, 3, p): o in a2, s a string in a3, p an object in a4.
    SlotList three(3);
    // Slots 0 and 2 hold objects and slot 1 a string; the loop below puts them in a2, a3 and a4.
    three[0].isObject = three[2].isObject = three[1].isString = true;
    for (int32_t i = 0; i < 3; i++) three[static_cast<size_t>(i)].reg = 2 + i;
    auto f = made({LL, 0, LL, 1, PC, 1, LL, 2, CM, 0, 3, POP}, constants, 0, 3);
    auto e = JitEmitter::create(1024);
    // Called directly, since varargs is tied to the nine slots of locals().
    EXPECT_EQ(JitVm::tryEmitLong64GenericMemberVarargs(*e, three, *f, 0, JitNative::jitArgsAllocAddr(), JitNative::jitArgsAddNumAddr(),
                                                       JitNative::jitArgsAddStrAddr(), JitNative::jitArgsAddObjAddr(),
                                                       JitNative::jitInvokeGenericVoidAddr(),
                                                       JitNative::jitInvokeGenericNumReturnAddr(), JitNative::jitArcDecAddr()),
              12);
    // The new list is kept in d2, which has to survive all the calls that follow. Arguments are
    // added from left to right, each pushed before the list: s and p take 8 bytes, the number 3
    // takes 12 because it is two longs. Then the list, the name and the receiver go to the
    // invoking routine, and a last call gives up the list in d2.
    const std::vector<std::string> example = {
        "movea.l #0x40000036, a0", "jsr (a0)", "move.l d0, d2", "move.l a3, -(sp)", "move.l d2, -(sp)", "movea.l #0x40000038, a0",
        "jsr (a0)", "lea 8(sp), sp", "move.l #0x00000003, -(sp)", "move.l #0x00000000, -(sp)", "move.l d2, -(sp)",
        "movea.l #0x40000037, a0", "jsr (a0)", "lea 12(sp), sp", "move.l a4, -(sp)", "move.l d2, -(sp)", "movea.l #0x40000039, a0",
        "jsr (a0)", "lea 8(sp), sp", "move.l d2, -(sp)", "move.l #" + refHex(*f, 0) + ", -(sp)", "move.l a2, -(sp)",
        "movea.l #0x4000003A, a0", "jsr (a0)", "lea 12(sp), sp", "move.l d2, -(sp)", "movea.l #0x40000003, a0", "jsr (a0)",
        "lea 4(sp), sp"};
    EXPECT_EQ(e->asmTexts, example);
    e->free();

    // x = o.f(1, 'k') with x spilled: the result waits on the stack while the list goes.
    f = made({LL, OBJ, PC, 3, PC, 2, CM, 0, 2, SL, SPILLED}, constants, 0, 9);
    e = JitEmitter::create(1024);
    EXPECT_EQ(varargs(*e, *f), 11);
    // The call that gives up the list may overwrite d0 and d1, so the result is pushed low word
    // first and popped high word first around it. The list's own argument must be dropped by lea
    // 4(sp) before the pops. As x is a 32-bit slot, only the low word in d1 is stored.
    const std::vector<std::string> tail = {"movea.l #0x4000003B, a0", "jsr (a0)", "lea 12(sp), sp", "move.l d1, -(sp)", "move.l d0, -(sp)",
                                           "move.l d2, -(sp)", "movea.l #0x40000003, a0", "jsr (a0)", "lea 4(sp), sp",
                                           "move.l (sp)+, d0", "move.l (sp)+, d1", "move.l d1, 0(a6)"};
    // This must stop the test, because with a shorter listing the subtraction below would point
    // before its beginning.
    ASSERT_GE(e->asmTexts.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(e->asmTexts.end() - static_cast<long>(tail.size()), e->asmTexts.end()), tail);
    e->free();
}

TEST(Long64Calls, CharCodeAt) {
    const Strings constants = {"2.7", "'charCodeAt", "'codePointAt", "1"};
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        int32_t next;
    };
    // The form ends with the count word; what happens to the result is not part of it, so the
    // first row stops at 9 without a store or a POP. The receiver must be a string, the name must
    // be charCodeAt, and there must be one argument, an integer local or a number constant.
    const Case cases[] = {
        {"s.charCodeAt(2.7) after a source line", {LL, TEXT, PC, 0, LINE, 1, CM, 1, 1}, 9},
        {"s.charCodeAt(i) with a wide i", {LL, TEXT, LL, WIDE, CM, 1, 1}, 7},
        {"s.charCodeAt(d) with a double d", {LL, TEXT, LL, DBL, CM, 1, 1}, -1},
        {"s.charCodeAt(1, 1)", {LL, TEXT, PC, 3, PC, 3, CM, 1, 2}, -1},
        {"n.charCodeAt(1)", {LL, INT, PC, 3, CM, 1, 1}, -1},
        {"s.codePointAt(1)", {LL, TEXT, PC, 3, CM, 2, 1}, -1},
        {"the code ends before the count", {LL, TEXT, PC, 3, CM, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = made(c.code, constants, 0, 9);
        auto e = JitEmitter::create(256);
        EXPECT_EQ(JitVm::tryEmitLong64StringCharCodeAt(*e, locals(), *f, 0, JitNative::jitStrCharCodeAtAddr()), c.next);
        if (c.next < 0) { EXPECT_EQ(e->position, 0); }
        // Only the first row ends at 9, which is how its listing is picked out. Another row of
        // nine words would be compared with it too.
        if (c.next == 9) {
            // The index 2.7 is cut to 2 and built as a 64-bit pair, 0 in d0 and 2 in d1. It is
            // pushed low word first, followed by the string in a4, three longs in all.
            EXPECT_EQ(e->asmTexts, (std::vector<std::string>{"moveq #2, d1", "moveq #0, d0", "move.l d1, -(sp)", "move.l d0, -(sp)",
                                                             "move.l a4, -(sp)", "movea.l #0x40000015, a0", "jsr (a0)", "lea 12(sp), sp"}));
        }
        e->free();
    }
}
