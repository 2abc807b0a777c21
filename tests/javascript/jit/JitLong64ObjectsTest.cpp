// The object forms of the 64-bit value mode: the array and property-store forms that decline
// with nothing emitted (and the routine a store picks), the object literals, new arrays and
// property reads the translation takes or refuses, and the property cache's cell, which lies in
// the data area beside the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitLong64Objects.h"
#include "tests/javascript/jit/JitFunction.h"
#include "tests/javascript/jit/Long64Scope.h"
#include "tests/javascript/jit/MemoryHost.h"

namespace long64objects {

using Vx::Js::JsCompiledFunction;
using Vx::Js::JsOp;
using Vx::Js::JsValue;
using Vx::Js::Jit::JitEmitter;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVm;
using Vx::Js::Jit::SlotInfo;
using Vx::Js::Jit::SlotList;

// Checks how bytecode that makes and uses arrays and objects becomes m68k code. The first test
// passes short runs straight to the form emitters, with slots filled in by hand, and reads the
// returned position, the buffer and the listing. The next ones send complete functions through
// tryCompile, where classification, register homes and the literal steps act together, first on a
// host that only keeps code and then on MemoryHost. The last calls the literal scan and then the
// literal emitter, which takes the scan's result. Bytecode is a flat int32_t array, hence the cast
// of an op to an integer.
constexpr int32_t op(JsOp o) { return static_cast<int32_t>(o); }
// Operands follow their op in the same array: {GLP, 1, X} and {IPL, 0, X} name a local and then a
// constant index, {CM, PUSH, 1} a constant index and then an argument count. Jump targets are
// absolute indices into that array, so a value inserted before a target moves it.
const int32_t LL = op(JsOp::LOAD_LOCAL), PC = op(JsOp::PUSH_CONST), SL = op(JsOp::STORE_LOCAL), CM = op(JsOp::CALL_METHOD),
              NO = op(JsOp::NEW_OBJECT), NA = op(JsOp::NEW_ARRAY), IP = op(JsOp::INIT_PROP),
              IPL = op(JsOp::INIT_PROP_FROM_LOCAL), GLP = op(JsOp::GET_LOCAL_PROP), GE = op(JsOp::GET_ELEM),
              SE = op(JsOp::SET_ELEM), GP = op(JsOp::GET_PROP), SP = op(JsOp::SET_PROP), POP = op(JsOp::POP),
              RET = op(JsOp::RETURN), RU = op(JsOp::RETURN_UNDEFINED), LINE = op(JsOp::LINE), LN = op(JsOp::LOAD_NAME);

constexpr auto fn = VxTest::Jit::function;

// The listing shows a routine as the low 32 bits of its id in eight hex digits, for example
// "movea.l #0x40000014, a0". The text must match the emitter's to the character, because the test
// counts equal lines.
std::string helperLine(int64_t id) { return "movea.l #0x" + JitEmitter::hex32(static_cast<int32_t>(id)) + ", a0"; }


TEST(Long64ObjectForms, DeclinesEmitNothing) {
    // 0 an array in a2, 1 a number in a3, 2 a wide number in d6:d7, 3 a double in d4:d5, 4 an
    // object in a4, 5 a string in a5, 6 a local given an array and an object, 7 a reference local
    // given nothing. The prefix gives 0 its array, 4 its object and 6 both.
    SlotInfo array, number, wide, dbl, object, text, both, given;
    // An array and an object carry the same mark, so the slots alone cannot tell locals 0 and 4
    // apart. A form has to look at the stores in the prefix to take a.push(n) on 0 and decline it
    // on 4.
    array.isLocalObject = object.isLocalObject = both.isLocalObject = true;
    array.reg = 2;
    number.reg = 3;
    // A double is wide as well, since its 64 bits also fill a register pair, upper half in regHigh
    // and lower half in reg. A form that tested isWide alone would take the bits of a double for
    // an integer, which the rows with local 3 rule out.
    wide.isWide = dbl.isWide = dbl.isDouble = true;
    wide.regHigh = 6;
    wide.reg = 7;
    dbl.regHigh = 4;
    dbl.reg = 5;
    object.reg = 4;
    text.isString = true;
    text.reg = 5;
    both.isSpilled = given.isSpilled = true;
    both.spillOffset = 0;
    // Only isObject is set here, not isLocalObject, and the prefix has no store into local 7. The
    // row that writes an element through it therefore expects a decline.
    given.isObject = true;
    given.spillOffset = 4;
    const SlotList locals = {array, number, wide, dbl, object, text, both, given};
    const std::vector<int32_t> prefix = {NA, 0, SL, 0, NO, SL, 4, NA, 0, SL, 6, NO, SL, 6};
    // The prefix holds 14 values, so a form starts at 14 with the stores behind it. The seven
    // values of a.push(n) then end at 21, which is the position an accepted run must return.
    const auto at = static_cast<int32_t>(prefix.size());
    // A leading quote makes a string constant, which also serves as a property or method name; the
    // others are numbers and a boolean. Operands are indices into this list, so the names on the
    // next line must follow its order.
    const std::vector<std::string> constants = {"'push", "'pop", "'length", "'size", "'x", "1", "1.9", "true", "'text", "5"};
    const int32_t PUSH = 0, POPNAME = 1, LENGTH = 2, SIZE = 3, X = 4, ONE = 5, FRACTION = 6, TRUE = 7, TEXT = 8, FIVE = 9;
    using Form = std::function<int32_t(JitEmitter&, const SlotList&, const JsCompiledFunction&, int32_t)>;
    // Binds one routine id to an emitter, so that rows for different emitters share one call
    // shape. An id of 0 stands for a routine that is not there, and the push row built with 0
    // expects a decline.
    auto with = [](int32_t (*form)(JitEmitter&, const SlotList&, const JsCompiledFunction&, int32_t, int64_t), int64_t id) {
        return Form([form, id](JitEmitter& e, const SlotList& s, const JsCompiledFunction& f, int32_t pc) { return form(e, s, f, pc, id); });
    };
    const Form push = with(JitVm::tryEmitLong64ArrayPush, JitNative::jitArrayPushNumAddr()),
               getProp = with(JitVm::tryEmitLong64ArrayGetObjProp, JitNative::jitArrayGetObjPropLongAddr()),
               get = with(JitVm::tryEmitLong64ArrayGet, JitNative::jitArrayGetLongAddr()),
               set = with(JitVm::tryEmitLong64ArraySet, JitNative::jitArraySetLongAddr()),
               length = with(JitVm::tryEmitLong64ArrayLength, JitNative::jitArrayLengthLongAddr()),
               pop = with(JitVm::tryEmitLong64ArrayPop, JitNative::jitArrayPopLongAddr());
    // The store emitter gets the number, string and object routines together and picks one by the
    // kind of value. The row built with store(num, 0, obj) shows that one absent id declines the
    // run even when the value is a number and num is given.
    auto store = [](int64_t num, int64_t str, int64_t obj) {
        return Form([num, str, obj](JitEmitter& e, const SlotList& s, const JsCompiledFunction& f, int32_t pc) {
            return JitVm::tryEmitLong64SetProp(e, s, f, pc, num, str, obj);
        });
    };
    const int64_t num = JitNative::jitSetPropNumAddr(), str = JitNative::jitSetPropStrAddr(), obj = JitNative::jitSetPropObjAddr();
    const Form setProp = store(num, str, obj);
    struct Case {
        const char* what;
        Form form;
        std::vector<int32_t> run;
        bool accepted;
        int64_t routine = 0;  // the routine an accepted run calls, when the case names one
    };
    // Many rows differ from an accepted one in a single operand, so a decline points at one
    // condition. Where RET stands in place of POP, the stored value is still wanted, and the
    // property store declines. A run that stops before its last operand, such as {LL, 0, LL, 1,
    // CM, PUSH}, must decline without reading past the end of the code.
    const Case cases[] = {
        {"a.push(n)", push, {LL, 0, LL, 1, CM, PUSH, 1}, true, JitNative::jitArrayPushNumAddr()},
        {"a.push(n) with a line marker before the call", push, {LL, 0, LL, 1, LINE, 3, CM, PUSH, 1}, true},
        {"a.push(n) with no routine", with(JitVm::tryEmitLong64ArrayPush, 0), {LL, 0, LL, 1, CM, PUSH, 1}, false},
        {"a.push(1)", push, {LL, 0, PC, ONE, CM, PUSH, 1}, false},
        {"a.push(n, w)", push, {LL, 0, LL, 1, LL, 2, CM, PUSH, 2}, false},
        {"a.push(n) whose count would end the code", push, {LL, 0, LL, 1, CM, PUSH}, false},
        {"a.push(d) of a double's bits", push, {LL, 0, LL, 3, CM, PUSH, 1}, false},
        {"a.push(s) of a string's reference", push, {LL, 0, LL, 5, CM, PUSH, 1}, false},
        {"o.push(n) on an object", push, {LL, 4, LL, 1, CM, PUSH, 1}, false},
        {"b.push(n) on a local also given an object", push, {LL, 6, LL, 1, CM, PUSH, 1}, false},
        {"n.push(n) on a number", push, {LL, 1, LL, 1, CM, PUSH, 1}, false},
        {"a[w].x", getProp, {LL, 0, LL, 2, GE, GP, X}, true, JitNative::jitArrayGetObjPropLongAddr()},
        {"a[n].length, any name", getProp, {LL, 0, LL, 1, GE, GP, LENGTH}, true},
        {"a[n][5], a number for a name", getProp, {LL, 0, LL, 1, GE, GP, FIVE}, false},
        {"a[n]", get, {LL, 0, LL, 1, LINE, 3, GE}, true, JitNative::jitArrayGetLongAddr()},
        {"a[d]", get, {LL, 0, LL, 3, GE}, false},
        {"a[s]", get, {LL, 0, LL, 5, GE}, false},
        {"a[a]", get, {LL, 0, LL, 0, GE}, false},
        {"a[n] = w", set, {LL, 0, LL, 1, LL, 2, SE}, true, JitNative::jitArraySetLongAddr()},
        {"a[n] = d", set, {LL, 0, LL, 1, LL, 3, SE}, false},
        {"a[n] = w on the local given nothing", set, {LL, 7, LL, 1, LL, 2, SE}, false},
        {"a.length", length, {LL, 0, GP, LENGTH}, true, JitNative::jitArrayLengthLongAddr()},
        {"a.size", length, {LL, 0, GP, SIZE}, false},
        {"n.length", length, {LL, 1, GP, LENGTH}, false},
        {"a.pop()", pop, {LL, 0, CM, POPNAME, 0}, true, JitNative::jitArrayPopLongAddr()},
        {"a.pop(n)", pop, {LL, 0, LL, 1, CM, POPNAME, 1}, false},
        {"a.pop() with an argument count of 1", pop, {LL, 0, CM, POPNAME, 1}, false},
        {"o.x = w", setProp, {LL, 4, LL, 2, SP, X, POP}, true, num},
        {"o.x = 'text'", setProp, {LL, 4, PC, TEXT, SP, X, POP}, true, str},
        {"o.x = s", setProp, {LL, 4, LL, 5, SP, X, POP}, true, str},
        {"o.x = a", setProp, {LL, 4, LL, 0, SP, X, POP}, true, obj},
        {"o.x = 5", setProp, {LL, 4, PC, FIVE, SP, X, POP}, true, num},
        {"o.x = 1.9, a fraction", setProp, {LL, 4, PC, FRACTION, SP, X, POP}, false},
        {"o.x = true", setProp, {LL, 4, PC, TRUE, SP, X, POP}, false},
        {"o.x = d, a double's bits", setProp, {LL, 4, LL, 3, SP, X, POP}, false},
        {"a.x = n on an array", setProp, {LL, 0, LL, 1, SP, X, POP}, false},
        {"o.x = n with a number routine only", store(num, 0, obj), {LL, 4, LL, 1, SP, X, POP}, false},
        {"o.x = n kept on the stack", setProp, {LL, 4, LL, 1, SP, X, RET}, false},
        {"o.x = n whose pop would end the code", setProp, {LL, 4, LL, 1, SP, X}, false},
        {"o[n] = w", setProp, {LL, 4, LL, 1, LL, 2, SE, POP}, false},
        {"o.5 = n, a number for a name", setProp, {LL, 4, LL, 1, SP, FIVE, POP}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> code = prefix;
        code.insert(code.end(), c.run.begin(), c.run.end());
        auto f = fn(code, constants, 0, static_cast<int32_t>(locals.size()));
        auto e = JitEmitter::create(512);
        // An accepted form has to consume its whole run, hence the comparison with the code size.
        // A decline is -1.
        EXPECT_EQ(c.form(*e, locals, *f, at), c.accepted ? static_cast<int32_t>(code.size()) : -1);
        if (!c.accepted) {
            // After a decline the caller may try another form at the same position, which works
            // only if neither bytes nor listing lines were left behind.
            EXPECT_EQ(e->position, 0);
            EXPECT_TRUE(e->asmTexts.empty());
        } else if (c.routine != 0) {
            // Exactly one load of the named routine is expected, so a run that calls another
            // routine, or the right one twice, fails. Rows with routine 0 check the position
            // alone.
            EXPECT_EQ(std::count(e->asmTexts.begin(), e->asmTexts.end(), helperLine(c.routine)), 1);
        }
        e->free();
    }
}

// Functions of one number parameter a (local 0), on a host that keeps the code but runs none.
TEST(Long64ObjectSteps, TakenAndRefused) {
    VxTest::Jit::Long64Scope scope;
    const std::vector<std::string> constants = {"'x", "'y", "3", "2.5", "'abc", "'Date", "'now", "'push", "'length"};
    const int32_t X = 0, Y = 1, THREE = 2, FRACTION = 3, ABC = 4, DATE = 5, NOW = 6, PUSH = 7, LENGTH = 8;
    const int32_t SUB = op(JsOp::SUB), JF = op(JsOp::JUMP_IF_FALSE);
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        int32_t locals;
        bool taken;
    };
    // The two jump rows depend on their indices. In {LL, 0, JF, 6, NO, RET, LL, 0, RET} index 6 is
    // the second LL, so one path returns an object and the other a number. In the length row index
    // 11 is the GLP, reached with local 1 holding either the array or the object, and no single
    // way of reading the length fits both.
    const Case cases[] = {
        {"{x: a, y: 3} returned", {NO, IPL, 0, X, PC, THREE, IP, Y, RET, RU}, 1, true},
        {"a literal stored and read", {NO, IPL, 0, X, SL, 1, GLP, 1, X, RET, RU}, 2, true},
        {"line markers between a literal's ops", {NO, IPL, 0, X, LINE, 1, PC, THREE, LINE, 1, IP, Y, LINE, 1, RET, RU}, 1, true},
        {"a + 3 as a value, which would wrap at 32 bits",
         {NO, op(JsOp::ADD_LOCAL_CONST), 0, THREE, IP, X, SL, 1, GLP, 1, X, RET}, 2, false},
        {"a * 3 as a value", {NO, op(JsOp::MUL_LOCAL_CONST), 0, THREE, IP, X, SL, 1, GLP, 1, X, RET}, 2, true},
        {"2.5 as a value", {NO, PC, FRACTION, IP, X, SL, 1, GLP, 1, X, RET}, 2, false},
        {"a string constant as a value", {NO, PC, ABC, IP, X, SL, 1, GLP, 1, X, RET}, 2, false},
        {"a string local as a value", {PC, ABC, SL, 1, NO, IPL, 1, X, SL, 2, GLP, 2, X, RET}, 3, false},
        {"a double local as a value", {PC, FRACTION, SL, 1, NO, IPL, 1, X, SL, 2, GLP, 2, X, RET}, 3, false},
        {"the time since a narrow local", {NO, LN, DATE, CM, NOW, 0, LL, 0, SUB, IP, X, SL, 1, GLP, 1, X, RET}, 2, false},
        {"the time since a wide local",
         {PC, THREE, SL, 1, LL, 0, op(JsOp::LOCAL_ADD_ASSIGN), 1, NO, LN, DATE, CM, NOW, 0, LL, 1, SUB, IP, X, SL, 2, GLP, 2, X, RET},
         3, true},
        {"a literal over a value on the stack", {LL, 0, NO, SL, 1, RET}, 2, false},
        {"an object and a number returned", {LL, 0, JF, 6, NO, RET, LL, 0, RET}, 1, false},
        {"an object returned where undefined is", {LL, 0, JF, 6, NO, RET, RU}, 1, false},
        {"an array's length", {NA, 0, SL, 1, GLP, 1, LENGTH, RET}, 2, true},
        {"a literal's length", {NO, IPL, 0, LENGTH, SL, 1, GLP, 1, LENGTH, RET}, 2, true},
        {"the length of a local given an array or an object",
         {NA, 0, SL, 1, LL, 0, JF, 11, NO, SL, 1, GLP, 1, LENGTH, RET}, 2, false},
        {"a string's length", {PC, ABC, SL, 1, GLP, 1, LENGTH, RET}, 2, true},
        {"a string's x", {PC, ABC, SL, 1, GLP, 1, X, RET}, 2, false},
        {"a literal pushed into an array", {NA, 0, SL, 1, LL, 1, NO, IPL, 0, X, LINE, 1, CM, PUSH, 1, POP, RU}, 2, true},
        {"a literal pushed into an object", {NO, SL, 1, LL, 1, NO, IPL, 0, X, CM, PUSH, 1, POP, RU}, 2, false},
        {"the value of a.push(n) returned", {NA, 0, SL, 1, LL, 1, LL, 0, CM, PUSH, 1, RET}, 2, false},
        {"a new array over a value on the stack", {LL, 0, NA, 0, SL, 1, RET}, 2, false},
        {"an element read back", {NA, 0, SL, 1, LL, 1, LL, 0, CM, PUSH, 1, POP, LL, 1, LL, 0, GE, RET}, 2, true},
        {"an array read before it is made", {LL, 1, LL, 0, GE, RET}, 2, false},
        {"o.x = a, which the classification refuses", {NO, SL, 1, LL, 1, LL, 0, SP, X, POP, RU}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = fn(c.code, constants, 1, c.locals);
        // Only the verdict is compared here; a refused function stays with the bytecode machine,
        // so false is a normal outcome and not an error.
        EXPECT_EQ(JitVm::tryCompile(*f, JitMode::LONG64, nullptr), c.taken);
    }
    // The flag is set while the literal is translated; this host runs nothing, so the function
    // stays in the bytecode machine with its record.
    auto returned = fn({NO, IPL, 0, X, RET, RU}, constants, 1, 1);
    ASSERT_TRUE(JitVm::tryCompile(*returned, JitMode::LONG64, nullptr));
    EXPECT_TRUE(returned->returnsObject);
    // A true result from tryCompile means that code was made, not that it will run: nativeCode
    // stays 0 on this host.
    EXPECT_EQ(returned->nativeCode, 0);
}

// A host that runs the code makes no value of a returned reference: such a function stays in
// the bytecode machine.
TEST(Long64ObjectSteps, AReturnedObjectIsRefusedWhereTheCodeRuns) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Jit::MemoryHost host;
    // This is the literal that the previous test saw taken, with the same parameter and local
    // counts. The host is what turns the answer to false.
    auto returned = fn({NO, IPL, 0, 0, RET, RU}, {"'x"}, 1, 1);
    EXPECT_FALSE(JitVm::tryCompile(*returned, JitMode::LONG64, nullptr));
    EXPECT_EQ(returned->nativeCode, 0);
    // Here the object goes into local 1 and only its x, a number, is returned, so no reference
    // leaves the function and the host can take it.
    auto stored = fn({NO, IPL, 0, 0, SL, 1, GLP, 1, 0, RET, RU}, {"'x"}, 1, 2);
    EXPECT_TRUE(JitVm::tryCompile(*stored, JitMode::LONG64, nullptr));
}

// The cell of o.x lies in the host's data memory, not in the code, which may then be executable
// without ever being writable; the skipped eight bytes stay in the code as laid out. A host
// without data memory gets no such read.
TEST(Long64ObjectSteps, TheCacheCellLiesBesideTheCode) {
    VxTest::Jit::Long64Scope scope;
    VxTest::Jit::MemoryHost host;
    auto f = fn({NO, SL, 0, GLP, 0, 0, RET}, {"'x"}, 0, 1);
    ASSERT_TRUE(JitVm::tryCompile(*f, JitMode::LONG64, nullptr));
    std::vector<uint8_t> code = host.code(*f, static_cast<size_t>(f->nativeSize));
    // 0x60 0x08 is bra.s over the next eight bytes: a long of 0 and a long of -1. The search looks
    // for all ten bytes, since the two of the branch alone could turn up elsewhere.
    const std::vector<uint8_t> skipped = {0x60, 0x08, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    auto branch = std::search(code.begin(), code.end(), skipped.begin(), skipped.end());
    ASSERT_NE(branch, code.end());
    // After the cell: move.l #name, -(sp); move.l a2, -(sp); move.l #cell, -(sp).
    const size_t at = static_cast<size_t>(branch - code.begin()) + skipped.size() + 6 + 2;
    // 0x2F 0x3C is move.l #immediate, -(sp). Checking it first makes sure that the four bytes read
    // below are that instruction's immediate.
    ASSERT_EQ(code[at], 0x2F);
    ASSERT_EQ(code[at + 1], 0x3C);
    uint32_t cell = 0;
    // The immediate is big-endian, so the bytes go in from the top: 40 00 00 14 would give
    // 0x40000014.
    for (size_t b = 2; b < 6; b++) cell = cell << 8 | code[at + b];
    // One data area must exist before begin() is read on the next line, hence an assertion that
    // ends the test.
    ASSERT_EQ(host.data.size(), 1u);
    const auto [area, size] = *host.data.begin();
    EXPECT_EQ(cell, static_cast<uint32_t>(area));
    EXPECT_GE(size, 8);
    // The area must not be one of the host's live code blocks; otherwise a write to the cell would
    // be a write to code.
    EXPECT_FALSE(host.live.count(area));
    std::vector<int32_t> contents;
    for (int64_t b = 0; b < 8; b++) contents.push_back(JitNative::readByte(area, b));
    // The cell starts with the same eight bytes that the branch skips in the code: four of zero,
    // then four of 0xFF.
    EXPECT_EQ(contents, (std::vector<int32_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    host.withData = false;
    auto without = fn({NO, SL, 0, GLP, 0, 0, RET}, {"'x"}, 0, 1);
    EXPECT_FALSE(JitVm::tryCompile(*without, JitMode::LONG64, nullptr));
    // The one area left is that of the first function; the refused translation added none.
    EXPECT_EQ(host.data.size(), 1u);
}

// A literal that reads the clock, or has properties, needs the routine for it: without one
// nothing is emitted and the step refuses.
TEST(Long64ObjectSteps, ALiteralNeedsItsRoutines) {
    namespace long64 = Vx::Js::Jit::long64;
    SlotInfo wide, owned;
    wide.isWide = true;
    wide.regHigh = 4;
    wide.reg = 5;
    owned.isLocalObject = true;
    owned.reg = 2;
    const SlotList locals = {wide, owned};
    // This is {t: Date.now() - w} stored into local 1. LN 1 and CM 2 0 read the clock, LL 0 and
    // SUB subtract the wide local, and IP 0 names the property t.
    auto f = fn({NO, LN, 1, CM, 2, 0, LL, 0, op(JsOp::SUB), IP, 0, SL, 1}, {"'t", "'Date", "'now"}, 0, 2);
    long64::FormRun into{*f, locals};
    long64::ObjectLiteral literal;
    // The scan fills the literal that the emitter calls below work from, so the test cannot go on
    // without it.
    ASSERT_TRUE(long64::scanObjectLiteral(into, 0, literal));
    EXPECT_TRUE(literal.readsClock);
    // The literal reads local 0 once, as the value subtracted from the clock.
    EXPECT_EQ(literal.reads, std::vector<int32_t>{0});
    // The first entry is the routine for a literal with one property, the only one this literal
    // needs; the other four may stay 0.
    const int64_t ids[5] = {JitNative::jitNewObject1NumAddr(), 0, 0, 0, 0}, none[5] = {0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        // The reference to an array keeps the length of five in the type, where a plain pointer
        // would lose it. It binds to ids or none, which outlive the table.
        const int64_t (&numbers)[5];
        int64_t clock;
        bool emitted;
    };
    const Case cases[] = {
        {"both routines", ids, JitNative::jitDateNowAddr(), true},
        {"no clock", ids, 0, false},
        {"no one-property routine", none, JitNative::jitDateNowAddr(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = JitEmitter::create(256);
        EXPECT_EQ(long64::emitObjectLiteral(*e, into, literal, JitNative::jitNewObjectEmptyAddr(), c.numbers, c.clock), c.emitted);
        // A refusal must leave the buffer empty, also when the clock is there and only the
        // property routine is not.
        EXPECT_EQ(e->position > 0, c.emitted);
        e->free();
    }
}

}  // namespace long64objects
