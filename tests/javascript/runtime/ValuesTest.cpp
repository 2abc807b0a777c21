// Values, conversions and text forms, objects and arrays, and the heap that owns them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsHostCallableObject.h"
#include "javascript/runtime/JsObject.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

using Vx::Js::JsArray;
using Vx::Js::JsObject;
using Vx::Js::JsValue;
using Vx::Lang::String;

// Checks the script value layer against fixed expectations: number texts and conversions, key
// order and shape ids of objects, array bounds, host objects reached from scripts, and what the
// heap keeps. The object and array tests build their cells with heap.make on a local JsHeap, and
// every object there gets that heap's shapes(), which is what makes shape ids comparable within a
// test. The host and heap tests run script source through a JsRuntime and compare the text it
// emits or the globals it leaves. Engine strings pass through text() so that they compare with
// plain C++ strings.
std::string text(const Vx::Ref<String>& s) { return std::string(s->view()); }

TEST(Values, FormatNumber) {
    // The texts differ from standard JavaScript. Fractions keep six significant digits, so
    // 1234567.5 gives 1.23457e+06, and NaN prints in lower case. Whole numbers within the int64
    // range print every digit; 2^63 is one past that range and prints as the largest int64, while
    // 1e19 takes the exponent form.
    struct {
        double number;
        const char* text;
    } cases[] = {{3, "3"}, {-0.0, "0"}, {1e18, "1000000000000000000"}, {0.1, "0.1"}, {1.0 / 3, "0.333333"},
                 {1234567.5, "1.23457e+06"}, {0.00001, "1e-05"}, {1.5e-7, "1.5e-07"}, {1e19, "1e+19"},
                 {9223372036854775808.0, "9223372036854775807"}, {-9223372036854775808.0, "-9223372036854775808"},
                 {2.5, "2.5"}, {1e21, "1e+21"}, {NAN, "nan"}, {-INFINITY, "-inf"}};
    for (const auto& c : cases) EXPECT_EQ(text(JsValue::formatNumber(c.number)), c.text) << c.text;
    EXPECT_EQ(text(JsValue::fromInt(7).toJsString()), "7");
    EXPECT_EQ(JsValue::fromInt(7).kind, Vx::Js::JsValueType::NUMBER);
}

TEST(Values, ConversionsAndTextForms) {
    Vx::Js::JsHeap heap;
    // Text converts by its leading number once blanks are skipped, so "12px" gives 12, and text
    // without one gives 0 where standard JavaScript gives NaN. A NaN result would fail here,
    // because NaN compares unequal to everything.
    struct {
        const char* text;
        double number;
    } numbers[] = {{"", 0}, {" 42 ", 42}, {"4e2", 400}, {"0x10", 16}, {"abc", 0}, {"12px", 12}};
    for (const auto& c : numbers) EXPECT_EQ(JsValue::fromString(String::fromUtf8(c.text)).toNumber(), c.number) << c.text;
    EXPECT_EQ(JsValue::fromUndefined().toNumber(), 0);
    EXPECT_EQ(JsValue::fromObject(heap.make<JsObject>(heap.shapes())).toNumber(), 0);
    // NaN counts as true, unlike in standard JavaScript, while both zeros count as false. Strings
    // are not converted to numbers first, so "0" is true.
    EXPECT_TRUE(JsValue::fromNumber(NAN).toBoolean());
    EXPECT_FALSE(JsValue::fromNumber(-0.0).toBoolean());
    EXPECT_TRUE(JsValue::fromString(VX_STR("0")).toBoolean());
    EXPECT_TRUE(JsValue::fromArray(heap.make<JsArray>()).toBoolean());

    // [1, null, "x", undefined], [1, [2, 3]] and [[], 1] in their text and diagnostic forms.
    JsArray* mixed = heap.make<JsArray>();
    mixed->push(JsValue::fromInt(1));
    mixed->push(JsValue::fromNull());
    mixed->push(JsValue::fromString(VX_STR("x")));
    mixed->push(JsValue::fromUndefined());
    // Null and undefined join as empty text, so four elements give three commas with nothing after
    // the last. The debug form below names them instead and puts strings in quotes.
    EXPECT_EQ(text(JsValue::fromArray(mixed).toJsString()), "1,,x,");
    EXPECT_EQ(text(JsValue::fromArray(mixed).debugString()), "[ 1, null, \"x\", undefined ]");
    JsArray* inner = heap.make<JsArray>();
    JsArray* middle = heap.make<JsArray>();
    JsArray* outer = heap.make<JsArray>();
    inner->push(JsValue::fromInt(1));
    middle->push(JsValue::fromArray(inner));
    outer->push(JsValue::fromArray(middle));
    EXPECT_EQ(text(JsValue::fromArray(middle).debugString()), "[ [ 1 ] ]");
    // The debug form opens two levels of arrays and replaces the contents of the third with an
    // ellipsis, so outer, one level deeper than middle, no longer shows its 1. toJsString has no
    // cut at this depth and still reaches it.
    EXPECT_EQ(text(JsValue::fromArray(outer).debugString()), "[ [ [\u2026] ] ]");
    EXPECT_EQ(text(JsValue::fromArray(outer).toJsString()), "1");

    // An array nested far deeper than any text form goes ends with a RangeError, not a crash.
    JsArray* deep = heap.make<JsArray>();
    for (int i = 0; i < 5000; i++) {
        JsArray* wrapper = heap.make<JsArray>();
        wrapper->push(JsValue::fromArray(deep));
        deep = wrapper;
    }
    // A native stack overflow cannot be caught as an exception, so this passes only if the
    // conversion stops itself before the stack runs out.
    EXPECT_THROW(JsValue::fromArray(deep).toJsString(), Vx::RaisedBase);

    auto anonymous = Vx::make<Vx::Js::JsAstNode>(Vx::Js::JsAstKind::FUNCTION_EXPR);
    EXPECT_EQ(text(JsValue::fromFunction(heap.make<Vx::Js::JsFunction>(anonymous, nullptr)).debugString()),
              "[function (anonymous)]");
    EXPECT_EQ(text(JsValue::fromNull().jsTypeof()), "object");
}

TEST(Objects, InlineSlotsSpillAndShapes) {
    Vx::Js::JsHeap heap;
    auto key = [](const char* k) { return String::fromUtf8(k); };
    // Joins the names without a separator, which is unambiguous only because every key in this
    // test is a single letter.
    auto keys = [&](JsObject* o) {
        std::string out;
        auto list = o->keys();
        for (int32_t i = 0; i < list->getSize(); i++) out += text(list->get(i));
        return out;
    };
    JsObject* o = heap.make<JsObject>(heap.shapes());
    // Four keys still fit in the inline slots; the fifth, set below, makes the object spill, and
    // from then on it has no shape and reports -1.
    for (const char* k : {"a", "b", "c", "d"}) o->set(key(k), JsValue::fromInt(1));
    EXPECT_FALSE(o->spilled());
    o->set(key("e"), JsValue::fromInt(5));
    EXPECT_TRUE(o->spilled());
    EXPECT_EQ(keys(o), "abcde");
    EXPECT_EQ(o->size(), 5);
    EXPECT_EQ(o->shapeId(), -1);
    // The list is taken while it holds five keys and is not a copy: after one removal and two
    // additions it reports six. Code that needs a snapshot of the keys has to copy them.
    auto aliased = o->keys();
    // Removing a key and setting it again moves it to the end: abcde becomes acde, then acdeb, and
    // f follows.
    o->remove(key("b"));
    o->set(key("b"), JsValue::fromInt(2));
    o->set(key("f"), JsValue::fromInt(2));
    EXPECT_EQ(keys(o), "acdebf");
    EXPECT_EQ(aliased->getSize(), 6);

    JsObject* ab = heap.make<JsObject>(heap.shapes());
    ab->set(key("a"), JsValue::fromInt(1));
    ab->set(key("b"), JsValue::fromInt(1));
    JsObject* aba = heap.make<JsObject>(heap.shapes());
    aba->set(key("a"), JsValue::fromInt(1));
    aba->set(key("b"), JsValue::fromInt(1));
    // Setting a key that is already there replaces the value in place, so neither the key order
    // nor the shape changes.
    aba->set(key("a"), JsValue::fromInt(2));
    EXPECT_EQ(keys(aba), "ab");
    EXPECT_EQ(aba->shapeId(), ab->shapeId());
    JsObject* ba = heap.make<JsObject>(heap.shapes());
    // The same two keys added in the other order lead to another shape, since a shape stands for
    // the order as well as the names.
    ba->set(key("b"), JsValue::fromInt(1));
    ba->set(key("a"), JsValue::fromInt(1));
    EXPECT_NE(ba->shapeId(), ab->shapeId());

    JsObject* abc = heap.make<JsObject>(heap.shapes());
    for (const char* k : {"a", "b", "c"}) abc->set(key(k), JsValue::fromInt(1));
    // Removing a key takes the object off its shape even though it has not spilled, so shapeId is
    // -1 with two inline values left. The second removal finds nothing and returns false.
    EXPECT_TRUE(abc->remove(key("b")));
    EXPECT_FALSE(abc->remove(key("b")));
    EXPECT_EQ(keys(abc), "ac");
    EXPECT_EQ(abc->inlineCount(), 2);
    EXPECT_EQ(abc->shapeId(), -1);
    abc->set(key("b"), JsValue::fromInt(1));
    EXPECT_EQ(keys(abc), "acb");
    // A missing key gives a null pointer, not a pointer to an undefined value, so callers must
    // test it before reading through it.
    EXPECT_EQ(abc->get(key("missing")), nullptr);
}

// Code mostly sets keys with the same few string objects (a literal's names, a document's
// repeated keys): a transition found through such a string must still depend on the shape it
// starts from, and agree with one found through an equal string made afresh.
TEST(Objects, ShapesThroughReusedKeyStrings) {
    Vx::Js::JsHeap heap;
    auto a = String::fromUtf8("a");
    auto b = String::fromUtf8("b");
    auto c = String::fromUtf8("c");
    // Every call starts from an empty object in the same heap, so equal ids mean that the same
    // sequence of keys led to the same shape.
    auto shapeOf = [&](std::initializer_list<Vx::Ref<String>> names) {
        JsObject* o = heap.make<JsObject>(heap.shapes());
        for (const auto& name : names) o->set(name, JsValue::fromInt(1));
        return o->shapeId();
    };
    auto fresh = [](const char* k) { return String::fromUtf8(k); };
    int32_t ab = shapeOf({a, b});
    int32_t abc = shapeOf({a, b, c});
    // The string b was first added after a, and {c, b} now adds it after c. A transition
    // remembered by the string alone, without its starting shape, would give the wrong id here.
    struct {
        int32_t shape;
        int32_t expected;
    } rows[] = {
        {shapeOf({a, b}), ab},
        {shapeOf({fresh("a"), fresh("b")}), ab},
        {shapeOf({a, fresh("b"), c}), abc},
        {shapeOf({fresh("a"), b, fresh("c")}), abc},
        {shapeOf({b}), shapeOf({fresh("b")})},
        {shapeOf({c, b}), shapeOf({fresh("c"), fresh("b")})},
        {shapeOf({b, a}), shapeOf({fresh("b"), fresh("a")})},
    };
    for (const auto& row : rows) EXPECT_EQ(row.shape, row.expected);
    // Six different key sequences must give six ids; without this the rows above would also pass
    // if every object had the same shape.
    std::set<int32_t> distinct = {ab, abc, shapeOf({b}), shapeOf({c, b}), shapeOf({b, a}), shapeOf({a})};
    EXPECT_EQ(distinct.size(), 6u);
}

// A spilled object against a plain list of (key, value) in insertion order, over a run of
// adds, replacements, removals and re-adds of a few hundred keys, some of them with equal
// hashes ("AA" and "a@"): every key's value, the order of keys(), the size, and a keys() list
// taken early that must follow every later change.
TEST(Objects, ManyKeysAgainstAPlainList) {
    Vx::Js::JsHeap heap;
    JsObject* o = heap.make<JsObject>(heap.shapes());
    std::vector<std::pair<std::string, int32_t>> model;
    Vx::Ref<JsObject::KeyList> early;
    auto nameOf = [](uint32_t n) {
        static const char* colliding[] = {"AA", "a@", "BA", "b@"};
        // Numbers below 4 pick the fixed names and the rest give key4, key5 and so on, so no two
        // numbers share a name.
        return n < 4 ? std::string(colliding[n]) : "key" + std::to_string(n);
    };
    // The ASSERT macros return from this lambda only, so a failed check is recorded and the main
    // loop goes on. Both sizes are compared first, which keeps the indexing below in range.
    auto check = [&](int step) {
        ASSERT_EQ(o->size(), static_cast<int32_t>(model.size())) << step;
        auto keys = o->keys();
        ASSERT_EQ(keys->getSize(), static_cast<int32_t>(model.size())) << step;
        for (size_t i = 0; i < model.size(); i++) {
            EXPECT_EQ(text(keys->get(static_cast<int32_t>(i))), model[i].first) << step;
            const JsValue* value = o->get(String::fromUtf8(model[i].first));
            ASSERT_NE(value, nullptr) << step << " " << model[i].first;
            EXPECT_EQ(value->numberValue, model[i].second) << step << " " << model[i].first;
        }
        // Empty until step 40, so the check at step 0 has no early list to compare.
        if (early) { EXPECT_EQ(early->getSize(), static_cast<int32_t>(model.size())) << step; }
        EXPECT_EQ(o->get(String::fromUtf8("absent")), nullptr);
    };
    std::mt19937_64 random(0x9E3779B97F4A7C15ull);
    // With the fixed seed, taking the remainder gives the same steps with every standard library;
    // the results of the library's own distributions may differ between them.
    auto next = [&random](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
    for (int step = 0; step < 3000; step++) {
        // The first half draws from 400 names so that the object grows. The second draws from 40,
        // so that replacements, removals and the colliding names come up ten times as often.
        std::string name = nameOf(next(step < 1500 ? 400 : 40));
        auto at = std::find_if(model.begin(), model.end(), [&](const auto& entry) { return entry.first == name; });
        if (next(4) == 0) {
            EXPECT_EQ(o->remove(String::fromUtf8(name)), at != model.end()) << step;
            // Erasing keeps the order of the rest, and a later re-add is appended, which is the
            // order the object must show too. A replacement changes the value and leaves the entry
            // where it is.
            if (at != model.end()) model.erase(at);
        } else {
            auto value = static_cast<int32_t>(next(1000));
            o->set(String::fromUtf8(name), JsValue::fromInt(value));
            if (at != model.end()) at->second = value;
            else model.emplace_back(name, value);
        }
        if (step == 40) early = o->keys();
        // A check walks the whole model, so it runs every hundred steps and once more after the
        // last.
        if (step % 100 == 0 || step == 2999) check(step);
    }
    ASSERT_TRUE(o->spilled());
    // Compares pointers: keys() still hands out the very list it gave at step 40.
    EXPECT_EQ(o->keys().get(), early.get());
    // A value read from the object stays valid while keys are added, and may be stored back
    // into the same object under another key, at the spill and after it.
    JsObject* p = heap.make<JsObject>(heap.shapes());
    for (const char* k : {"a", "b", "c", "d"}) p->set(String::fromUtf8(k), JsValue::fromString(String::fromUtf8(k)));
    // The fifth key makes p spill in the same call that stores a value read through a pointer into
    // p, so the value must survive the move.
    p->set(String::fromUtf8("e"), *p->get(String::fromUtf8("a")));
    const JsValue* held = p->get(String::fromUtf8("b"));
    for (int i = 0; i < 200; i++) p->set(String::fromUtf8("k" + std::to_string(i)), *p->get(String::fromUtf8("c")));
    EXPECT_EQ(text(held->stringValue), "b");
    EXPECT_EQ(text(p->get(String::fromUtf8("e"))->stringValue), "a");
    EXPECT_EQ(text(p->get(String::fromUtf8("k199"))->stringValue), "c");
    EXPECT_EQ(p->size(), 205);
}

TEST(Objects, Arrays) {
    Vx::Js::JsHeap heap;
    JsArray* a = heap.make<JsArray>();
    a->push(JsValue::fromInt(1));
    // Setting past the end fills the gap: index 3 on a one-element array gives length 4, with
    // undefined at 1 and 2. A gap reads as a real undefined value, while an index outside the
    // array gives a null pointer.
    a->set(3, JsValue::fromInt(4));
    EXPECT_EQ(a->length(), 4);
    EXPECT_TRUE(a->get(1)->isUndefined());
    EXPECT_EQ(a->get(-1), nullptr);
    EXPECT_EQ(a->get(4), nullptr);
    EXPECT_THROW(a->set(-1, JsValue::fromInt(1)), Vx::RaisedBase);
    // A huge index raises instead of growing the array to fit, and the length check below shows
    // that neither failed set changed anything.
    EXPECT_THROW(a->set(2000000000, JsValue::fromInt(1)), Vx::RaisedBase);
    EXPECT_EQ(a->length(), 4);
    JsValue out;
    JsArray* empty = heap.make<JsArray>();
    EXPECT_FALSE(empty->pop(out));
    EXPECT_FALSE(empty->shift(out));
}

// Host objects: properties the host does not know and null answers read as undefined; only a
// callable host object can be called.
class TestHost : public Vx::Lang::Object, public Vx::Js::JsHostCallableObject {
    VX_OBJECT(TestHost, "VxTest.TestHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<JsValue> getProperty(const Vx::Ref<String>& name) override {
        if (name->view() == "size") return JsValue::fromInt(size);
        return std::nullopt;
    }
    void setProperty(const Vx::Ref<String>& name, const JsValue& value) override {
        if (name->view() == "size") size = static_cast<int32_t>(value.toNumber());
    }
    std::optional<JsValue> invokeMethod(const Vx::Ref<String>& name, const std::vector<JsValue>& arguments) override {
        if (name->view() == "count") return JsValue::fromInt(static_cast<int32_t>(arguments.size()));
        if (name->view() == "nothing") return std::nullopt;
        // VX_FAIL raises, so no return follows it. A script can catch the error and reads this
        // text as e.message.
        VX_FAIL(String::concat({VX_STR("host has no method '").get(), name.get(), VX_STR("'").get()}));
    }
    Vx::Ref<Vx::Collections::List<Vx::Ref<String>>> listPropertyNames() override {
        auto names = Vx::make<Vx::Collections::List<Vx::Ref<String>>>();
        names->add(VX_STR("size"));
        return names;
    }
    std::optional<JsValue> call(const std::vector<JsValue>&) override { return std::nullopt; }
    int32_t size = 3;
};

// Unlike TestHost it derives from JsHostObject and not from the callable interface, which is why
// isFunction is false for it and calling it from a script is a TypeError.
class PlainHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(PlainHost, "VxTest.PlainHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<JsValue> getProperty(const Vx::Ref<String>&) override { return std::nullopt; }
    void setProperty(const Vx::Ref<String>&, const JsValue&) override {}
    std::optional<JsValue> invokeMethod(const Vx::Ref<String>&, const std::vector<JsValue>&) override { return std::nullopt; }
    Vx::Ref<Vx::Collections::List<Vx::Ref<String>>> listPropertyNames() override {
        return Vx::make<Vx::Collections::List<Vx::Ref<String>>>();
    }
};

TEST(Hosts, ObjectsAndFunctions) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    auto host = Vx::make<TestHost>();
    runtime->registerHostObject(VX_STR("host"), host);
    runtime->registerHostObject(VX_STR("plain"), Vx::make<PlainHost>());
    // The call to plain() has to come last because its uncaught error ends the run; the error text
    // follows the lines already emitted. Note that typeof gives "object" even for the callable
    // host, although isFunction is true for it.
    EXPECT_EQ(VxTest::runScript(*runtime,
                                "emit(host.size); host.size = 8; emit(host.size); emit(host.other); emit(host.count(1, 2));"
                                "emit(host.nothing()); emit(host()); emit(typeof host); emit(typeof plain); plain()"),
              "3\n8\nundefined\n2\nundefined\nundefined\nobject\nobject\n"
              "error: at <script>:1: TypeError: tried to call non-function value (object)");
    // The script's assignment went through setProperty into the C++ object itself.
    EXPECT_EQ(host->size, 8);
    EXPECT_EQ(VxTest::runScript(*runtime, "try { host.bogus() } catch (e) { emit(e.message) }"), "host has no method 'bogus'\n");
    EXPECT_TRUE(runtime->getGlobal(VX_STR("host"))->isFunction());
    EXPECT_FALSE(runtime->getGlobal(VX_STR("plain"))->isFunction());
}

TEST(Heap, RuntimesFreeEverythingTheyMade) {
    // Cycles of every kind: closures over their own scope, objects and arrays holding
    // themselves. LeakSanitizer reports anything a dropped runtime leaves behind.
    for (int i = 0; i < 10000; i++) {
        auto runtime = Vx::make<Vx::Js::JsRuntime>();
        runtime->run(VX_STR("function f() { return f } let o = {self: null, g: () => o}; o.self = o;"
                            "let a = [1]; a[0] = a; emit(f() === f)"));
    }
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    // A runtime that has run nothing has no emit yet; the same lookup after the runs below finds a
    // function.
    EXPECT_FALSE(runtime->getGlobal(VX_STR("emit")).has_value());

    // Calls, blocks and loops that make no closure leave nothing in the heap.
    runtime->run(VX_STR("function fib(n) { if (n < 2) { return n } return fib(n - 1) + fib(n - 2) }"));
    // Counted after fib is defined, so that the function's own cells are not part of the
    // difference.
    int64_t before = runtime->heap().cellCount();
    runtime->run(VX_STR("let sum = fib(15); for (let i = 0; i < 1000; i++) { { let t = i; sum += t } }"));
    // fib(15) makes 1973 calls and the loop 1000 passes, so even one cell kept per call or per
    // pass would go far beyond this small allowance.
    EXPECT_LT(runtime->heap().cellCount() - before, 10);
    // fib(15) is 610, and the numbers 0 to 999 add up to 499500.
    EXPECT_EQ(runtime->getGlobal(VX_STR("sum"))->toNumber(), 610 + 499500);
    runtime->run(VX_STR(""));
    EXPECT_TRUE(runtime->getGlobal(VX_STR("emit"))->isFunction());
    EXPECT_EQ(runtime->getJitMode(), 1);
    EXPECT_FALSE(runtime->getPrecompile());
}

TEST(Heap, RuntimesOnSeveralThreadsShareNothing) {
    // Objects of every shape, built at the same time by runtimes on four threads.
    std::string results[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // t is copied because the loop variable changes while the threads run. Each thread writes
        // only its own element of results, and they are read after the joins, so no lock is
        // needed.
        threads.emplace_back([t, &results] {
            // Each object starts with one of seven keys, k0 to k6, and then gets four more, which
            // takes it past the four inline slots and makes it spill.
            std::string source = "let total = 0\nfor (let i = 0; i < 300; i++) { let o = {}; o['k' + (i % 7)] = i; o.x = " +
                                 std::to_string(t) + "; o.y = 1; o.z = 2; o.w = 3; total += o.x + o.w }\nemit(total)";
            results[t] = VxTest::runScript(source);
        });
    }
    for (auto& thread : threads) thread.join();
    // Each of the 300 passes adds x + w, that is t + 3, so thread 0 emits 900 and thread 3 emits
    // 1800.
    for (int t = 0; t < 4; t++) EXPECT_EQ(results[t], std::to_string(300 * (t + 3)) + "\n");
}

}  // namespace
