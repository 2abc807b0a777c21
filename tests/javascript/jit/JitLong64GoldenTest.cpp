// The slot access of the 64-bit value mode byte for byte against GNU as (goldens/make-long64-goldens
// remakes long64.golden): each operation for the four homes of a local, the string stores, the
// value sources, the double operands, the exit pieces, the forms of the op loop, its object
// steps, its calls and the loops' countdown, under the same names as the script's. References of strings and cache
// cells differ from run to run: the code's marked immediates that hold one read as 0 on both
// sides.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitLong64Objects.h"
#include "javascript/jit/m68k/JitM68kLoopBudget.h"
#include "tests/javascript/jit/Long64Callees.h"

namespace long64golden {

using Vx::Js::JsOp;
using Vx::Js::JsScope;
using Vx::Js::Jit::JitEmitter;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVm;
using Vx::Js::Jit::SlotInfo;
using Vx::Js::Jit::SlotList;

using Emit = std::function<void(JitEmitter&)>;

std::map<std::string, SlotInfo> homes() {
    SlotInfo narrowReg, wideReg, narrowSpill, wideSpill;
    narrowReg.reg = 3;
    wideReg.isWide = true;
    wideReg.regHigh = 6;
    wideReg.reg = 7;
    narrowSpill.isSpilled = true;
    narrowSpill.spillOffset = 4;
    wideSpill.isWide = wideSpill.isSpilled = true;
    wideSpill.spillOffset = 8;
    return {{"narrowReg", narrowReg}, {"wideReg", wideReg}, {"narrowSpill", narrowSpill}, {"wideSpill", wideSpill}};
}

// The strings of the constants, made once, so that the references the code holds can be found.
const std::vector<Vx::Ref<Vx::Lang::String>>& names() {
    static const std::vector<Vx::Ref<Vx::Lang::String>> all = [] {
        std::vector<Vx::Ref<Vx::Lang::String>> v;
        for (const char* name : {"Date", "now", "Math", "sign", "PI", "E", "abs", "max", "sqrt", "floor", "substring", "indexOf",
                                 "push", "pop", "length", "x", "y", "a", "b", "c", "d", "e", "text", "f", "k", "charCodeAt", "two",
                                 "one"})
            v.push_back(Vx::Lang::String::fromUtf8(name));
        return v;
    }();
    return all;
}

Vx::Js::JsValue named(const char* text) {
    for (const auto& s : names()) {
        if (s->equals(Vx::Lang::String::fromUtf8(text).get())) return Vx::Js::JsValue::fromString(s);
    }
    ADD_FAILURE() << "no constant " << text;
    return Vx::Js::JsValue();
}

// A compiled function whose local 0 lives at `home` (or whose locals are `locals`), holding `code`
// and the constants 3, "Date", "now", 5, -1, 200, 2.5, 7, 33, then "Math", "sign", "PI", "E",
// "abs", "max", "sqrt", "floor", "substring" and "indexOf" (9 to 18), then "push", "pop",
// "length", "x", "y", "a" to "e", "text" (19 to 29) and 4294967301 (30).
struct Source {
    Vx::Ref<Vx::Js::JsCompiledFunction> f = Vx::make<Vx::Js::JsCompiledFunction>();
    SlotList slots;
    Source(const SlotInfo& home, std::vector<int32_t> code) : Source(SlotList{home}, std::move(code)) {}
    Source(SlotList locals, std::vector<int32_t> code) : slots(std::move(locals)) {
        f->code = std::move(code);
        f->localCount = static_cast<int32_t>(slots.size());
        for (double x : {3.0}) f->constants.push_back(Vx::Js::JsValue::fromNumber(x));
        f->constants.push_back(named("Date"));
        f->constants.push_back(named("now"));
        for (double x : {5.0, -1.0, 200.0, 2.5, 7.0, 33.0}) f->constants.push_back(Vx::Js::JsValue::fromNumber(x));
        for (const char* name : {"Math", "sign", "PI", "E", "abs", "max", "sqrt", "floor", "substring", "indexOf", "push", "pop",
                                 "length", "x", "y", "a", "b", "c", "d", "e", "text"})
            f->constants.push_back(named(name));
        f->constants.push_back(Vx::Js::JsValue::fromNumber(4294967301.0));
        for (const char* name : {"f", "k", "charCodeAt", "two", "one"}) f->constants.push_back(named(name));
    }
};

constexpr int32_t op(JsOp o) { return static_cast<int32_t>(o); }

// What the golden of a literal adds after the object is made.
enum class LiteralTail { None, Store, Push };

// The number forms over the locals a2, a3, d6:d7, 4(a6) and a double at 8(a6) (locals 0 to 4).
void formCases(std::map<std::string, Emit>& c) {
    using Form = int32_t (*)(JitEmitter&, const SlotList&, const Vx::Js::JsCompiledFunction&, int32_t);
    auto locals = [] {
        std::map<std::string, SlotInfo> h = homes();
        SlotInfo a2 = h["narrowReg"], dbl = h["wideSpill"];
        a2.reg = 2;
        dbl.isDouble = true;
        return SlotList{a2, h["narrowReg"], h["wideReg"], h["narrowSpill"], dbl};
    };
    auto form = [&c, locals](const std::string& key, Form run, std::vector<int32_t> code) {
        c[key] = [locals, run, code](JitEmitter& e) {
            Source src(locals(), code);
            EXPECT_EQ(run(e, src.slots, *src.f, 0), static_cast<int32_t>(code.size()));
        };
    };
    const int32_t L = op(JsOp::LOAD_LOCAL), K = op(JsOp::PUSH_CONST);
    form("form_addTos_const5", JitVm::tryEmitLong64NumAddSubTos, {K, 3, op(JsOp::ADD)});
    form("form_subTos_constM1", JitVm::tryEmitLong64NumAddSubTos, {K, 4, op(JsOp::SUB)});
    form("form_addTos_narrowSpill", JitVm::tryEmitLong64NumAddSubTos, {L, 3, op(JsOp::ADD)});
    form("form_and_spill_narrow", JitVm::tryEmitLong64BitwiseBin, {L, 3, L, 1, op(JsOp::BIT_AND)});
    form("form_xor_narrow_const200", JitVm::tryEmitLong64BitwiseBin, {L, 1, K, 5, op(JsOp::BIT_XOR)});
    form("form_shl_narrow_const33", JitVm::tryEmitLong64BitwiseBin, {L, 1, K, 8, op(JsOp::SHL)});
    form("form_shr_spill_narrow", JitVm::tryEmitLong64BitwiseBin, {L, 3, L, 1, op(JsOp::SHR)});
    form("form_not_narrow", JitVm::tryEmitLong64BitwiseNot, {L, 1, op(JsOp::BIT_NOT)});
    form("form_lt_a2_a3", JitVm::tryEmitLong64NumEq, {L, 0, L, 1, op(JsOp::LT)});
    form("form_ge_a2_a3", JitVm::tryEmitLong64NumEq, {L, 0, L, 1, op(JsOp::GE)});
    form("form_strictEq_a2_a3", JitVm::tryEmitLong64NumEq, {L, 0, L, 1, op(JsOp::STRICT_EQ)});
    form("form_strictNe_a2_a3", JitVm::tryEmitLong64NumEq, {L, 0, L, 1, op(JsOp::STRICT_NE)});
    auto doubles = [](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, int32_t pc) {
        return JitVm::tryEmitLong64DoubleArith(e, s, f, pc, JitNative::jitDoubleAddAddr(), JitNative::jitDoubleSubAddr(),
                                               JitNative::jitDoubleMulAddr(), JitNative::jitDoubleDivAddr(),
                                               JitNative::jitIntToDoubleAddr());
    };
    const int32_t N = op(JsOp::LOAD_NAME), CM = op(JsOp::CALL_METHOD);
    auto math = [](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, int32_t pc) {
        return JitVm::tryEmitLong64MathCall(e, f, pc, s, JitNative::jitDoubleSqrtAddr(), JitNative::jitDoublePowAddr(),
                                            JitNative::jitIntToDoubleAddr());
    };
    auto mathConst = [](JitEmitter& e, const SlotList&, const Vx::Js::JsCompiledFunction& f, int32_t pc) {
        return JitVm::tryEmitLong64MathConst(e, f, pc);
    };
    form("form_math_floor_a3", math, {N, 9, L, 1, CM, 16, 1});
    form("form_math_sign_a3", math, {N, 9, L, 1, CM, 10, 1});
    form("form_math_abs_m1", math, {N, 9, K, 4, CM, 13, 1});
    form("form_math_max_a2_a3", math, {N, 9, L, 0, L, 1, CM, 14, 2});
    form("form_math_sqrt_a3", math, {N, 9, L, 1, CM, 15, 1});
    form("form_math_pi", mathConst, {N, 9, op(JsOp::GET_PROP), 11});
    form("form_math_e", mathConst, {N, 9, op(JsOp::GET_PROP), 12});
    // Strings: a2 and a3 string locals, a4 an owned one (locals 0, 1 and 2 in a list of their own).
    auto strings = [](const std::string& key, std::map<std::string, Emit>& into, std::vector<int32_t> code, Form run) {
        into[key] = [code, run](JitEmitter& e) {
            SlotInfo a, b, owned;
            a.isString = b.isString = owned.isString = owned.isLocalString = true;
            a.reg = 2;
            b.reg = 3;
            owned.reg = 4;
            Source src(SlotList{a, b, owned}, code);
            EXPECT_EQ(run(e, src.slots, *src.f, 0), static_cast<int32_t>(code.size()));
        };
    };
    strings("form_string_strictNe_a2_a3", c, {L, 0, L, 1, op(JsOp::STRICT_NE)},
            [](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, int32_t pc) {
                return JitVm::tryEmitLong64StringEq(e, s, f, pc, JitNative::jitStrEqAddr());
            });
    strings("form_string_concat_a2_a3_a4", c, {L, 0, L, 1, op(JsOp::ADD), op(JsOp::STORE_LOCAL), 2},
            [](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, int32_t pc) {
                return JitVm::tryEmitLong64StringConcat(e, s, f, pc, JitNative::jitStrConcatAddr(), JitNative::jitArcDecAddr());
            });
    // s.substring(5, n) with the number n in a3.
    c["form_string_substring_a2_5_a3_a4"] = [](JitEmitter& e) {
        SlotInfo a, n, owned;
        a.isString = owned.isString = owned.isLocalString = true;
        a.reg = 2;
        n.reg = 3;
        owned.reg = 4;
        Source src(SlotList{a, n, owned}, {op(JsOp::LOAD_LOCAL), 0, op(JsOp::PUSH_CONST), 3, op(JsOp::LOAD_LOCAL), 1,
                                           op(JsOp::CALL_METHOD), 17, 2, op(JsOp::STORE_LOCAL), 2});
        EXPECT_EQ(JitVm::tryEmitLong64StringSubstring(e, src.slots, *src.f, 0, JitNative::jitStrSubstringAddr(),
                                                      JitNative::jitArcDecAddr()),
                  11);
    };
    strings("form_string_indexOf_a2_a3", c, {L, 0, L, 1, op(JsOp::CALL_METHOD), 18, 1},
            [](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, int32_t pc) {
                return JitVm::tryEmitLong64StringIndexOf(e, s, f, pc, JitNative::jitStrIndexOfAddr(), JitNative::jitStrLastIndexOfAddr());
            });
    form("form_doubleAdd_int_double", doubles, {L, 1, L, 4, op(JsOp::ADD)});
    form("form_doubleDiv_double_const7", doubles, {L, 4, K, 7, op(JsOp::DIV)});
}

// The object steps and the array and property-store forms over: an array local in a2 (0), a
// number in a3 (1), a wide number in d6:d7 (2), an array local spilled at 4(a6) (3), an object
// local in a4 (4) and a string in a5 (5). Every run follows a prefix that gives locals 0 and 3
// their arrays and local 4 its object.
void objectCases(std::map<std::string, Emit>& c) {
    const int32_t L = op(JsOp::LOAD_LOCAL), K = op(JsOp::PUSH_CONST), S = op(JsOp::STORE_LOCAL), CM = op(JsOp::CALL_METHOD),
                  NO = op(JsOp::NEW_OBJECT), IP = op(JsOp::INIT_PROP), IPL = op(JsOp::INIT_PROP_FROM_LOCAL),
                  GE = op(JsOp::GET_ELEM), GP = op(JsOp::GET_PROP), LINE = op(JsOp::LINE);
    const std::vector<int32_t> prefix = {op(JsOp::NEW_ARRAY), 0, S, 0, op(JsOp::NEW_ARRAY), 0, S, 3, NO, S, 4};
    const auto at = static_cast<int32_t>(prefix.size());
    auto locals = [] {
        SlotInfo array, number, wide, spilledArray, object, text;
        array.isLocalObject = spilledArray.isLocalObject = object.isLocalObject = true;
        array.reg = 2;
        number.reg = 3;
        wide.isWide = true;
        wide.regHigh = 6;
        wide.reg = 7;
        spilledArray.isSpilled = true;
        spilledArray.spillOffset = 4;
        object.reg = 4;
        text.isString = true;
        text.reg = 5;
        return SlotList{array, number, wide, spilledArray, object, text};
    };
    using Step = std::function<int32_t(JitEmitter&, const Source&)>;
    auto add = [&c, prefix, locals](const std::string& key, std::vector<int32_t> run, Step step) {
        std::vector<int32_t> code = prefix;
        code.insert(code.end(), run.begin(), run.end());
        c[key] = [locals, code, step](JitEmitter& e) {
            Source src(locals(), code);
            EXPECT_EQ(step(e, src), static_cast<int32_t>(code.size()));
        };
    };
    using Form = int32_t (*)(JitEmitter&, const SlotList&, const Vx::Js::JsCompiledFunction&, int32_t, int64_t);
    auto form = [at](Form run, int64_t id) {
        return [at, run, id](JitEmitter& e, const Source& src) { return run(e, src.slots, *src.f, at, id); };
    };
    // Literals: the new object into a4, returned, or pushed into the array in a2 (loaded first).
    auto literal = [at](int32_t from, LiteralTail tail) {
        return [at, from, tail](JitEmitter& e, const Source& src) {
            Vx::Js::Jit::long64::FormRun r{*src.f, src.slots};
            Vx::Js::Jit::long64::ObjectLiteral lit;
            EXPECT_TRUE(Vx::Js::Jit::long64::scanObjectLiteral(r, at + from, lit));
            const int64_t numbers[5] = {JitNative::jitNewObject1NumAddr(), JitNative::jitNewObject2NumAddr(),
                                        JitNative::jitNewObject3NumAddr(), JitNative::jitNewObject4NumAddr(),
                                        JitNative::jitNewObject5NumAddr()};
            EXPECT_TRUE(Vx::Js::Jit::long64::emitObjectLiteral(e, r, lit, JitNative::jitNewObjectEmptyAddr(), numbers,
                                                               JitNative::jitDateNowAddr()));
            if (tail == LiteralTail::Store)
                Vx::Js::Jit::long64::emitOwnedStore(e, src.slots[static_cast<size_t>(lit.target)], JitNative::jitArcDecAddr());
            if (tail == LiteralTail::Push)
                Vx::Js::Jit::long64::emitPushIntoArray(e, src.slots[static_cast<size_t>(lit.target)], JitNative::jitArrayPushObjAddr(),
                                                       JitNative::jitArcDecAddr());
            return lit.next;
        };
    };
    add("object_x_a3_y_3_into_a4", {NO, IPL, 1, 22, K, 0, IP, 23, S, 4}, literal(0, LiteralTail::Store));
    add("object_five_returned", {NO, K, 0, IP, 24, K, 3, IP, 25, IPL, 2, 26, K, 4, IP, 27, L, 1, IP, 28, op(JsOp::RETURN)},
        literal(0, LiteralTail::None));
    add("object_empty_returned", {NO, op(JsOp::RETURN)}, literal(0, LiteralTail::None));
    add("object_x_d6_pushed_into_a2", {L, 0, NO, IPL, 2, 22, LINE, 1, CM, 19, 1}, literal(2, LiteralTail::Push));
    add("array_new_into_a4", {op(JsOp::NEW_ARRAY), 0, S, 4}, [at](JitEmitter& e, const Source& src) {
        Vx::Js::Jit::long64::emitNewArray(e, src.slots[4], JitNative::jitNewArrayEmptyAddr(), JitNative::jitArcDecAddr());
        return at + 4;
    });
    auto property = [at](JitEmitter& e, const Source& src) {
        Vx::Js::Jit::long64::FormRun r{*src.f, src.slots};
        EXPECT_TRUE(Vx::Js::Jit::long64::emitLocalPropertyRead(e, r, at, JitNative::jitStrLengthAddr(),
                                                               JitNative::jitArrayLengthLongAddr()));
        return at + 3;
    };
    const int32_t GLP = op(JsOp::GET_LOCAL_PROP);
    add("property_x_of_a4_through_the_cell", {GLP, 4, 22}, property);
    add("property_length_of_a4_through_the_cell", {GLP, 4, 21}, property);
    add("property_length_of_the_string_a5", {GLP, 5, 21}, property);
    add("property_length_of_the_spilled_array", {GLP, 3, 21}, property);
    add("array_push_a3_into_a2", {L, 0, L, 1, LINE, 1, CM, 19, 1}, form(JitVm::tryEmitLong64ArrayPush, JitNative::jitArrayPushNumAddr()));
    add("array_get_x_of_a2_at_d6", {L, 0, L, 2, GE, GP, 22},
        form(JitVm::tryEmitLong64ArrayGetObjProp, JitNative::jitArrayGetObjPropLongAddr()));
    add("array_get_spilled_at_a3", {L, 3, L, 1, LINE, 1, GE}, form(JitVm::tryEmitLong64ArrayGet, JitNative::jitArrayGetLongAddr()));
    add("array_set_a2_at_a3_to_d6", {L, 0, L, 1, L, 2, op(JsOp::SET_ELEM)},
        form(JitVm::tryEmitLong64ArraySet, JitNative::jitArraySetLongAddr()));
    add("array_length_of_a2", {L, 0, GP, 21}, form(JitVm::tryEmitLong64ArrayLength, JitNative::jitArrayLengthLongAddr()));
    add("array_pop_spilled", {L, 3, CM, 20, 0}, form(JitVm::tryEmitLong64ArrayPop, JitNative::jitArrayPopLongAddr()));
    auto store = [at](JitEmitter& e, const Source& src) {
        return JitVm::tryEmitLong64SetProp(e, src.slots, *src.f, at, JitNative::jitSetPropNumAddr(), JitNative::jitSetPropStrAddr(),
                                           JitNative::jitSetPropObjAddr());
    };
    const int32_t SP = op(JsOp::SET_PROP), POP = op(JsOp::POP);
    add("setProp_x_of_a4_to_d6", {L, 4, L, 2, SP, 22, POP}, store);
    add("setProp_x_of_a4_to_4294967301", {L, 4, K, 30, SP, 22, POP}, store);
    add("setProp_x_of_a4_to_text", {L, 4, K, 29, LINE, 1, SP, 22, POP}, store);
    add("setProp_x_of_a4_to_the_string_a5", {L, 4, L, 5, SP, 22, POP}, store);
    add("setProp_x_of_a4_to_the_array_a2", {L, 4, L, 0, SP, 22, POP}, store);
}

// The calls over the object o in a2, the number n in a3, the string s in a4, the object p in a5,
// the wide x in d6:d7, a spilled number at 4(a6) and the spilled object q at 8(a6) (locals 0 to
// 6); the callees two (a 32-bit translation) and one (a 64-bit one) have their code at 0x12340
// and 0x12400.
void callCases(std::map<std::string, Emit>& c) {
    auto locals = [] {
        SlotList s(7);
        for (int32_t i = 0; i < 4; i++) s[static_cast<size_t>(i)].reg = 2 + i;
        s[0].isObject = s[3].isObject = s[2].isString = true;
        s[4].isWide = true;
        s[4].regHigh = 6;
        s[4].reg = 7;
        s[5].isSpilled = s[6].isSpilled = s[6].isObject = true;
        s[5].spillOffset = 4;
        s[6].spillOffset = 8;
        return s;
    };
    using Run = std::function<int32_t(JitEmitter&, const SlotList&, const Vx::Js::JsCompiledFunction&, JsScope*)>;
    // `stopping`: one's code may leave by its stop exit (its stop word a cell of the data area,
    // which reads as 0).
    auto call = [&c, locals](const std::string& key, std::vector<int32_t> code, Run run, bool stopping = false) {
        c[key] = [locals, code, run, stopping](JitEmitter& e) {
            Source src(locals(), code);
            VxTest::Jit::Callees callees;
            callees.give("two", 0x00012340, Vx::Js::Jit::JitMode::INT32);
            callees.give("one", 0x00012400, Vx::Js::Jit::JitMode::LONG64, stopping ? e.takeData(8, 8) + 4 : 0);
            EXPECT_EQ(run(e, src.slots, *src.f, callees.scope), static_cast<int32_t>(code.size()));
            EXPECT_EQ(e.stopBranches.size(), stopping ? 1u : 0u);
        };
    };
    const int32_t L = op(JsOp::LOAD_LOCAL), K = op(JsOp::PUSH_CONST), CM = op(JsOp::CALL_METHOD), POP = op(JsOp::POP),
                  SEVEN = 7, F = 31, KK = 32, CHAR_CODE_AT = 33, TWO = 34, ONE = 35;
    auto direct = [](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, JsScope* scope) {
        return JitVm::tryEmitLong64Call(e, f, scope, s, 0);
    };
    auto member = [](JitVm::MemberShape shape, Vx::Js::Jit::JitHelper id) {
        return [shape, id](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, JsScope*) {
            return JitVm::tryEmitLong64GenericMember(e, s, f, 0, shape, JitNative::helperAddr(id));
        };
    };
    auto varargs = [](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, JsScope*) {
        return JitVm::tryEmitLong64GenericMemberVarargs(e, s, f, 0, JitNative::jitArgsAllocAddr(), JitNative::jitArgsAddNumAddr(),
                                                        JitNative::jitArgsAddStrAddr(), JitNative::jitArgsAddObjAddr(),
                                                        JitNative::jitInvokeGenericVoidAddr(),
                                                        JitNative::jitInvokeGenericNumReturnAddr(), JitNative::jitArcDecAddr());
    };
    using Vx::Js::Jit::JitHelper;
    using Shape = JitVm::MemberShape;
    call("form_call_int32_two_a3_5", {op(JsOp::LOAD_NAME), TWO, L, 1, K, 3, op(JsOp::CALL), 2}, direct);
    call("form_call_long64_one_spill", {op(JsOp::LOAD_NAME), ONE, L, 5, op(JsOp::CALL), 1}, direct);
    call("form_call_stopping_one_spill", {op(JsOp::LOAD_NAME), ONE, L, 5, op(JsOp::CALL), 1}, direct, true);
    call("form_dateNow", {op(JsOp::LOAD_NAME), 1, CM, 2, 0}, [](JitEmitter& e, const SlotList&, const Vx::Js::JsCompiledFunction& f, JsScope*) {
        return JitVm::tryEmitLong64KnownCallMethod(e, f, 0, JitNative::jitDateNowAddr());
    });
    call("form_member_log_a2_5", {L, 0, K, 3, CM, F, 1, POP}, member(Shape::Num1Void, JitHelper::InvokeMember1NumVoid));
    call("form_member_x_f_a3_7", {L, 0, L, 1, K, SEVEN, CM, F, 2, op(JsOp::STORE_LOCAL), 4},
         member(Shape::Num2Return, JitHelper::InvokeMember2NumNumReturn));
    call("form_member_m_q", {L, 0, L, 6, CM, F, 1, POP}, member(Shape::Obj1Void, JitHelper::InvokeMember1ObjVoid));
    call("form_member_m_k", {L, 0, K, KK, CM, F, 1, POP}, member(Shape::Str1Void, JitHelper::InvokeMember1StrVoid));
    call("form_member_f_s_3_p", {L, 0, L, 2, K, 0, L, 3, CM, F, 3, POP}, varargs);
    call("form_member_x_f_3_k", {L, 0, K, 0, K, KK, CM, F, 2, op(JsOp::STORE_LOCAL), 4}, varargs);
    call("form_string_charCodeAt_a4_2_5", {L, 2, K, 6, CM, CHAR_CODE_AT, 1}, [](JitEmitter& e, const SlotList& s, const Vx::Js::JsCompiledFunction& f, JsScope*) {
        return JitVm::tryEmitLong64StringCharCodeAt(e, s, f, 0, JitNative::jitStrCharCodeAtAddr());
    });
}

std::map<std::string, Emit> corpus() {
    std::map<std::string, Emit> c;
    // The time limit's countdown at a loop head (both 68020 modes), one step and the head's check.
    c["loopBudget_countdown_step_check"] = [](JitEmitter& e) {
        Source src(SlotList{}, {op(JsOp::JUMP), 0});
        Vx::Js::Jit::JitM68kLoopBudget budget(*src.f);
        EXPECT_TRUE(budget.takeWord(e, 8));
        EXPECT_TRUE(budget.isHead(0));
        budget.countdown(e);
        const int64_t stopExit = e.mark();
        e.rts();
        EXPECT_TRUE(budget.emitChecks(e, stopExit));
    };
    // The first instruction of a stop exit: the mark of the stop word after the budget word.
    c["loopBudget_stop_exit_mark"] = [](JitEmitter& e) {
        Source src(SlotList{}, {op(JsOp::JUMP), 0});
        Vx::Js::Jit::JitM68kLoopBudget budget(*src.f);
        EXPECT_TRUE(budget.takeWord(e, 8));
        EXPECT_TRUE(budget.markStopped(e));
        EXPECT_EQ(budget.stopWord(), e.dataBase + 4);
    };
    const int64_t release = JitNative::jitArcDecAddr(), retain = JitNative::jitArcIncAddr();
    const int64_t dateNow = JitNative::jitDateNowAddr(), intToDouble = JitNative::jitIntToDoubleAddr();
    for (const auto& [name, s] : homes()) {
        for (auto [hi, lo] : {std::pair{0, 1}, {2, 3}, {6, 7}}) {
            std::string pair = name + "_" + std::to_string(hi) + "_" + std::to_string(lo);
            c["loadPair_" + pair] = [s = s, hi = hi, lo = lo](JitEmitter& e) { JitVm::long64LoadSlotIntoDPair(e, s, hi, lo); };
            c["storePair_" + pair] = [s = s, hi = hi, lo = lo](JitEmitter& e) { JitVm::long64StoreDPairIntoSlot(e, s, hi, lo); };
        }
        for (int32_t d : {1, 2, 7}) {
            c["loadD_" + name + "_" + std::to_string(d)] = [s = s, d](JitEmitter& e) { JitVm::long64LoadSlotIntoD(e, s, d); };
            c["storeD_" + name + "_" + std::to_string(d)] = [s = s, d](JitEmitter& e) { JitVm::long64StoreDIntoSlot(e, s, d); };
        }
        c["inc_" + name] = [s = s](JitEmitter& e) { JitVm::long64IncSlot(e, s); };
        c["dec_" + name] = [s = s](JitEmitter& e) { JitVm::long64DecSlot(e, s); };
        c["push_" + name] = [s = s](JitEmitter& e) { JitVm::long64PushSlotToSp(e, s); };
        auto source = [&c, s = s, dateNow](const std::string& key, std::vector<int32_t> code) {
            c[key] = [s, code, dateNow](JitEmitter& e) {
                Source src(s, code);
                JitVm::long64EmitValueSourceIntoDPair(e, src.slots, *src.f, 0, dateNow);
            };
        };
        source("source_load_" + name, {op(JsOp::LOAD_LOCAL), 0});
        if (!s.isWide) {
            source("source_add_" + name, {op(JsOp::ADD_LOCAL_CONST), 0, 0});
            source("source_sub_" + name, {op(JsOp::SUB_LOCAL_CONST), 0, 0});
            source("source_mul_" + name, {op(JsOp::MUL_LOCAL_CONST), 0, 0});
        }
        source("source_elapsed_" + name,
               {op(JsOp::LOAD_NAME), 1, op(JsOp::CALL_METHOD), 2, 0, op(JsOp::LOAD_LOCAL), 0, op(JsOp::SUB)});
    }
    auto withString = [](SlotInfo s) {
        s.isString = s.isLocalString = true;
        return s;
    };
    for (const char* name : {"narrowReg", "narrowSpill"}) {
        SlotInfo s = withString(homes()[name]);
        c[std::string("storeString_") + name] = [s, release, retain](JitEmitter& e) {
            JitVm::long64StoreLocalStringSlot(e, s, release, retain);
        };
        c[std::string("storeStringOwning_") + name] = [s, release](JitEmitter& e) {
            JitVm::long64StoreLocalStringSlotOwning(e, s, release);
        };
    }
    for (auto [key, k] : {std::pair{"source_const_5", 3}, {"source_const_m1", 4}, {"source_const_200", 5}}) {
        c[key] = [k = k](JitEmitter& e) {
            Source src(homes()["narrowReg"], {op(JsOp::PUSH_CONST), k});
            JitVm::long64EmitValueSourceIntoDPair(e, src.slots, *src.f, 0, 0);
        };
    }
    c["doubleConst_2_5"] = [](JitEmitter& e) {
        Source src(homes()["narrowReg"], {op(JsOp::PUSH_CONST), 6});
        ASSERT_TRUE(JitVm::isOperandDouble(src.slots, *src.f, 0));
        JitVm::loadDoubleOperand(e, src.slots, *src.f, 0, 0, 1);
    };
    c["promote_const_7"] = [intToDouble](JitEmitter& e) {
        Source src(homes()["narrowReg"], {op(JsOp::PUSH_CONST), 7});
        ASSERT_TRUE(JitVm::isOperandPromotableInt(src.slots, *src.f, 0));
        JitVm::promoteIntOperand(e, src.slots, *src.f, 0, 2, 3, intToDouble);
    };
    c["promote_narrowReg"] = [intToDouble](JitEmitter& e) {
        Source src(homes()["narrowReg"], {op(JsOp::LOAD_LOCAL), 0});
        ASSERT_TRUE(JitVm::isOperandPromotableInt(src.slots, *src.f, 0));
        JitVm::promoteIntOperand(e, src.slots, *src.f, 0, 0, 1, intToDouble);
    };
    c["doubleLocal_wideSpill"] = [](JitEmitter& e) {
        SlotInfo d = homes()["wideSpill"];
        d.isDouble = true;
        Source src(d, {op(JsOp::LOAD_LOCAL), 0});
        ASSERT_TRUE(JitVm::isOperandDouble(src.slots, *src.f, 0));
        ASSERT_FALSE(JitVm::isOperandPromotableInt(src.slots, *src.f, 0));
        JitVm::loadDoubleOperand(e, src.slots, *src.f, 0, 2, 3);
    };
    c["exitArc_two"] = [release, withString](JitEmitter& e) {
        SlotInfo a = withString(SlotInfo{});
        a.reg = 2;
        SlotInfo plain;
        plain.reg = 3;
        SlotInfo b = withString(SlotInfo{});
        b.isSpilled = true;
        b.spillOffset = 0;
        JitVm::long64EmitExitArc(e, {a, plain, b}, release);
    };
    c["teardown_12"] = [](JitEmitter& e) { JitVm::long64EmitFrameTeardown(e, 12); };
    formCases(c);
    objectCases(c);
    callCases(c);
    return c;
}

std::map<std::string, std::string> goldens() {
    std::map<std::string, std::string> table;
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/javascript/jit/goldens/long64.golden");
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string bytes = line.substr(colon + 1);
        if (!bytes.empty() && bytes[0] == ' ') bytes.erase(0, 1);
        table[line.substr(0, colon)] = bytes;
    }
    return table;
}

// The code's bytes, with the marked immediates that hold a string's reference or a cell of the
// data area read as 0.
std::string hexOf(const JitEmitter& e) {
    std::vector<int32_t> bytes;
    for (int64_t i = 0; i < e.position; i++) bytes.push_back(JitNative::readByte(e.codeBase, i));
    auto low32 = [](int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); };
    for (size_t k = 0; k + 1 < e.variableMarks.size(); k += 2) {
        const int32_t from = e.variableMarks[k];
        if (e.variableMarks[k + 1] != 4 || from < 0 || from + 4 > e.position) continue;
        uint32_t value = 0;
        for (int32_t b = 0; b < 4; b++) value = value << 8 | static_cast<uint32_t>(bytes[static_cast<size_t>(from + b)]);
        bool reference = e.dataBase != 0 && value >= low32(e.dataBase) && value < low32(e.dataBase + e.dataCapacity);
        for (const auto& name : names()) reference = reference || value == low32(JitNative::rawRef(name.get()));
        if (reference)
            for (int32_t b = 0; b < 4; b++) bytes[static_cast<size_t>(from + b)] = 0;
    }
    std::string text;
    char pair[3];
    for (int32_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

}  // namespace long64golden

TEST(JitLong64Golden, SlotAccessMatchesGnuAs) {
    std::map<std::string, std::string> expected = long64golden::goldens();
    std::map<std::string, long64golden::Emit> cases = long64golden::corpus();
    ASSERT_EQ(expected.size(), cases.size()) << "the tables of make-long64-goldens and this test differ";
    for (const auto& [caseName, emit] : cases) {
        SCOPED_TRACE(caseName);
        auto e = Vx::Js::Jit::JitEmitter::create(256);
        emit(*e);
        EXPECT_FALSE(e->spoilt());
        ASSERT_TRUE(expected.count(caseName)) << "no golden line";
        EXPECT_EQ(long64golden::hexOf(*e), expected[caseName]);
    }
}
