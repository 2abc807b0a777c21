// Hand-written programs whose compiled functions must give exactly the tree interpreter's
// output: errors with their lines and stack texts, evaluation order, and the forms the
// compiler refuses for that reason.
#include <gtest/gtest.h>

#include <string>

#include "javascript/engine/JsRuntime.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

std::string runTier(const char* source, bool compile) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->interpreter().compileFunctions = compile;
    return VxTest::runScript(*runtime, source);
}

TEST(BytecodeTiers, ErrorsLinesAndOrderAgree) {
    const char* programs[] = {
        // runtime errors, caught and uncaught, with the line of the failing expression
        "function g(o) {\n  var a = 1;\n\n  return o.p.q;\n}\nfunction f() {\n  return g({})\n}\n"
        "try { f() } catch (e) { emit(e.message); emit(e.stack) }\nf()",
        "function f(x) {\n  var y = x\n    + missing;\n  return y;\n}\ntry { f(1) } catch (e) { emit(e.message) }",
        "function f(a) {\n  var r = [];\n  r.push(a);\n  r.nope(1);\n}\ntry { f(1) } catch (e) { emit(e.message); emit(e.stack) }",
        "function h() { return 1 }\nfunction f() {\n  var v = h()\n    .x.y;\n}\ntry { f() } catch (e) { emit(e.message) }",
        "function f(c) {\n  return (c ? 1 :\n    undefinedName) + 1;\n}\nemit(f(true));\ntry { f(false) } catch (e) { emit(e.message) }",
        // arguments before the callee, value before the member target
        "var log = '';\nfunction t(x) { log = log + x; return x }\nfunction f() {\n  var o = {};\n  o[t('k')] = t('v');\n"
        "  t('c')(t('a'));\n}\ntry { f() } catch (e) { emit(log); emit(e.message) }",
        "function f() { var n = 0; missing(n = 5); }\ntry { f() } catch (e) { emit(e.message) }",
        // writes inside an expression: the tree's order decides what the other parts read
        "function f1(x) { x = x + x++; return x }\nfunction f2(x) { x = x + (x = 10); return x }\n"
        "function f3() { var a = [0, 0, 0]; var i = 0; a[i] = 5 + i++; return a + ' ' + i }\n"
        "function f4() { var a = [0, 0, 0]; var i = 0; a[i] = (i = 2); return a + ' ' + i }\n"
        "function f5() { var a = [0, 0, 0]; var i = 0; a[i++] = i; return a + ' ' + i }\n"
        "function f6() { var o = { m: function () { return 'o' } }; var p = { m: function () { return 'p' } }; return o.m(o = p) }\n"
        "function f7() { var f = function (v) { return 'f' }; var g = function (v) { return 'g' }; return f(f = g) }\n"
        "function f8(x) { var h = function (v) { return v }; return (x = h)(x) }\n"
        "emit(f1(1)); emit(f2(1)); emit(f3()); emit(f4()); emit(f5()); emit(f6()); emit(f7()); emit(typeof f8(3));",
        // throws through nested try statements and calls
        "function thrower(x) { if (x > 2) throw 'big ' + x; return x; }\n"
        "function f(n) { var s = 0; for (var i = 0; i < n; i++) { try { s = s + thrower(i); } catch (e) { emit(e); s = s + 100; } } return s; }\n"
        "emit(f(5)); try { thrower(9) } catch (e) { emit(e) }",
        "function f(k) { switch (k) { case 1: emit('one'); case 2: emit('two'); break; default: emit('other'); } }\nf(1); f(2); f(3); f('1');",
        "function f() { var s = ''; for (var i = 0; i < 5; i++) { if (i == 1) continue; if (i == 4) break; s = s + i; } return s; }\nemit(f())",
        "function f(a, b) { return [a && b, a || b, a ?? b, typeof a, !a, -a, ~a, a === b, a == b]; }\n"
        "emit(f(0, 'x')); emit(f(null, 2)); emit(f('5', 5));",
        "function f(x) { var c = x++; var d = ++x; x--; return [c, d, x]; }\nemit(f('5')); emit(f(1));",
        // ordering: two strings as text (also in the fused jumps), a string and a number as numbers
        "function f(a, b) { return [a < b, a <= b, a > b, a >= b]; }\n"
        "function g(a, b) { var n = 0; if (a < b) n = n + 1; if (a >= b) n = n + 2; if (a > b) n = n + 4; return n; }\n"
        "function digits(s) { var n = 0; for (var i = 0; i < s.length; i++) { var c = s[i]; if (c >= '0' && c <= '9') n++; } return n; }\n"
        "emit(f('10', '9')); emit(f('b', 'ab')); emit(f('a', 'a')); emit(f('10', 9)); emit(f(2, '10'));\n"
        "emit(g('10', '9')); emit(g('b', 'ab')); emit(g(10, '9')); emit(digits('a1b22z'));",
        "function f() { undeclared = 3; return undeclared; }\nemit(f()); try { emit(undeclared) } catch (e) { emit(e.message) }",
        // a name declared nowhere and assigned inside a block, a loop or a branch stays there
        "function k() { { w = 1 } return w }\nfunction m() { for (var j = 0; j < 3; j++) { z = j } return z }\n"
        "function n(c) { if (c) { y = 5; emit(y) } return typeof y }\n"
        "try { emit(k()) } catch (e) { emit(e.message) }\ntry { emit(m()) } catch (e) { emit(e.message) }\nemit(n(true));",
        // a cell stored under an undeclared name lives through the allocations after it
        "function f() { kept = { v: 7 }; var t = []; for (var i = 0; i < 200; i++) { t[i] = { i: i } } return kept.v + t.length; }\nemit(f());",
        "function f(x) { const k = 1; let m = x; { m = m + k; } return m; }\nemit(f(2));",
        "function f(n) { var p = { x: n, y: n * 2 }; var q = { x: 1 }; q.x = 9; return p.x + p.y + q.x; }\nemit(f(3));",
        "function f(n) { return function (z) { return z + n0; }; }\nvar n0 = 10;\nemit(f(1)(5));",
        "function r(n) { return n <= 0 ? 0 : 1 + r(n - 1); }\ntry { emit(r(50)); r(200) } catch (e) { emit(e.message) }",
        // finally code after a normal end, after a catch, after a throw; a throw in finally code
        // replaces the pending one and goes outward
        "function t(x) { if (x > 1) throw 'E' + x; return x; }\n"
        "function f(n) { var log = ''; try { log = log + t(n); } catch (e) { log = log + 'c' + e; t(n + 1); } finally { log = log + 'f'; emit(log); } return log; }\n"
        "emit(f(0)); try { f(2) } catch (e) { emit('out ' + e) }\n"
        "function g(n) { var s = ''; try { try { t(n) } finally { s = s + 'inner ' } } catch (e) { s = s + 'caught ' + e } finally { s = s + '!' } return s; }\n"
        "emit(g(1)); emit(g(5));\n"
        "function h(n) { var s = 'a'; try { s = s + 'b' } finally { t(n) } return s }\n"
        "emit(h(0)); try { h(3) } catch (e) { emit('h ' + e) }\n"
        "function k() { try { try { t(5) } finally { t(7) } } catch (e) { return e } }\nemit(k());\n"
        "function m() { var n = 0; for (var i = 0; i < 3; i++) { try { n = n + i } finally { if (i == 1) break } } return n }\nemit(m());",
    };
    for (const char* source : programs) {
        std::string tree = runTier(source, false);
        EXPECT_EQ(runTier(source, true), tree) << source;
        EXPECT_FALSE(tree.empty()) << source;
    }
}

// The sort calls a compiled comparator again and again in one frame of its own: each call must
// still start from fresh locals, count against the depth limit and leave the call frames, the
// frame stack and the array as a call of its own would.
TEST(BytecodeTiers, SortComparatorCallsAgree) {
    struct Case {
        const char* source;
        const char* emitted;
    };
    const Case cases[] = {
        // a var set in one call and a parameter beyond the arguments stored into: undefined
        // again in the next call
        {"var a = [5, 3, 9, 1, 7, 2, 8, 6, 4, 0, 11, 10];\n"
         "a.sort(function (x, y, z) { if (z === undefined && x > y) var t = 1; z = 7; return t });\nemit(a)",
         "0,1,2,3,4,5,6,7,8,9,10,11\n"},
        // an error in the third call: the frames of the calls, the outer one at the line the
        // call was made from (where the second call ended), the array untouched, a sort after it
        {"function outer(list) {\n  return list.sort(function cmp(x, y) {\n    if (x === 1) return x.p.q\n    return x - y\n  })\n}\n"
         "var a = [3, 1, 2]\ntry { outer(a) } catch (e) { emit(e.stack) }\nemit(a)\nemit(outer([2, 1]))",
         "Error: at <script>:3: TypeError: cannot read property 'q' of undefined\n    at cmp (<script>:3)\n    at outer (<script>:4)\n"
         "3,1,2\n1,2\n"},
        {"try { [2, 1].sort(function () { throw 'cmp' }) } catch (e) { emit(e) }\nemit([2, 1].sort(function (x, y) { return x - y }))",
         "cmp\n1,2\n"},
        // results that are no numbers, and a comparator that changes the array
        {"emit([3, 1, 2].sort(function (x, y) { return x > y })); emit([3, 1, 2].sort(function () { return '1' }));\n"
         "emit([3, 1, 2].sort(function () { return 0 / 0 }));\nvar a = [3, 1, 2]; a.sort(function (x, y) { a.pop(); return x - y }); emit(a)",
         "1,2,3\n2,1,3\n3,1,2\n1,2,3\n"},
        // stable over runs and merges
        {"var p = []; for (var i = 0; i < 20; i++) p.push({k: (i * 7) % 3, i: i})\n"
         "p.sort(function (x, y) { return x.k - y.k })\nvar s = ''; for (var j = 0; j < p.length; j++) s = s + p[j].i + ' '\nemit(s)",
         "0 3 6 9 12 15 18 1 4 7 10 13 16 19 2 5 8 11 14 17 \n"},
        // a sort inside the comparator; comparators that need a call scope of their own
        {"emit([4, 2, 5, 3, 1].sort(function (x, y) { return [x, y].sort(function (p, q) { return q - p })[0] === x ? 1 : -1 }))\n"
         "emit([4, 2, 3, 1].sort(function (x, y) { d = x - y; return d })); emit(typeof d)\n"
         "emit([4, 2, 3, 1].sort(function (x, y) { var f = function () { return x - y }; return f() }))",
         "1,2,3,4,5\n1,2,3,4\nundefined\n1,2,3,4\n"},
        // each call counts against the depth limit
        {"function deep(n) { if (n == 0) return [2, 1].sort(function (x, y) { return x - y }); return deep(n - 1) }\n"
         "emit(deep(98)); try { deep(99) } catch (e) { emit(e.message) }",
         "1,2\nat <script>:1: RangeError: Maximum call stack size exceeded\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runTier(c.source, false), c.emitted) << c.source;
        EXPECT_EQ(runTier(c.source, true), c.emitted) << c.source;
    }
}

}  // namespace
