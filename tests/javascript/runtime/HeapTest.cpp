// The heap's collector: what a script can still reach survives every collection, what it cannot
// is freed, and a runtime leaves nothing behind when it goes.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsFrameStack.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

using Vx::Ref;
using Vx::Js::JsHeap;
using Vx::Js::JsRuntime;
using Vx::Js::JsValue;
using Vx::Lang::String;

// A host object that keeps what scripts store in it (callbacks included) and can call a stored
// function back, the way the IDE's handles keep script callbacks.
class Store : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(Store, "VxTest.Store", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit Store(JsRuntime& runtime) : runtime_(runtime) {}

    std::optional<JsValue> getProperty(const Ref<String>& name) override {
        auto found = values_.find(std::string(name->view()));
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void setProperty(const Ref<String>& name, const JsValue& value) override { values_[std::string(name->view())] = value; }
    std::optional<JsValue> invokeMethod(const Ref<String>& name, const std::vector<JsValue>& arguments) override {
        // fire(key, ...arguments): calls the function stored under the key.
        if (name->view() != "fire" || arguments.empty()) VX_FAIL(String::fromUtf8("Store has no method '" + std::string(name->view()) + "'"));
        auto found = values_.find(std::string(arguments[0].toJsString()->view()));
        if (found == values_.end()) return std::nullopt;
        std::vector<JsValue> rest(arguments.begin() + 1, arguments.end());
        return runtime_.callFunction(found->second, JsValue::fromUndefined(), rest);
    }
    Ref<Vx::Collections::List<Ref<String>>> listPropertyNames() override {
        auto names = Vx::make<Vx::Collections::List<Ref<String>>>();
        for (const auto& entry : values_) names->add(String::fromUtf8(entry.first));
        return names;
    }
    void traceValues(Vx::Js::JsTracer& tracer) override {
        for (const auto& entry : values_) tracer.mark(entry.second);
    }

private:
    JsRuntime& runtime_;
    std::map<std::string, JsValue> values_;
};

// Programs whose every value must survive a collection at any allocation.
const char* const corpus[] = {
    // closures over loop and call scopes
    "function counter() { let n = 0; return function() { n = n + 1; return n } }\n"
    "let c = counter(); c(); c(); emit('' + c())\n"
    "let fs = []; for (let i = 0; i < 20; i++) { fs[i] = function() { return i * 2 } }\n"
    "let total = 0; for (let i = 0; i < 20; i++) { total = total + fs[i]() } emit('' + total)",
    // nested calls whose arguments allocate while earlier ones wait
    "function pair(a, b) { return [a, b] }\n"
    "function obj(x) { return { value: x, list: [x, x + 1] } }\n"
    "let p = pair(obj(1), pair(obj(2), [obj(3), { k: obj(4) }]))\n"
    "emit('' + p[0].value + p[1][0].value + p[1][1][0].list[1] + p[1][1][1].k.value)",
    // values held only by the bindings of calls, blocks and loops that make no closure
    "function deep(k) { if (k == 0) { return 0 } let w = k + 1; return deep(k - 1) + w - k - 1 }\n"
    "function f(n) { let x = { a: [n] }; deep(20); let junk = [[], {}, [[]]]; { let y = { b: x }; deep(10); let more = [{}, {}]; return y.b.a[0] } }\n"
    "let t = 0; for (let i = 0; i < 30; i++) { let o = { v: f(i) }; let waste = [{}, []]; t = t + o.v } emit('' + t)",
    // arrays of objects, built and rebuilt
    "let rows = []; for (let i = 0; i < 200; i++) { rows[rows.length] = { id: i, tags: ['t' + i, { deep: [i] }] } }\n"
    "let sum = 0; for (let i = 0; i < rows.length; i++) { sum = sum + rows[i].tags[1].deep[0] }\n"
    "emit('' + sum); rows = null; let keep = { a: { b: { c: [1, 2, { d: 'kept' }] } } }; emit(keep.a.b.c[2].d)",
    // recursion that allocates on the way down and up
    "function tree(depth) { if (depth == 0) { return { leaf: true } } return { l: tree(depth - 1), r: tree(depth - 1) } }\n"
    "function count(t) { if (t.leaf) { return 1 } return count(t.l) + count(t.r) }\n"
    "emit('' + count(tree(8)))",
    // try/finally with a pending throw and a returning finally
    "function f() { try { throw { why: [1, 2, 3] } } finally { let junk = [[1], [2], { x: [3] }] } }\n"
    "try { f() } catch (e) { emit('' + e.why[2]) }\n"
    "function g() { try { return { r: [7] } } finally { let more = [{}, {}, {}] } }\n"
    "emit('' + g().r[0])",
    // host objects keeping script callbacks and values
    "store.cb = function(a, b) { return { sum: a.v + b.v } }\n"
    "store.data = [{ v: 5 }, { v: 6 }]\n"
    "for (let i = 0; i < 50; i++) { let tmp = [{}, [], {}] }\n"
    "emit('' + store.fire('cb', store.data[0], { v: 10 }).sum)\n"
    "store.make = function() { return function(x) { return [x, x] } }\n"
    "emit('' + store.fire('make')(4)[1])",
    // string building next to allocation
    "let s = ''; let parts = []; for (let i = 0; i < 100; i++) { s += 'ab'; parts[i] = { s: s } }\n"
    "emit('' + s.length + ' ' + parts[99].s.length + ' ' + parts[3].s)",
};

std::string runCorpusProgram(const char* source, bool stress) {
    auto runtime = Vx::make<JsRuntime>();
    runtime->registerHostObject(VX_STR("store"), Vx::make<Store>(*runtime));
    runtime->heap().setStressCollection(stress);
    std::string out = VxTest::runScript(*runtime, source);
    if (stress) {
        EXPECT_GT(runtime->heap().collectionCount(), 10) << source;
    }
    return out;
}

TEST(Collector, CollectingAtEveryAllocationChangesNoOutput) {
    for (const char* source : corpus) {
        std::string plain = runCorpusProgram(source, false);
        EXPECT_EQ(plain.find("error"), std::string::npos) << source << "\n" << plain;
        EXPECT_EQ(runCorpusProgram(source, true), plain) << source;
    }
}

TEST(Collector, RootSourcesKeepWhatTheyHold) {
    // Outside a run no stack is scanned: only the root sources keep cells.
    auto runtime = Vx::make<JsRuntime>();
    auto store = Vx::make<Store>(*runtime);
    runtime->registerHostObject(VX_STR("store"), store);
    JsHeap& heap = runtime->heap();
    auto object = [&heap] { return JsValue::fromObject(heap.make<Vx::Js::JsObject>(heap.shapes())); };
    heap.collectGarbage();
    int64_t base = heap.cellCount();
    {
        Vx::Js::JsStackScope scope(heap, nullptr);
        scope.declare(VX_STR("x"), object());
        Vx::Js::JsRootedValues rooted(heap);
        auto* array = heap.make<Vx::Js::JsArray>();
        array->push(object());
        rooted.values.push_back(JsValue::fromArray(array));
        store->setProperty(VX_STR("kept"), object());
        object();
        heap.collectGarbage();
        EXPECT_EQ(heap.cellCount(), base + 4);
    }
    heap.collectGarbage();
    EXPECT_EQ(heap.cellCount(), base + 1);
    store->setProperty(VX_STR("kept"), JsValue::fromUndefined());
    heap.collectGarbage();
    EXPECT_EQ(heap.cellCount(), base);
}

// A rooted list kept by an object that goes only as its thread ends (a form the IDE still shows
// when it quits holds its script's callbacks so) is dropped after the thread's own storage.
TEST(Collector, ARootedListDroppedAtThreadExitIsSafe) {
    struct KeptToTheEnd {
        Ref<JsRuntime> runtime;
        std::optional<Vx::Js::JsRootedValues> callbacks;
        ~KeptToTheEnd() {
            callbacks.reset();
            runtime = nullptr;
        }
    };
    std::thread thread([] {
        // Made before the thread's first runtime, so destroyed after everything that runtime's
        // engine keeps per thread.
        thread_local KeptToTheEnd kept;
        kept.runtime = Vx::make<JsRuntime>();
        kept.callbacks.emplace(kept.runtime->heap());
        kept.callbacks->values.push_back(JsValue::fromNumber(1));
        // Calls gather their arguments the same way, long after the kept list was made.
        Vx::Js::JsRootedValues arguments(kept.runtime->heap());
        arguments.values.push_back(JsValue::fromNumber(2));
        // The runtime's scopes go with it, at the thread's end.
        kept.runtime->run(VX_STR("var kept = function (a) { var b = a; return function () { return b } }(1)"));
    });
    thread.join();
}

TEST(Collector, ClosurePerIterationStaysSmall) {
    auto runtime = Vx::make<JsRuntime>();
    std::string out = VxTest::runScript(*runtime,
                                        "let keep = 0\n"
                                        "for (let i = 0; i < 1000000; i++) { let f = function() { return i }; keep = f() }\n"
                                        "emit('' + keep)");
    EXPECT_EQ(out, "999999\n");
    JsHeap& heap = runtime->heap();
    EXPECT_GT(heap.collectionCount(), 10);
    EXPECT_LT(heap.peakByteCount(), 4 << 20);
    EXPECT_LT(heap.cellCount(), 100000);
}

TEST(Collector, ACollectionKeepsAFewEmptyPagesForTheNextCells) {
    auto runtime = Vx::make<JsRuntime>();
    JsHeap& heap = runtime->heap();
    // Some megabytes of cells at once, then garbage: all but a few of their pages go back.
    VxTest::runScript(*runtime, "var all = []; for (var i = 0; i < 60000; i++) all.push([i]); all = null");
    EXPECT_GT(heap.pageCount(), 2 * JsHeap::keptEmptyPages);
    heap.collectGarbage();
    int64_t pages = heap.pageCount();
    EXPECT_LE(pages, JsHeap::keptEmptyPages + 8);
    // The kept pages serve the next cells.
    VxTest::runScript(*runtime, "var some = []; for (var i = 0; i < 10000; i++) some.push([i])");
    EXPECT_LE(heap.pageCount(), pages + 1);
}

// A cell of another size, made by the constructor of a cell that is still being built.
struct Padded : Vx::Js::JsCell {
    char payload[400] = {};
};
struct Nesting : Vx::Js::JsCell {
    explicit Nesting(JsHeap& heap) : made(heap.make<Padded>()) {}
    Vx::Js::JsCell* made;
};

TEST(Collector, CellsMadeWhileAnotherIsBuiltAreAllFreed) {
    JsHeap heap;
    for (int i = 0; i < 5000; i++) heap.make<Nesting>(heap);
    EXPECT_EQ(heap.cellCount(), 10000);
    heap.collectGarbage();
    EXPECT_EQ(heap.cellCount(), 0);
    EXPECT_EQ(heap.byteCount(), 0);
}

TEST(Collector, UnreachableCellsAreFreedAndReachableOnesKept) {
    auto runtime = Vx::make<JsRuntime>();
    std::string out = VxTest::runScript(*runtime,
                                        "let kept = { list: [1, 2, 3] }\n"
                                        "for (let i = 0; i < 1000; i++) { let junk = { a: [i], b: {} } }");
    EXPECT_EQ(out, "");
    JsHeap& heap = runtime->heap();
    int64_t before = heap.cellCount();
    heap.collectGarbage();
    EXPECT_LT(heap.cellCount(), before);
    EXPECT_LT(heap.cellCount(), 20);
    auto kept = runtime->getGlobal(VX_STR("kept"));
    ASSERT_TRUE(kept && kept->isObject());
    EXPECT_EQ(std::string(kept->debugString()->view()), "{ list: [ 1, 2, 3 ] }");
}

TEST(Collector, RootedValuesOutliveCollectionsAndUnrootedOnesGo) {
    auto runtime = Vx::make<JsRuntime>();
    VxTest::runScript(*runtime, "function make(n) { return [n, { n: n }] }");
    JsHeap& heap = runtime->heap();
    auto make = runtime->getGlobal(VX_STR("make"));
    ASSERT_TRUE(make);
    Vx::Js::JsRootedValues held(heap);
    for (int i = 0; i < 50; i++) held.values.push_back(runtime->callFunction(*make, JsValue::fromUndefined(), {JsValue::fromInt(i)}));
    heap.setStressCollection(true);
    VxTest::runScript(*runtime, "let churn = []; for (let i = 0; i < 100; i++) { churn = [churn, {}] }");
    heap.collectGarbage();
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(std::string(held.values[static_cast<size_t>(i)].debugString()->view()),
                  "[ " + std::to_string(i) + ", { n: " + std::to_string(i) + " } ]");
    }
}

TEST(Collector, FramesOfCompiledCallsAreRootsWhileInUse) {
    auto runtime = Vx::make<JsRuntime>();
    JsHeap& heap = runtime->heap();
    Vx::Js::JsFrameStack& frames = runtime->interpreter().frameStack();
    heap.collectGarbage();
    int64_t base = heap.cellCount();
    {
        // A frame that fills most of a chunk, one that no longer fits beside it and one larger
        // than a chunk: every value in each is kept while the frames are in use.
        Vx::Js::JsFrameStack::Frame first(frames, 6000);
        Vx::Js::JsFrameStack::Frame second(frames, 5000);
        Vx::Js::JsFrameStack::Frame third(frames, 20000);
        for (auto* frame : {&first, &second, &third}) {
            frame->values()[0] = JsValue::fromArray(heap.make<Vx::Js::JsArray>());
            frame->values()[1] = JsValue::fromString(VX_STR("text"));
        }
        third.values()[19999] = JsValue::fromObject(heap.make<Vx::Js::JsObject>(heap.shapes()));
        EXPECT_NE(first.values() + 6000, second.values());
        heap.collectGarbage();
        EXPECT_EQ(heap.cellCount(), base + 4);
        EXPECT_TRUE(third.values()[19999].isObject());
    }
    // Given back, a frame keeps nothing: its values are undefined again.
    heap.collectGarbage();
    EXPECT_EQ(heap.cellCount(), base);
    Vx::Js::JsFrameStack::Frame again(frames, 6000);
    EXPECT_TRUE(again.values()[0].isUndefined());
    EXPECT_FALSE(again.values()[1].stringValue);
}

TEST(Collector, PiecesOfSplitsCountTowardCollections) {
    // Splits make few cells but many strings and values outside them; a loop of them must not
    // grow the process without a collection.
    auto runtime = Vx::make<JsRuntime>();
    VxTest::runScript(*runtime, "var t = 'ab '.repeat(20000); for (var i = 0; i < 10; i++) { t.split(' '); t.split(/b/) }");
    EXPECT_GT(runtime->heap().collectionCount(), 3);
}

TEST(Collector, MatchesOfExecCountTowardCollections) {
    // Each match is a small array with its texts outside the cell: a loop of them is collected
    // by what it keeps in all.
    auto runtime = Vx::make<JsRuntime>();
    VxTest::runScript(*runtime, "var t = 'ab '.repeat(20000); var r = /a/g; var n = 0; while (r.exec(t) !== null) n++");
    EXPECT_GE(runtime->heap().collectionCount(), 2);
}

}  // namespace

namespace {

// What an IDE handler does on every save: a function with var, let and const names, blocks,
// loops, a class with methods, and a callback kept in a global until the next run replaces it.
const char* const saveSnippet =
    "function save(path, text) {\n"
    "  var lines = text.split('\\n'); let kept = 0\n"
    "  for (let i = 0; i < lines.length; i++) { const line = lines[i].trim(); if (line) { kept++ } }\n"
    "  class Entry { constructor(p) { this.p = p } name() { return this.p } }\n"
    "  const entry = new Entry(path)\n"
    "  { let note = entry.name() + ':' + kept; emit(note) }\n"
    "  return kept\n"
    "}\n"
    "var onSave = (p) => save(p, 'a\\n\\nb')\n"
    "onSave('x.c')\n";

}  // namespace

TEST(Collector, RunsOnOneRuntimeKeepNoTreeTheyNoLongerNeed) {
    auto runtime = Vx::make<JsRuntime>();
    auto liveNodesAfter = [&](int runs) {
        for (int i = 0; i < runs; i++) runtime->run(String::fromUtf8(saveSnippet));
        runtime->heap().collectGarbage();
        return Vx::Js::JsAstNode::liveCount();
    };
    int64_t settled = liveNodesAfter(10);
    EXPECT_EQ(liveNodesAfter(300), settled);
}
