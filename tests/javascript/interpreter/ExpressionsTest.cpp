// Expressions, operators, member access and calls by the engine's own rules.
#include <gtest/gtest.h>

#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

// Runs short scripts and compares what they emit, or the error that ends them, with a fixed text.
// The table tests pass their rows through expectAll, which gives each row a fresh runtime, so a
// global made by one row is gone in the next. The last test builds its own runtime because it
// needs two listeners and the payloads, which runScript leaves out. Several expected values differ
// from standard JavaScript, so a row can't be checked against node.
struct Case {
    const char* source;
    // An event adds its name and a newline. An error adds "error: " and its message after the
    // lines already emitted, with no newline at the end.
    const char* emitted;
};

void expectAll(std::initializer_list<Case> cases) {
    // EXPECT_EQ does not stop at a mismatch, so the remaining rows still run; the source is
    // printed to tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(VxTest::runScript(c.source), c.emitted) << c.source;
}

// Numbers print with six significant digits, so 1234567.5 shows as 1.23457e+06. The operators |
// and ~ drop the fraction and clamp to the 32-bit range instead of wrapping: 4294967296 | 0 gives
// 2147483647, and ~2.9 is ~2, or -3. Shift counts do wrap: 1 << 33 shifts by 1 and gives 2. In x
// += f() the call runs before x is read, so the result is 5 + 2 = 7.
TEST(Expressions, ArithmeticAndConversions) {
    expectAll({
        {"emit(1 + 2); emit('a' + 1); emit(1 + [2, 3]); emit(1 + {}); emit(true + 1)", "3\na1\n1\n1\n2\n"},
        {"emit(7 % 0); emit(7 % 3); emit(-7 % 3); emit(7.5 % 2)", "0\n1\n-1\n1.5\n"},
        {"emit(1 / 3); emit(2 / 3); emit(1 / -0); emit(-(1 / 0)); emit(0 / 0); emit(1234567.5)",
         "0.333333\n0.666667\ninf\n-inf\nnan\n1.23457e+06\n"},
        {"emit(4294967296 | 0); emit(-4294967296 | 0); emit(~4294967296); emit(~2.9); emit(~-2.9); emit(~(0 / 0))",
         "2147483647\n-2147483648\n-2147483648\n-3\n1\n-1\n"},
        {"emit(-1 >>> 0); emit(1 << 33); emit(-8 >> 1); emit(5 & 3); emit(5 ^ 3)", "4294967295\n2\n-4\n1\n6\n"},
        {"emit(+'12px'); emit(+'abc'); emit(+' 42 '); emit(+'0x10'); emit(+undefined); emit(+'')", "12\n0\n42\n16\n0\n0\n"},
        {"emit(typeof null); emit(typeof undeclared); emit(typeof (() => 1)); emit(typeof emit); emit(typeof [])",
         "object\nundefined\nfunction\nfunction\nobject\n"},
        {"let x = '5'; emit(x++); emit(typeof x); emit(x); let y = '5'; emit(++y)", "5\nnumber\n6\n6\n"},
        {"let x = 1; function f() { x = 5; return 2 } x += f(); emit(x)", "7\n"},
        {"5 = 3", "error: at <script>:1: Invalid assignment target"},
        {"emit(`a${[1, 2]}b${'c'}`)", "a1,2bc\n"},
    });
}

// With nan, <= and >= are true while < is false, as if <= were the negation of >. Two strings
// compare as text, so '10' < '9' holds. The blank last line of the final row is the empty string
// that && hands back without calling f.
TEST(Expressions, EqualityAndComparison) {
    expectAll({
        {"emit('1' == 1); emit(true == 1); emit('abc' == 0); emit({} == []); emit(null == undefined); emit(null == 0)",
         "true\ntrue\ntrue\ntrue\ntrue\nfalse\n"},
        {"emit(0 / 0 == 0 / 0); emit('1' === 1); emit('ab' === 'a' + 'b'); emit({} === {}); let o = {}; emit(o === o)",
         "false\nfalse\ntrue\nfalse\ntrue\n"},
        {"emit(0 / 0 <= 1); emit(0 / 0 >= 1); emit(0 / 0 < 1); emit('a' < 'b'); emit('ab' < 'a'); emit('10' < '9')",
         "true\ntrue\nfalse\ntrue\nfalse\ntrue\n"},
        {"emit(0 || 1); emit(0 ?? 1); emit(null ?? 1); function f() { emit('called') } emit('' && f())", "1\n0\n1\n\n"},
    });
}

// A write may leave a gap of at most 1048576 elements: on an empty array index 1048576 works and
// gives length 1048577, while 2000000000 is refused. A key such as '2abc' writes element 2, and
// a[-1] leaves the length alone. Parentheses end an optional chain, so (a?.b).c still reads c of
// undefined.
TEST(Expressions, MembersArraysAndObjects) {
    expectAll({
        {"let a = [1, 2, 3]; emit(a.length); emit(a[1]); emit(a['1']); emit(a[5]); emit(a[-1]); emit(a.foo); emit(a[1.5])",
         "3\n2\n2\nundefined\nundefined\nundefined\nundefined\n"},
        // A number key names the element its text form names: 2.0000001 prints as 2.
        {"let a = [1, 2, 3]; emit(a[-0]); emit(a[4294967297]); emit(a[2147483648]); emit(a[-2147483648]); emit(a[0 / 0]);"
         "emit(a[1 / 0]); emit(a[2.0000001])",
         "1\nundefined\nundefined\nundefined\nundefined\nundefined\n3\n"},
        {"let a = [1]; a[3] = 4; emit(a.length); emit(a); a[-1] = 9; emit(a.length); a['2abc'] = 7; emit(a)",
         "4\n1,,,4\n4\n1,,7,4\n"},
        {"let a = []; a[2000000000] = 1", "error: at <script>:1: RangeError: array index 2000000000 is more than 1048576 elements past the end (length 0)"},
        {"let a = []; a[1048576] = 1; emit(a.length)", "1048577\n"},
        {"emit('abc'.length); emit('abc'[0]); emit((5).x)", "3\nundefined\nundefined\n"},
        {"let o = {a: 1, b: 2}; o.c = 3; o.a = 9; emit(o.a + o.b + o.c); emit(o.missing)", "14\nundefined\n"},
        {"let o = {a: 1, ...{b: 2, a: 3}}; emit(o.a); emit(o.b); let a = [0, ...[1, 2], ...'xy']; emit(a)", "3\n2\n0,1,2,x,y\n"},
        {"undefined.x", "error: at <script>:1: TypeError: cannot read property 'x' of undefined"},
        {"null[0] = 1", "error: at <script>:1: TypeError: cannot set property '0' on null"},
        {"let a = undefined; emit(a?.b.c); emit((null)?.[0]); emit(a?.b())", "undefined\nundefined\nundefined\n"},
        {"let a = undefined; (a?.b).c", "error: at <script>:1: TypeError: cannot read property 'c' of undefined"},
        {"let a = [1]; a[0] = a; emit(a + 'x')", "x\n"},
    });
}

// The "non-function" message carries the typeof name, hence "object" for null. Arguments are
// evaluated even when ?. has cut the chain short, so 'args' comes out before undefined. A function
// called with new may replace the instance by returning an array, but a returned 5 is dropped.
TEST(Expressions, CallsAndConstruction) {
    expectAll({
        {"function f(a, b = a + 1, ...r) { emit(a); emit(b); emit(r.length) } f(1); f(1, 5, 6, 7)", "1\n2\n0\n1\n5\n2\n"},
        {"function f(a, b) { emit(a + b) } f(...[1, 2]); f(...'xy')", "3\nxy\n"},
        {"function f() {} f(...5)", "error: at <script>:1: TypeError: number is not iterable"},
        {"function f() {} f(...null)", "error: at <script>:1: TypeError: spread argument is not iterable"},
        {"undefined()", "error: at <script>:1: TypeError: tried to call non-function value (undefined)"},
        {"null()", "error: at <script>:1: TypeError: tried to call non-function value (object)"},
        {"let o = {}; o.m()", "error: at <script>:1: TypeError: tried to call non-function value (undefined)"},
        {"let f; emit(f?.()); let o = {}; emit(o.m?.()); let n = null; emit(n?.m(emit('args')))", "undefined\nundefined\nargs\nundefined\n"},
        {"let o = {n: 2, m: function () { return this.n }}; emit(o.m())", "2\n"},
        {"let o = {n: 2, m: function () { return (() => this.n)() }}; emit(o.m())", "2\n"},
        {"function P(x) { this.x = x } let p = new P(4); emit(p.x)", "4\n"},
        {"function A() { return [1] } emit(new A()); function N() { return 5 } emit(typeof new N())", "1\nobject\n"},
        {"new 5", "error: at <script>:1: TypeError: expression is not a constructor"},
        {"let a = {}; new a.b()", "error: at <script>:1: TypeError: b is not a constructor"},
        {"let make = (n) => () => n; let f = make(3); emit(f())", "3\n"},
    });
}

TEST(Expressions, EmitEvents) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    auto second = Vx::make<VxTest::CollectingListener>();
    auto first = Vx::make<VxTest::CollectingListener>();
    runtime->addEventListener(first);
    runtime->addEventListener(second);
    runtime->run(VX_STR("emit(); emit(42); emit('a', 1, 2); emit('p', {k: [1]})"));
    EXPECT_EQ(first->lines, "event\n42\na\np\n");
    // The payload is the second argument; a third is ignored, so emit('a', 1, 2) records 1. A call
    // without arguments sends the name "event" with an undefined payload.
    EXPECT_EQ(first->payloads, "undefined\nundefined\n1\n{ k: [ 1 ] }\n");
    EXPECT_EQ(second->lines, first->lines);
    // The inner emit runs first and returns undefined, so "event" precedes the line with its type.
    EXPECT_EQ(VxTest::runScript("emit(typeof emit()); emit('x')"), "event\nundefined\nx\n");
}

}  // namespace
