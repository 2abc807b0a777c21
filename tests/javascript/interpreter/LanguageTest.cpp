// Classes and super, destructuring, for-in and for-of with iterators, literals and spread, as
// scripts see them: source in, emitted lines out.
#include <gtest/gtest.h>

#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/runtime/JsHostCallable.h"
#include "javascript/runtime/JsHostObject.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace LanguageTest {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Js::JsValue;

// Runs scripts that use classes, patterns, loops, iterators and spread, and compares the emitted
// lines or the final error with a fixed text. Most tests list Rows for expectRows, which runs each
// in a fresh runtime. Tests of host values go through runWithHost, whose host object and host
// function both report the interpreter's callDepth and callFrames, so that call bookkeeping
// becomes text a script can emit. The closing tests skip the script side and call the interpreter
// from C++ with values fetched as globals, which a script must have declared first.
struct Row {
    const char* source;
    const char* emitted;
};

// A row that fails is reported with its source and the rows after it still run, because EXPECT_EQ
// is not fatal. Rows can't share state: each gets its own runtime.
void expectRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) EXPECT_EQ(VxTest::runScript(row.source), row.emitted) << row.source;
}

// A host object with the properties a and b; its method "depth" answers the interpreter's call
// depth and frame count as the host sees them.
class TestHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(TestHost, "LanguageTest.TestHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    // The interpreter is borrowed, not owned, so it must outlive every call a script makes into
    // this object.
    explicit TestHost(Vx::Js::JsInterpreter& interpreter) : interpreter_(interpreter) {}
    // An empty optional reaches the script as undefined, not as an error: host.zzz emits
    // "undefined". The name c is listed below but has no value here, which gives loops and spread
    // a key whose value is undefined.
    std::optional<JsValue> getProperty(const Ref<String>& name) override {
        if (name->view() == "a") return JsValue::fromInt(1);
        if (name->view() == "b") return JsValue::fromString(VX_STR("two"));
        return std::nullopt;
    }
    // Writes are dropped without an error; the scripts in this file only read from the host.
    void setProperty(const Ref<String>&, const JsValue&) override {}
    // Covers the three ways a host method can end: with a value, with no value, and by raising an
    // error.
    std::optional<JsValue> invokeMethod(const Ref<String>& name, const std::vector<JsValue>&) override {
        if (name->view() == "depth") {
            // The text is depth, a slash, then frames, so "1/0" means one counted call that pushed
            // no frame.
            return JsValue::fromString(String::fromUtf8(std::to_string(interpreter_.callDepth) + "/" +
                                                        std::to_string(interpreter_.callFrames.size())));
        }
        // No value becomes undefined in the script, as the host.nothing() check expects.
        if (name->view() == "nothing") return std::nullopt;
        // The raised error can be caught by the script, where it has the name Error and this
        // message without an "at <script>" prefix. The temporary strings behind the get() pointers
        // live until the whole expression is done, so concat may read them.
        VX_FAIL(String::concat({VX_STR("host has no method '").get(), name.get(), VX_STR("'").get()}));
    }
    // The order matters: for-in, for-of and object spread over the host are expected to follow it.
    Ref<Vx::Collections::List<Ref<String>>> listPropertyNames() override {
        auto names = Vx::make<Vx::Collections::List<Ref<String>>>();
        names->add(VX_STR("a"));
        names->add(VX_STR("b"));
        names->add(VX_STR("c"));
        return names;
    }

private:
    Vx::Js::JsInterpreter& interpreter_;
};

// A host function that answers the call depth and frame count it runs under.
class DepthFunction : public Vx::Lang::Object, public Vx::Js::JsHostCallable {
    // The counterpart of TestHost's "depth" for a plain host function. Both report the same two
    // numbers, so a difference between them comes from how the interpreter makes the call.
    VX_OBJECT(DepthFunction, "LanguageTest.DepthFunction", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit DepthFunction(Vx::Js::JsInterpreter& interpreter) : interpreter_(interpreter) {}
    std::optional<JsValue> call(const std::vector<JsValue>&) override {
        // Read while the call is under way, so the depth already includes this call: from the top
        // level the answer is "1/0".
        return JsValue::fromString(String::fromUtf8(std::to_string(interpreter_.callDepth) + "/" +
                                                    std::to_string(interpreter_.callFrames.size())));
    }

private:
    Vx::Js::JsInterpreter& interpreter_;
};

// The runtime has to come first because both host values need its interpreter, and both must be
// registered before the script that names them runs. The runtime stays alive until the result has
// been returned, which keeps the borrowed references valid.
std::string runWithHost(const std::string& source) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->registerHostObject(VX_STR("host"), Vx::make<TestHost>(runtime->interpreter()));
    runtime->registerHostFunction(VX_STR("depthFn"), Vx::make<DepthFunction>(runtime->interpreter()));
    return VxTest::runScript(*runtime, source);
}

// A second constructor replaces the first, so v is 2. A computed key is taken once, when the class
// is made: changing k to 'b' later does not rename the method. In the row with new B(5), super(n *
// 2) stores 10 and B's get adds 1, giving 11. A class constructor's returned object is ignored, so
// new C().other is undefined. The type of a class is "object", which is why calling C() without
// new reports a non-function value (object).
TEST(Language, ClassesAndSuper) {
    expectRows({
        {"class A {} class B extends A { constructor() { super(); emit('built') } } new B()", "built\n"},
        {"class B extends 5 {}", "error: at <script>:1: TypeError: Class extends value is not a class"},
        {"class B extends emit {}", "error: at <script>:1: TypeError: Class extends value is not a class"},
        {"class C { constructor() { this.v = 1 } constructor() { this.v = 2 } } emit(new C().v)", "2\n"},
        {"let k = 'a'; class C { [k]() { return 'computed' } } k = 'b'; emit(new C().a()); emit(new C().b)",
         "computed\nundefined\n"},
        {"class P { m() { return 'P' } } class A extends P {} class B extends A { m() { return super.m() + 1 } }\n"
         "emit(new B().m())",
         "P1\n"},
        {"class A { constructor(n) { this.n = n } get() { return this.n } }\n"
         "class B extends A { constructor(n) { super(n * 2) } get() { return super.get() + 1 } }\nemit(new B(5).get())",
         "11\n"},
        {"class A { m() { return 'A' } } class B extends A { m() { const f = () => super.m(); return f() } } emit(new B().m())",
         "A\n"},
        {"function f() { super() }\nf()", "error: at <script>:1: SyntaxError: 'super' outside of class method"},
        {"class A { constructor() { super() } }\nnew A()", "error: at <script>:1: SyntaxError: 'super' call has no parent class"},
        {"class A { m() { return super.m() } }\nnew A().m()",
         "error: at <script>:1: SyntaxError: 'super' reference has no parent class"},
        {"class P {} class A extends P { m() { return super.q() } }\nnew A().m()",
         "error: at <script>:1: TypeError: super has no method 'q'"},
        // A method inherited from A resolves super in A's parent, never in the instance's class.
        {"class P { m() { return 'P' } } class A extends P { m() { return 'A>' + super.m() } }\n"
         "class B extends A { m2() { return 'B' } } class C extends B {}\nemit(new C().m())",
         "A>P\n"},
        {"let X = class {}; emit(X.name === ''); let Y = class Z {}; emit(typeof Z); emit(Y.name)", "true\nobject\nZ\n"},
        {"class C { static s() { return this.name } m() {} } emit(C.s()); emit(typeof C.m); emit(typeof new C().s); emit(C.unknown)",
         "C\nundefined\nundefined\nundefined\n"},
        {"class C {} C()", "error: at <script>:1: TypeError: tried to call non-function value (object)"},
        {"class C {} let D = C; emit(C === D); emit(C == D); class E {} emit(C === E)", "true\ntrue\nfalse\n"},
        {"class A { constructor() { this.a = 1 } } class B extends A {} let b = new B(); emit(b.a)", "1\n"},
        {"class C { constructor() { return {other: 1} } } emit(new C().other)", "undefined\n"},
        {"class C {} let n = 0; for (const k in new C()) n++; emit(n)", "0\n"},
    });
}

TEST(Language, AProgramEndingInAClassGivesTheClass) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    // The result of run is the value of the last statement, and a class declaration counts as one.
    EXPECT_EQ(runtime->run(VX_STR("class Shape {}")).debugString()->toStdString(), "[class Shape]");
    // Globals last from one run to the next in the same runtime, so Shape is still known here.
    EXPECT_EQ(runtime->run(VX_STR("new Shape()")).debugString()->toStdString(), "{}");
}

// The first two rows put the member access inside a function, so one place in the source meets
// different objects in turn. In the first, read sees an instance without an own m, the same one
// after o.m = 5, and then a new one. The results function, 5, function show that neither answer
// sticks to the place.
TEST(Language, MemberReadsOfInstancesUseTheMethodCache) {
    expectRows({
        // An own property wins over the method the node has cached.
        {"class C { m() { return 'method' } } function read(o) { return o.m }\n"
         "let o = new C(); emit(typeof read(o)); o.m = 5; emit(read(o)); emit(typeof read(new C()))",
         "function\n5\nfunction\n"},
        // One call site seeing two classes alternately calls each class's own method.
        {"class A { m() { return 'A' } } class B { m() { return 'B' } } function call(o) { return o.m() }\n"
         "for (const o of [new A(), new B(), new A(), new B()]) emit(call(o))",
         "A\nB\nA\nB\n"},
        {"class C { m() { return this.v } } let o = new C(); o.v = 3; let f = o.m; emit(o.m()); emit(typeof f)", "3\nfunction\n"},
    });
}

// A default replaces only undefined: a null stays null, and f is not called when the element is 5.
// An object rest leaves out only the keys named before it, so {...r, a} still collects a. A rest
// taken from an array is empty, unlike object spread of an array, which copies its indexes. A var
// in a plain block, if, try or switch belongs to the function, but the var of a for-of inside a
// block is gone after that block.
TEST(Language, Destructuring) {
    expectRows({
        {"const {a = 1} = {a: null}; emit(a); const {b = 1} = {}; emit(b)", "null\n1\n"},
        {"function f() { emit('called'); return 0 } const [x = f()] = [5]; emit(x)", "5\n"},
        {"const {a, b = a} = {a: 2}; emit(b)", "2\n"},
        {"const {length} = 'abc'; emit(length)", "3\n"},
        {"const {...r} = [1, 2]; let n = 0; for (const k in r) n++; emit(n)", "0\n"},
        {"const {a, ...r} = {a: 1, b: 2, c: 3}; for (const k in r) emit(k + '=' + r[k])", "b=2\nc=3\n"},
        {"const {...r, a} = {a: 1, b: 2}; for (const k in r) emit(k)", "a\nb\n"},
        {"const [a, , b] = [1, 2, 3]; emit(a); emit(b); const [c, d] = [1]; emit(d); const [...r] = []; emit(r.length)",
         "1\n3\nundefined\n0\n"},
        {"const [p, q] = 'ab'; emit(p); emit(q)", "a\nb\n"},
        {"const {a: {b: [c, ...d]}} = {a: {b: [1, 2, 3]}}; emit(c); emit(d)", "1\n2,3\n"},
        {"const [a] = {}", "error: at <script>:1: TypeError: object is not iterable"},
        {"const [a] = undefined", "error: at <script>:1: TypeError: undefined is not iterable"},
        {"const [a] = null", "error: at <script>:1: TypeError: object is not iterable"},
        {"const {a} = undefined", "error: at <script>:1: TypeError: cannot destructure 'undefined' as object"},
        {"const {a} = null", "error: at <script>:1: TypeError: cannot destructure 'null' as object"},
        {"const {a} = {a: 1}; a = 2", "error: TypeError: Assignment to constant variable 'a'"},
        // var patterns land in the function scope and are hoisted; let patterns stay in the block.
        {"function f() { emit(a); { var [a, {b}] = [1, {b: 2}] } emit(a + b) } f()", "undefined\n3\n"},
        {"function f() { { let [a] = [1] } emit(typeof a) } f()", "undefined\n"},
        {"function f() { if (true) { var x = 1 } while (false) { var y } try { var z } finally { var w } "
         "switch (1) { case 1: var v = 2 } emit(x + v); function g() { var inner } emit(typeof inner) } f()",
         "3\nundefined\n"},
        {"function f() { { for (var k of [1]) {} } emit(typeof k) } f()", "undefined\n"},
        {"for (var k of [1, 2]) {} emit(k)", "2\n"},
    });
}

// Parameters are bound from left to right, so b = a + 1 can use a, while a = b fails because b
// does not exist yet. Passing undefined triggers the default and passing null does not. In the
// pattern row x is 1, y falls back to 9, z is 3 and w copies x, so the sum is 1 + 9 + 3 + 1 = 14.
TEST(Language, Parameters) {
    expectRows({
        {"function f(a, b = a + 1) { return b } emit(f(5)); emit(f(5, undefined)); emit(f(5, null))", "6\n6\nnull\n"},
        {"function f(a = b, b) { return a } f()", "error: at <script>:1: ReferenceError: b is not defined"},
        {"function f(a, b, ...r) { return r } emit(f(1).length); emit(f(1, 2, 3, 4))", "0\n3,4\n"},
        {"function f([x, y = 9], {z, w = x}) { return x + y + z + w } emit(f([1], {z: 3}))", "14\n"},
        {"function f({a}) {} f()", "error: at <script>:1: TypeError: cannot destructure 'undefined' as object"},
        {"let g = ({a, b}) => a + b; emit(g({a: 1, b: 2}))", "3\n"},
        {"function f() { return this } emit(typeof f())", "undefined\n"},
        // A default sees the closure's this, not the call's.
        {"class A { constructor() { this.tag = 'outer'; this.make = function (x = this) { return x.tag + ' ' + this.tag } } }\n"
         "const other = { tag: 'other', f: new A().make }; emit(other.f())",
         "outer other\n"},
    });
}

// Keys and elements are fixed when a loop starts: properties added in the body are not visited,
// and neither is a[1] = 2. A string is walked by UTF-16 unit, so one emoji gives two halves, each
// printed as the replacement character. The closures made in a loop share one variable, and both
// return the last value, 2. Looping over null or undefined is an error, not an empty loop. In g,
// for (x of ...) makes an x of its own and leaves the outer one untouched.
TEST(Language, ForInAndForOf) {
    expectRows({
        {"for (const k in null) emit('body')", "error: at <script>:1: TypeError: cannot iterate over null"},
        {"for (const v of undefined) emit('body')", "error: at <script>:1: TypeError: cannot iterate over undefined"},
        {"for (const k in 5) {}", "error: at <script>:1: TypeError: number is not enumerable"},
        {"for (const k in () => 1) {}", "error: at <script>:1: TypeError: function is not enumerable"},
        {"for (const v of 5) {}", "error: at <script>:1: TypeError: number is not iterable"},
        {"for (const v of {a: 1}) {}", "error: at <script>:1: TypeError: object is not iterable"},
        {"for (const k in ['x', 'y']) emit(typeof k + k); for (const k in 'ab') emit(k)", "string0\nstring1\n0\n1\n"},
        {"let o = {a: 1, b: 2, c: 3}; for (const k in o) { emit(k); o.d = 4; o.x = 5; o.y = 6 }", "a\nb\nc\n"},
        {"let o = {a: 1, b: 2, c: 3, d: 4, e: 5}; for (const k in o) { emit(k); o.f = 1; o.g = 1 }", "a\nb\nc\nd\ne\n"},
        {"let o = {a: 1, b: 2}; for (const k in o) { emit(k); o.b = undefined }", "a\nb\n"},
        {"let a = [1]; for (const v of a) { a[1] = 2; emit(v) }", "1\n"},
        {"for (const c of '\xF0\x9F\x98\x80') emit(c)", "\xEF\xBF\xBD\n\xEF\xBF\xBD\n"},
        {"let fs = []; for (const x of [1, 2]) fs[fs.length] = () => x; emit(fs[0]()); emit(fs[1]())", "2\n2\n"},
        {"function f() { let x = 'outer'; function g() { for (x of [1, 2]) {} return x } emit(g()); emit(x) } f()",
         "2\nouter\n"},
        {"for (const k of [1]) { k = 2 }", "error: TypeError: Assignment to constant variable 'k'"},
        {"outer: for (const a of [1, 2]) { for (const b of [1, 2]) { if (b == 2) continue outer; emit(a + ':' + b) } }",
         "1:1\n2:1\n"},
        {"outer: for (const a of [1, 2]) { for (const b in [1, 2]) { emit(a + ':' + b); break outer } } emit('end')",
         "1:0\nend\n"},
        {"function f() { for (const v of [1, 2, 3]) { if (v == 2) return v } } emit(f())", "2\n"},
    });
    // Over a host object for-in gives the listed names and for-of gives the values of those names,
    // so c ends the second loop as undefined.
    EXPECT_EQ(runWithHost("for (const k in host) emit(k); for (const v of host) emit(v)"), "a\nb\nc\n1\ntwo\nundefined\n");
}

TEST(Language, Iterators) {
    // Each counter object counts up before it answers, so counter(3) gives 1, 2, 3 and reports
    // done on the fourth call.
    const char* counter =
        "function counter(n) { let i = 0; return {next: function () { i++; return i > n ? {done: true} : {value: i, done: false} }} }\n";
    auto withCounter = [&](const char* rest) { return VxTest::runScript(std::string(counter) + rest); };
    // The arrow function makes a new counter for each use, which lets the same o be walked three
    // times. With the leading 0 the last array has 1 + 3 = 4 elements.
    EXPECT_EQ(withCounter("let o = {'@@iterator': () => counter(3)}; for (const v of o) emit(v); emit([...o]); emit([0, ...o].length)"),
              "1\n2\n3\n1,2,3\n4\n");
    EXPECT_EQ(withCounter("function f(a, b, c) { return a + b + c } emit(f(...{'@@iterator': () => counter(3)}))"), "6\n");
    // The hole in the pattern still takes a step of the iterator: 1 goes to a, 2 is skipped, and
    // the rest gets 3 and 4.
    EXPECT_EQ(withCounter("const [a, , ...r] = {'@@iterator': () => counter(4)}; emit(a); emit(r)"), "1\n3,4\n");
    // An iterator that never finishes is cut off after 100000 values without an error, in loops
    // and in spread alike. Any truthy done ends the walk and a missing one does not: the second
    // row yields 7, then undefined from {}, then stops at 'yes', and prints "7,". An '@@iterator'
    // set on the instance wins over the one from its class. A value thrown inside next reaches the
    // script's catch unchanged.
    expectRows({
        {"let o = {'@@iterator': function () { return {next: function () { return {value: 1} }} }}; let n = 0;\n"
         "for (const v of o) n++; emit(n); emit([...o].length)",
         "100000\n100000\n"},
        {"let step = 0; let o = {'@@iterator': () => ({next: () => { step++; return step == 1 ? {done: 0, value: 7} : step == 2 ? {} : {done: 'yes'} }})};\n"
         "emit([...o])",
         "7,\n"},
        {"class Range { constructor(n) { this.n = n } ['@@iterator']() { let i = 0; const n = this.n; "
         "return {next: () => i < n ? {value: i++} : {done: true}} } }\nemit([...new Range(3)])",
         "0,1,2\n"},
        {"class C { ['@@iterator']() { return {next: () => ({done: true})} } } let c = new C();\n"
         "let over = false; c['@@iterator'] = () => ({next: () => { let r = {value: 'own', done: over}; over = true; return r }});\n"
         "emit([...c])",
         "own\n"},
        {"for (const v of {'@@iterator': () => 5}) {}", "error: at <script>:1: TypeError: iterator must be an object"},
        {"for (const v of {'@@iterator': () => ({})}) {}", "error: at <script>:1: TypeError: iterator has no next()"},
        {"for (const v of {'@@iterator': () => ({next: () => 5})}) {}",
         "error: at <script>:1: TypeError: iterator.next() must return an object"},
        {"for (const v of {'@@iterator': 5}) {}", "error: at <script>:1: TypeError: object is not iterable"},
        {"let o = {'@@iterator': () => ({next: () => { throw 'inner' }})}; try { [...o] } catch (e) { emit(e) }", "inner\n"},
    });
}

// Two scripts that recurse through deeply nested code must end in a RangeError the script can
// catch, before the native stack runs out. Each then makes a shallow call, which works only if the
// error has put the nesting count back.
TEST(Language, RecursionThroughLoopsAndPatternsEndsWithAnError) {
    std::string loops = "function f(n) {\n";
    // Each call of f nests 150 loops, so f(99) would need 100 * 150 = 15000 of them open at once.
    for (int i = 0; i < 150; i++) loops += "for (const x of [1]) {\n";
    loops += "if (n > 0) f(n - 1)\n";
    for (int i = 0; i < 150; i++) loops += "}\n";
    loops += "}\ntry { f(99) } catch (e) { emit(e.message) }\nf(1); emit('again')";
    EXPECT_EQ(VxTest::runScript(loops), "at <script>:91: RangeError: Maximum nesting depth exceeded\nagain\n");
    // The same recursion without loops: the call sits in a pattern default under 150 nested
    // additions. The array is always empty, so the default is always evaluated.
    std::string defaults = "function h(n) { const [a = ";
    for (int i = 0; i < 150; i++) defaults += "(1 + ";
    defaults += "(n > 0 ? h(n - 1) : 0)";
    for (int i = 0; i < 150; i++) defaults += ")";
    defaults += "] = []; return a }\ntry { h(99) } catch (e) { emit(e.message) }\nemit(h(1))";
    EXPECT_EQ(VxTest::runScript(defaults), "at <script>:1: RangeError: Maximum nesting depth exceeded\n300\n");
}

// A repeated key takes the later value but keeps its first place, so a comes out as 2 ahead of b
// as 4. Object spread skips null, undefined, numbers, booleans and functions, while array spread
// and call spread need something iterable and fail otherwise. A literal makes a new value each
// time it is evaluated, so two calls of lit never return the same array.
TEST(Language, LiteralsAndSpread) {
    expectRows({
        {"let o = {a: 1, ...{a: 2, b: 3}, b: 4}; for (const k in o) emit(k + o[k])", "a2\nb4\n"},
        {"let o = {...null, ...undefined, ...5, ...true, ...emit}; let n = 0; for (const k in o) n++; emit(n)", "0\n"},
        {"let o = {...[10, 20]}; for (const k in o) emit(k + ':' + o[k]); let s = {...'hi'}; emit(s['0'] + s['1'])",
         "0:10\n1:20\nhi\n"},
        {"[...null]", "error: at <script>:1: TypeError: spread argument is not iterable"},
        {"[...5]", "error: at <script>:1: TypeError: number is not iterable"},
        {"[...{}]", "error: at <script>:1: TypeError: object is not iterable"},
        {"[...emit]", "error: at <script>:1: TypeError: function is not iterable"},
        {"let a = [...'ab', ...[1, 2], 3]; emit(a.length); emit(a)", "5\na,b,1,2,3\n"},
        {"function lit() { return [] } emit(lit() === lit()); function obj() { return {} } emit(obj() === obj())", "false\nfalse\n"},
        {"let o = {'': 5}; emit(o['']); for (const k in o) emit('[' + k + ']')", "5\n[]\n"},
        {"function f() {} f(...{})", "error: at <script>:1: TypeError: object is not iterable"},
        {"let o = {a: 1}; let p = {...o, ...o}; let n = 0; for (const k in p) n++; emit(n)", "1\n"},
    });
    // Spread copies each listed name, including c, which has no value and becomes a property
    // holding undefined.
    EXPECT_EQ(runWithHost("let o = {...host}; for (const k in o) emit(k + '=' + o[k])"), "a=1\nb=two\nc=undefined\n");
    // Array spread refuses the host object although for-of accepts it, so the two must not be
    // assumed to share one rule.
    EXPECT_EQ(runWithHost("[...host]"), "error: at <script>:1: TypeError: object is not iterable");
}

TEST(Language, HostObjectsAndTheCallGate) {
    // Host methods skip the gate (no depth, no frame); host functions count but push no frame.
    EXPECT_EQ(runWithHost("emit(host.depth()); function f() { return host.depth() } emit(f()); emit(host.nothing());"
                          "emit(host.a); emit(host.zzz)"),
              "0/0\n1/1\nundefined\n1\nundefined\n");
    // The function's own call is counted, giving "1/0" at the top level. Inside f two calls are
    // counted but only f has a frame, giving "2/1".
    EXPECT_EQ(runWithHost("emit(depthFn()); function f() { return depthFn() } emit(f())"), "1/0\n2/1\n");
    EXPECT_EQ(runWithHost("try { host.other() } catch (e) { emit(e.name); emit(e.message) }"), "Error\nhost has no method 'other'\n");
    // A value that can't be called still gets a label instead of an error.
    EXPECT_EQ(Vx::Js::JsInterpreter::frameLabelFor(JsValue::fromUndefined())->toStdString(), "(anonymous)");
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    // The two functions must exist before getGlobal is dereferenced below. A function expression
    // does not take the name of the variable it is assigned to, so anon stays "(anonymous)".
    runtime->run(VX_STR("function named() {} let anon = function () {}"));
    EXPECT_EQ(Vx::Js::JsInterpreter::frameLabelFor(*runtime->getGlobal(VX_STR("named")))->toStdString(), "named");
    EXPECT_EQ(Vx::Js::JsInterpreter::frameLabelFor(*runtime->getGlobal(VX_STR("anon")))->toStdString(), "(anonymous)");
    // A host function has one fixed label; the name it is registered under does not appear.
    EXPECT_EQ(Vx::Js::JsInterpreter::frameLabelFor(*runtime->getGlobal(VX_STR("emit")))->toStdString(), "(host fn)");
}

// Calls the interpreter's public entry points from C++ and expects the same results, error texts
// and call bookkeeping as a script would get. The steps share one object and one current line, so
// their order matters.
TEST(Language, EntriesForCompiledCode) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->run(VX_STR("let o = {n: 4, m: function (k) { return this.n + k }}; class C { static s() { return this.name } }"));
    Vx::Js::JsInterpreter& interpreter = runtime->interpreter();
    JsValue object = *runtime->getGlobal(VX_STR("o"));
    JsValue cls = *runtime->getGlobal(VX_STR("C"));
    // The object is passed on as this: 4 + 1 = 5.
    EXPECT_EQ(interpreter.invokeMemberPublic(object, VX_STR("m"), {JsValue::fromInt(1)}).toNumber(), 5);
    // For a static method this is the class itself, so this.name gives "C".
    EXPECT_EQ(interpreter.invokeMemberPublic(cls, VX_STR("s"), {}).toJsString()->toStdString(), "C");
    EXPECT_EQ(interpreter.readPropertyPublic(object, VX_STR("n")).toNumber(), 4);
    // Besides the read just below, the call through callValuePublic also depends on this 7.
    interpreter.writePropertyPublic(object, VX_STR("n"), JsValue::fromInt(7));
    EXPECT_EQ(interpreter.readPropertyPublic(object, VX_STR("n")).toNumber(), 7);
    // The remainder by zero is 0 here too, as in the script row for 7 % 0, not nan.
    EXPECT_EQ(interpreter.applyBinaryPublic(VX_STR("%"), JsValue::fromInt(7), JsValue::fromInt(0)).toNumber(), 0);
    // An object counts as 0 in a loose comparison with a number.
    EXPECT_TRUE(interpreter.looseEqualsPublic(object, JsValue::fromInt(0)));
    EXPECT_TRUE(interpreter.strictEqualsPublic(cls, cls));
    // Here m is read as a bare function and this is supplied separately as the second argument.
    // The result uses the value written above: 7 + 3 = 10.
    EXPECT_EQ(interpreter.callValuePublic(interpreter.readPropertyPublic(object, VX_STR("m")), object, {JsValue::fromInt(3)}).toNumber(), 10);
    // Sets the line that the error texts below carry as "at <script>:12".
    interpreter.setCurrentLinePublic(12);
    // The error is returned, not raised, so its message can be read without a catch.
    EXPECT_EQ(interpreter.runtimeErrorPublic(VX_STR("boom"))->getMessage()->toStdString(), "at <script>:12: boom");
    // Turns a raised error into its text so the checks can compare it. Both returns must be
    // std::string, since the lambda has one deduced return type; "no error" makes a call that
    // unexpectedly succeeds fail the comparison.
    auto message = [&](auto&& call) {
        try {
            call();
        } catch (Vx::RaisedBase& raised) {
            return raised.message()->toStdString();
        }
        return std::string("no error");
    };
    // With undefined as the target the property read already fails, before any call is tried.
    EXPECT_EQ(message([&] { interpreter.invokeMemberPublic(JsValue::fromUndefined(), VX_STR("m"), {}); }),
              "at <script>:12: TypeError: cannot read property 'm' of undefined");
    // On a real object the missing member reads as undefined, so the error comes from the call
    // instead.
    EXPECT_EQ(message([&] { interpreter.invokeMemberPublic(object, VX_STR("missing"), {}); }),
              "at <script>:12: TypeError: tried to call non-function value (undefined)");
    // After successful and failed calls alike, the depth must be back at 0 and no frame left over;
    // otherwise later calls would start with a false count.
    EXPECT_EQ(interpreter.callDepth, 0);
    EXPECT_TRUE(interpreter.callFrames.empty());
}

}  // namespace LanguageTest
