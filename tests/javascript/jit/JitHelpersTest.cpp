// The routines generated code calls back into the engine through: number conversions both ways,
// 32-bit array indexes, wrong kinds and null references that give 0 or change nothing, objects
// made in the interpreter's heap, property stores, member calls with their results, argument
// lists, and exceptions of the called code passing through.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/lang/Date.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/jit/JitHelpers.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"

namespace {

using Vx::Js::JsValue;
using Vx::Js::Jit::JitArgumentList;
using Vx::Js::Jit::JitHelpers;
using H = JitHelpers;

Vx::Ref<Vx::Lang::String> s(const char* text) { return Vx::Lang::String::fromUtf8(text); }

// A runtime whose interpreter the helpers use, with the script's globals at hand.
struct Helpers : ::testing::Test {
    // The member exists before the constructor body runs, so there is an interpreter to hand over.
    // The destructor body runs before members are destroyed, so the helpers' shared pointer is
    // cleared while the runtime is still alive and no later test starts with it set.
    Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    Helpers() { H::setInterp(&runtime->interpreter()); }
    ~Helpers() override { H::setInterp(nullptr); }

    // A script that raises is reported with its source and message, then raised again, so the test
    // stops there instead of going on with a value it never got.
    JsValue run(const char* source) {
        try {
            return runtime->run(s(source));
        } catch (Vx::RaisedBase& raised) {
            ADD_FAILURE() << source << ": " << raised.message()->toStdString();
            throw;
        }
    }
    // A name the script never defined comes back as undefined rather than as an empty optional.
    JsValue global(const char* name) { return runtime->getGlobal(s(name)).value_or(JsValue::fromUndefined()); }
    // Reads the number field without looking at the kind, so it only means something for globals
    // that hold a number.
    double number(const char* name) { return global(name).numberValue; }
    std::string text(const JsValue& v) { return v.debugString()->toStdString(); }
};

TEST_F(Helpers, ArrayElementsReadAsTruncatedNumbersAtThirtyTwoBitIndexes) {
    // 0 / 0 is NaN and reads 0. 10^300 and -Infinity lie outside 64 bits and stop at the largest
    // and smallest value instead of wrapping.
    JsValue a = run("[1.9, -2.5, 'x', true, 0 / 0, Math.pow(10, 300), -1 / 0, 5]");
    const std::vector<std::pair<int64_t, int64_t>> reads = {
        {0, 1}, {1, -2}, {2, 0}, {3, 0}, {4, 0}, {5, INT64_MAX}, {6, INT64_MIN}, {7, 5}, {8, 0}, {-1, 0},
        // Only the low 32 bits index: 2^32 is element 0, 2^32 + 1 element 1, 2^32 - 1 is -1.
        {4294967296, 1}, {4294967297, -2}, {4294967295, 0}};
    for (auto [index, expected] : reads) EXPECT_EQ(H::arrayGetLong(&a, index), expected) << index;
    EXPECT_EQ(H::arrayLengthLong(&a), 8);
}

TEST_F(Helpers, WrongKindsAndNullReferencesGiveZeroAndChangeNothing) {
    JsValue object = run("({a: 1})");
    JsValue string = JsValue::fromString(s("abc"));
    JsValue number = JsValue::fromNumber(3);
    JsValue undefined = JsValue::fromUndefined();
    JsValue array = run("[ 1, 2 ]");
    // The null needs the cast: a bare nullptr has a type of its own, and the list's element type
    // could not be deduced.
    for (const JsValue* v : {&object, &string, &number, &undefined, static_cast<JsValue*>(nullptr)}) {
        SCOPED_TRACE(v ? text(*v) : "null");
        EXPECT_EQ(H::arrayGetLong(v, 0), 0);
        EXPECT_EQ(H::arrayLengthLong(v), 0);
        EXPECT_EQ(H::arrayPopLong(v), 0);
        EXPECT_EQ(H::arrayGetObjPropLong(v, 0, s("a")), 0);
        // These four return nothing, so the text of the object after the loop shows that they
        // changed nothing. Index -1 does not raise here, though it does on a real array: the kind
        // is checked before the index.
        H::arrayPushNum(v, 7);
        H::arrayPushObj(v, &number);
        H::arraySetLong(v, 0, 7);
        H::arraySetLong(v, -1, 7);
    }
    EXPECT_EQ(text(object), "{ a: 1 }");
    // Stores go into plain objects only.
    for (const JsValue* v : {&array, &string, &undefined, static_cast<JsValue*>(nullptr)}) {
        // Numeric, string and object stores each have a routine of their own, so each must turn
        // the receiver away itself. For the array, the text below would show an added property or
        // element.
        H::setPropNum(v, s("b"), 2);
        H::setPropStr(v, s("b"), s("t"));
        H::setPropObj(v, s("b"), &number);
    }
    EXPECT_EQ(text(array), "[ 1, 2 ]");
    // A null name stores nothing and reads 0.
    H::setPropNum(&object, nullptr, 2);
    EXPECT_EQ(object.objectValue->size(), 1);
    JsValue holder = run("[{a: 3}]");
    // Element 0 is an object with a number in it, so the 0 can only come from the missing name.
    EXPECT_EQ(H::arrayGetObjPropLong(&holder, 0, nullptr), 0);
}

TEST_F(Helpers, ArrayWritesPushesAndPops) {
    JsValue a = run("[ 1, 2 ]");
    // 2^53 + 1 has no exact double, so it is stored as its even neighbour 2^53, which ends in 992.
    H::arrayPushNum(&a, 9007199254740993);
    EXPECT_EQ(a.arrayValue->get(2)->numberValue, 9007199254740992.0);
    // The array has three elements, so writing index 6 fills 3 to 5 with undefined and makes the
    // length 7.
    H::arraySetLong(&a, 6, 7);
    EXPECT_EQ(text(a), "[ 1, 2, 9007199254740992, undefined, undefined, undefined, 7 ]");
    // A negative index (also 2^32 - 1, whose low 32 bits are -1) raises and leaves the array.
    for (int64_t index : {int64_t{-1}, int64_t{4294967295}}) {
        // Caught by hand because the message matters: for 4294967295 it must also name -1, the
        // index after the cut to 32 bits.
        try {
            H::arraySetLong(&a, index, 7);
            ADD_FAILURE() << "no exception at " << index;
        } catch (Vx::RaisedBase& raised) {
            EXPECT_NE(raised.message()->toStdString().find("Index out of bounds -1"), std::string::npos);
        }
    }
    EXPECT_EQ(H::arrayLengthLong(&a), 7);
    JsValue element = run("({k: 1})");
    H::arrayPushObj(&a, &element);
    // A null object still takes a place, as undefined, so the length is now 9.
    H::arrayPushObj(&a, nullptr);
    EXPECT_EQ(a.arrayValue->get(7)->objectValue, element.objectValue);
    EXPECT_TRUE(a.arrayValue->get(8)->isUndefined());
    // Pops come from the end: the undefined, then the object, then the 7. The first two answer 0
    // because they are not numbers, yet they are removed, which leaves 9 - 3 = 6 elements.
    EXPECT_EQ(H::arrayPopLong(&a), 0);
    EXPECT_EQ(H::arrayPopLong(&a), 0);
    EXPECT_EQ(H::arrayPopLong(&a), 7);
    EXPECT_EQ(H::arrayLengthLong(&a), 6);
    JsValue one = run("['s']");
    // A popped string and an empty array both answer 0, so only the length tells them apart.
    EXPECT_EQ(H::arrayPopLong(&one), 0);
    EXPECT_EQ(H::arrayLengthLong(&one), 0);
    EXPECT_EQ(H::arrayPopLong(&one), 0);
}

TEST_F(Helpers, NumberPropertiesOfObjectsInArrays) {
    JsValue a = run("[{a: 3.7}, 5, 'x']");
    EXPECT_EQ(H::arrayGetObjPropLong(&a, 0, s("a")), 3);
    EXPECT_EQ(H::arrayGetObjPropLong(&a, 0, s("b")), 0);
    EXPECT_EQ(H::arrayGetObjPropLong(&a, 1, s("a")), 0);
    // In a script 'x'.length is 1. The 0 shows that properties are read from plain objects only,
    // not from strings.
    EXPECT_EQ(H::arrayGetObjPropLong(&a, 2, s("length")), 0);
    EXPECT_EQ(H::arrayGetObjPropLong(&a, 3, s("a")), 0);
    EXPECT_EQ(H::arrayGetObjPropLong(&a, 4294967296, s("a")), 3);
}

TEST_F(Helpers, PropertyStores) {
    JsValue o = run("({a: 1})");
    H::setPropNum(&o, s("a"), -4);
    // 2^32 would be 0 if values were cut to 32 bits as indexes are; stored values keep their upper
    // half.
    H::setPropNum(&o, s("b"), 4294967296);
    H::setPropStr(&o, s("c"), s("text"));
    // A null value still makes the property, holding undefined, whereas a null name stores
    // nothing.
    H::setPropStr(&o, s("d"), nullptr);
    H::setPropObj(&o, s("e"), nullptr);
    JsValue inner = run("({n: 1})");
    H::setPropObj(&o, s("f"), &inner);
    // Changed after it was stored: the { n: 2 } inside o shows that the property shares the object
    // and holds no copy.
    H::setPropNum(&inner, s("n"), 2);
    EXPECT_EQ(text(o), "{ a: -4, b: 4294967296, c: \"text\", d: undefined, e: undefined, f: { n: 2 } }");
}

TEST_F(Helpers, ObjectsAndArraysAreMadeInTheInterpretersHeap) {
    EXPECT_EQ(text(H::newObjectEmpty()), "{}");
    // The same name twice gives one property, and the later value wins.
    EXPECT_EQ(text(H::newObject2Num(s("a"), 1, s("a"), 2)), "{ a: 2 }");
    EXPECT_EQ(text(H::newObject3Num(s("x"), 1, s("y"), -2, s("z"), 9007199254740993)), "{ x: 1, y: -2, z: 9007199254740992 }");
    EXPECT_EQ(text(H::newObject5Num(s("a"), 1, s("b"), 2, s("c"), 3, s("d"), 4, s("e"), 5)), "{ a: 1, b: 2, c: 3, d: 4, e: 5 }");
    // A null name drops only its own pair; the pairs after it are still stored.
    EXPECT_EQ(text(H::newObject4Num(s("a"), 1, nullptr, 2, s("c"), 3, s("d"), 4)), "{ a: 1, c: 3, d: 4 }");
    JsValue a = H::newArrayEmpty();
    ASSERT_TRUE(a.isArray());
    EXPECT_EQ(H::arrayLengthLong(&a), 0);
    // Without an interpreter there is no heap to make them in.
    H::setInterp(nullptr);
    EXPECT_TRUE(H::newObjectEmpty().isUndefined());
    EXPECT_TRUE(H::newObject1Num(s("a"), 1).isUndefined());
    EXPECT_TRUE(H::newArrayEmpty().isUndefined());
}

TEST_F(Helpers, ClockReadsWallMilliseconds) {
    int64_t before = static_cast<int64_t>(Vx::Lang::Date::getMillis());
    int64_t first = H::dateNowMs();
    int64_t second = H::dateNowMs();
    EXPECT_LE(before, first);
    EXPECT_LE(first, second);
}

TEST_F(Helpers, MemberCallsAndTheirNumberResults) {
    // Declared with var at the top level, so the test can read calls and seen back as globals
    // after each call.
    run("var calls = 0; var seen = '';"
        "var o = { max: function(a, b) { return a > b ? a : b; },"
        "  back: function(v) { calls++; return v; },"
        "  note: function(...args) { calls++; seen = args.length + ':' + args.join(','); } };");
    JsValue o = global("o");
    EXPECT_EQ(H::invokeMember2NumNumReturn(&o, s("max"), 3, 9), 9);
    JsValue a = run("[1]");
    H::invokeMember1NumVoid(&a, s("push"), 5);
    EXPECT_EQ(text(a), "[ 1, 5 ]");
    EXPECT_EQ(H::invokeMember0NumReturn(&a, s("pop")), 5);
    JsValue str = JsValue::fromString(s("hello"));
    EXPECT_EQ(H::invokeMember1StrNumReturn(&str, s("indexOf"), s("llo")), 2);

    // What a method answers, as a number result.
    const std::vector<std::pair<const char*, int64_t>> answers = {
        {"42.9", 42}, {"-7.5", -7}, {"'12'", 0}, {"true", 0}, {"0 / 0", 0}, {"undefined", 0}, {"({})", 0}, {"Math.pow(10, 300)", INT64_MAX}};
    for (auto [answer, expected] : answers) {
        // The script replaces a property of the object that the C++ value o also refers to, so o
        // needs no new lookup.
        run((std::string("o.answer = function() { return ") + answer + "; };").c_str());
        EXPECT_EQ(H::invokeMember0NumReturn(&o, s("answer")), expected) << answer;
        EXPECT_EQ(H::invokeGenericNumReturn(&o, s("answer"), nullptr), expected) << answer;
    }

    H::invokeMember4NumVoid(&o, s("note"), 1, -2, 3, 4294967296);
    EXPECT_EQ(global("seen").stringValue->toStdString(), "4:1,-2,3,4294967296");
    // A null object is passed as undefined: one argument, which join writes as empty text, hence
    // "1:".
    H::invokeMember1ObjVoid(&o, s("note"), nullptr);
    EXPECT_EQ(global("seen").stringValue->toStdString(), "1:");
    // A null string argument, unlike a null object, stops the call altogether. Both note and back
    // would raise the counter, so an unchanged count proves that neither ran.
    double before = number("calls");
    H::invokeMember1StrVoid(&o, s("note"), nullptr);
    EXPECT_EQ(H::invokeMember1StrNumReturn(&o, s("back"), nullptr), 0);
    EXPECT_EQ(number("calls"), before);
}

TEST_F(Helpers, ArgumentListsAndGenericCalls) {
    // The type is recorded with each value because join alone would show undefined as nothing.
    run("var seen = ''; var o = { note: function(...args) { seen = args.length + ':' + args.map("
        "function(v) { return typeof v + ' ' + v; }).join(','); return args.length; } };");
    JsValue o = global("o");
    Vx::Ref<JitArgumentList> list = H::argsAlloc();
    JsValue inner = run("[7]");
    H::argsAddNum(list.get(), 3);
    H::argsAddStr(list.get(), s("p"));
    // In a list a null string becomes an undefined argument and the call goes ahead, unlike the
    // single-string routines, which then make no call.
    H::argsAddStr(list.get(), nullptr);
    H::argsAddObj(list.get(), &inner);
    H::argsAddObj(list.get(), nullptr);
    H::invokeGenericVoid(&o, s("note"), list.get());
    EXPECT_EQ(global("seen").stringValue->toStdString(), "5:number 3,string p,undefined undefined,object 7,undefined undefined");
    // A call leaves the list filled, so the next one passes the same five arguments again.
    EXPECT_EQ(list->getSize(), 5);
    EXPECT_EQ(H::invokeGenericNumReturn(&o, s("note"), list.get()), 5);
    // Here 0 is the method's real answer, its argument count. The "0:" below proves that it ran.
    EXPECT_EQ(H::invokeGenericNumReturn(&o, s("note"), nullptr), 0);
    EXPECT_EQ(global("seen").stringValue->toStdString(), "0:");
    H::argsAddNum(nullptr, 1);
    H::argsAddStr(nullptr, s("x"));
    H::argsAddObj(nullptr, &inner);
}

TEST_F(Helpers, WithoutAnInterpreterReceiverOrNameNothingIsCalled) {
    run("var calls = 0; var o = { f: function() { calls++; return 5; } };");
    JsValue o = global("o");
    auto list = H::argsAlloc();
    // One signature for all: the routines without a result give 0 through the comma operator, so
    // for them only the calls counter can show a wrong call.
    const std::vector<std::function<int64_t(const JsValue*, const Vx::Ref<Vx::Lang::String>&)>> calls = {
        [](auto r, auto& n) { return H::invokeMember0NumReturn(r, n); },
        [](auto r, auto& n) { return H::invokeMember2NumNumReturn(r, n, 1, 2); },
        [&](auto r, auto& n) { return H::invokeGenericNumReturn(r, n, list.get()); },
        [](auto r, auto& n) { return H::invokeMember0Void(r, n), int64_t{0}; },
        [&](auto r, auto& n) { return H::invokeGenericVoid(r, n, list.get()), int64_t{0}; },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(call(nullptr, s("f")), 0);
        EXPECT_EQ(call(&o, nullptr), 0);
    }
    H::setInterp(nullptr);
    for (const auto& call : calls) EXPECT_EQ(call(&o, s("f")), 0);
    // Reading a global goes through the runtime itself, so it works with the helpers' interpreter
    // unset.
    EXPECT_EQ(number("calls"), 0);
    // The list routines need no interpreter.
    H::argsAddNum(list.get(), 1);
    EXPECT_EQ(list->getSize(), 1);
}

TEST_F(Helpers, ExceptionsOfTheCalledCodePassThroughEveryCallRoutine) {
    run("var o = { f: function() { throw new Error('boom'); } };");
    JsValue o = global("o");
    JsValue a = run("[]");
    auto list = H::argsAlloc();
    // The lambdas hold o, a and list by reference, so they must run before this test returns.
    const std::vector<std::function<void()>> calls = {
        [&] { H::invokeMember0Void(&o, s("f")); },
        [&] { H::invokeMember1NumVoid(&o, s("f"), 1); },
        [&] { H::invokeMember2NumVoid(&o, s("f"), 1, 2); },
        [&] { H::invokeMember3NumVoid(&o, s("f"), 1, 2, 3); },
        [&] { H::invokeMember4NumVoid(&o, s("f"), 1, 2, 3, 4); },
        [&] { H::invokeMember1ObjVoid(&o, s("f"), &a); },
        [&] { H::invokeMember1StrVoid(&o, s("f"), s("x")); },
        [&] { H::invokeMember0NumReturn(&o, s("f")); },
        [&] { H::invokeMember1NumNumReturn(&o, s("f"), 1); },
        [&] { H::invokeMember2NumNumReturn(&o, s("f"), 1, 2); },
        [&] { H::invokeMember1StrNumReturn(&o, s("f"), s("x")); },
        [&] { H::invokeGenericVoid(&o, s("f"), list.get()); },
        [&] { H::invokeGenericNumReturn(&o, s("f"), nullptr); },
        // A missing method is the interpreter's error, passed on the same way.
        [&] { H::invokeMember0Void(&o, s("missing")); },
    };
    for (size_t i = 0; i < calls.size(); i++) EXPECT_THROW(calls[i](), Vx::RaisedBase) << i;
}

}  // namespace

namespace {

// No fixture here, because the test itself must destroy the runtime while the helpers still point
// at its interpreter.
TEST(HelpersInterpreter, AnInterpreterThatGoesIsNoLongerUsed) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    auto other = Vx::make<Vx::Js::JsRuntime>();
    H::setInterp(&runtime->interpreter());
    // Destroying a runtime whose interpreter is not the one in use must leave the pointer alone;
    // destroying the one in use must clear it, or the next helper call would reach freed memory.
    other = nullptr;
    EXPECT_EQ(H::interp(), &runtime->interpreter());
    runtime = nullptr;
    EXPECT_EQ(H::interp(), nullptr);
    EXPECT_TRUE(H::newObjectEmpty().isUndefined());
}

}  // namespace
