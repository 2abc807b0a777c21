// The built-in methods of arrays: the rows of each method, the callback walk that reads the
// length before every step, reduce's failures, and the sort: stable, in the order of the plain
// insertion sort for any consistent comparator, and fast enough for large arrays.
#include "tests/javascript/builtins/BuiltinsTestSupport.h"

#include <string>

#include "javascript/builtins/JsArrayMethods.h"

using VxTest::expectScripts;

// Each row is a script and all it must print, one line per emit. An array prints as its elements
// joined by commas, so an empty one gives an empty line, as for splice(9, 1, 'y'), which removes
// nothing and appends.
TEST(ArrayMethods, AddingAndRemoving) {
    // A negative start counts from the end and the count is cut to what is there: splice(-1, 5,
    // 'x') on three elements removes only the 3. A count given as undefined is 0, while a call
    // without arguments takes out everything.
    expectScripts({
        {"let a = [1]; emit(a.push(2, 3)); emit(a); emit(a.pop()); emit(a.shift()); emit(a)", "3\n1,2,3\n3\n1\n2\n"},
        {"let a = []; emit(a.pop()); emit(a.shift()); emit(a.length)", "undefined\nundefined\n0\n"},
        {"let a = [1]; emit(a.unshift(2, 3)); emit(a)", "3\n2,3,1\n"},
        {"let a = [1, 2, 3]; emit(a.reverse() === a); emit(a)", "true\n3,2,1\n"},
        {"let a = [1, 2, 3]; let r = a.splice(); emit(r); emit(a.length)", "1,2,3\n0\n"},
        {"let a = [1, 2, 3]; emit(a.splice(-1, 5, 'x')); emit(a)", "3\n1,2,x\n"},
        {"let a = [1, 2, 3]; emit(a.splice(1, undefined).length); emit(a)", "0\n1,2,3\n"},
        {"let a = ['a', 'b', 'c', 'd']; emit(a.splice(1, 2, 'x')); emit(a); emit(a.splice(9, 1, 'y')); emit(a)", "b,c\na,x,d\n\na,x,d,y\n"},
    });
}

// A missing argument and a passed undefined differ here. join() uses a comma but join(undefined)
// the word itself; slice(0) runs to the end but slice(0, undefined) stops at 0.
TEST(ArrayMethods, JoinSliceAndConcat) {
    // Null, undefined and an array inside itself join as empty text, so the self-reference ends
    // instead of recursing. A negative slice end counts back: slice(1, -1) of three elements ends
    // before index 2 and gives 2. concat opens one level only: 1, 2, [3], 4 and 'x' make five
    // elements, and [3] stays an array.
    expectScripts({
        {"emit([1, 2, 3].join(undefined)); emit([null, undefined, 1].join('-')); emit([].join()); emit([1, [2, 3]].join(';'))",
         "1undefined2undefined3\n--1\n\n1;2,3\n"},
        {"emit([1, 2].join(0)); emit([1, 2].join(null)); emit([1, 2].toString()); emit([{}, 'x'].join())", "102\n1null2\n1,2\n[object Object],x\n"},
        {"let a = [1]; a.push(a); emit(a.join('-')); emit(a.toString())", "1-\n1,\n"},
        // Texts and holes only: joined in one buffer.
        {"emit(['a', null, 'ü', undefined, ''].join('--')); emit(['x'].join('-')); emit(['', ''].join())", "a----ü----\nx\n,\n"},
        {"emit([1, 2].slice(0, undefined).length); emit([1, 2].slice(0)); emit([1, 2, 3].slice(-2)); emit([1, 2, 3].slice(1, -1))",
         "0\n1,2\n2,3\n2\n"},
        {"let a = [1, 2]; emit(a.slice() === a); emit([1, 2, 3].slice(5).length); emit([1, 2, 3].slice(-9, 2))", "false\n0\n1,2\n"},
        {"let a = [1]; let c = a.concat([2, [3]], 4, 'x'); emit(c.length); emit(c[2].length); emit(a.length)", "5\n1\n1\n"},
        {"let a = [1, 2]; emit(a.concat(a)); emit(a.concat().length)", "1,2,1,2\n2\n"},
    });
}

// NaN equals nothing, so includes() misses it just as indexOf() does, and an array matches only
// itself, not one with the same content. Searching without an argument finds nothing, even in
// [undefined]; a passed undefined is found.
TEST(ArrayMethods, SearchingByStrictEquality) {
    expectScripts({
        {"emit([0 / 0].indexOf(0 / 0)); emit([0 / 0].includes(0 / 0)); emit([[1]].indexOf([1])); let x = [1]; emit([0, x].indexOf(x))",
         "-1\nfalse\n-1\n1\n"},
        {"emit([1, '1', 1].indexOf('1')); emit([1, 2, 1].lastIndexOf(1)); emit([1].indexOf()); emit([undefined].includes());"
         "emit([undefined].includes(undefined)); emit([null].indexOf(undefined))",
         "1\n2\n-1\nfalse\ntrue\n-1\n"},
    });
}

// With the length read before every step, an element pushed by the callback is still visited.
// Popping one per step ends [1, 2, 3] after 2, when the length has fallen to 1.
TEST(ArrayMethods, CallbackWalks) {
    // Without a callback, map and filter return the array itself, some gives false and every gives
    // true. A value that can't be called fails only when an element calls for it, so [].map(5)
    // passes. The stack text names the callback and f, with no line for map.
    expectScripts({
        {"let seen = []; [5, 6].forEach((x, i, a) => seen.push(x + ':' + i + ':' + a.length)); emit(seen)", "5:0:2,6:1:2\n"},
        {"let a = [1]; a.forEach(x => { emit(x); if (x === 1) a.push(2) })", "1\n2\n"},
        {"let a = [1, 2, 3]; a.forEach(x => { emit(x); a.pop() })", "1\n2\n"},
        {"let a = [1, 2]; emit(a.map() === a); emit(a.filter() === a); emit([].map(5).length)", "true\ntrue\n0\n"},
        {"[1].map(5)", "error: at <script>:1: TypeError: tried to call non-function value (number)"},
        {"emit([1, 2, 3].map(x => x * 2)); emit([1, 2, 3, 4].filter(x => x % 2)); emit([1, 2, 3].find(x => x > 1));"
         "emit([1, 2, 3].findIndex(x => x > 5)); emit([1].find()); emit([1].findIndex())",
         "2,4,6\n1,3\n2\n-1\nundefined\n-1\n"},
        {"emit([1, 2].some(x => x > 1)); emit([1, 2].every(x => x > 1)); emit([].some()); emit([].every()); emit([1].some()); emit([1].every())",
         "true\nfalse\nfalse\ntrue\nfalse\ntrue\n"},
        {"let calls = 0; [1, 2, 3].some(x => { calls++; return x === 2 }); emit(calls)", "2\n"},
        {"[1, 2].forEach(x => { if (x === 2) throw 'stop'; emit(x) })", "1\nuncaught: \"stop\""},
        {"function f() { return [1].map(() => { throw new Error('in') }) } try { f() } catch (e) { emit(e.stack) }",
         "Error: in\n    at (anonymous) (<script>:1)\n    at f (<script>:1)\n"},
    });
}

// Without a start value the first element takes its place and the walk begins at index 1: 1, then
// 1 + 2 * 1 + 3 = 6, then 6 + 3 * 2 + 3 = 15. A single element therefore comes back without a
// call, and a missing callback fails with the message of the empty array.
TEST(ArrayMethods, Reduce) {
    expectScripts({
        {"emit([1, 2, 3].reduce((s, x) => s + x, 10)); emit([7].reduce(() => { emit('called') })); emit([].reduce(() => 0, 'init'))",
         "16\n7\ninit\n"},
        {"emit([1, 2, 3].reduce((s, x, i, a) => s + x * i + a.length))", "15\n"},
        {"[].reduce((s, x) => s + x)", "error: at <script>:1: TypeError: Reduce of empty array with no initial value"},
        {"[1, 2].reduce()", "error: at <script>:1: TypeError: Reduce of empty array with no initial value"},
    });
}

// Without a usable comparator the elements are ordered as text, so 10 comes before 9, and
// undefined sorts as its own name between 'a' and 'z'.
TEST(ArrayMethods, SortOrders) {
    // The answers true and '1' count as "after" and reverse the array; undefined and NaN count as
    // a tie and keep the order. Ties in k show stability: b stays before d, and a before c.
    expectScripts({
        {"emit([3, 1, 2].sort()); emit([10, 9, 1].sort()); emit(['b', 'B', 'a'].sort())", "1,2,3\n1,10,9\nB,a,b\n"},
        {"let a = ['z', undefined].sort(); emit(a[0]); emit(a[1]); let b = [undefined, 'a'].sort(); emit(b[0]); emit(b[1])",
         "undefined\nz\na\nundefined\n"},
        {"emit([2, 1].sort(5)); emit([2, 1].sort(undefined)); let a = [1]; emit(a.sort() === a)", "1,2\n1,2\ntrue\n"},
        // A comparator answering true moves the first of each compared pair after the second.
        {"emit([1, 2, 3].sort(() => true)); emit([3, 1, 2].sort((a, b) => a > b)); emit([3, 1, 2].sort(() => '1'))",
         "3,2,1\n1,2,3\n2,1,3\n"},
        {"emit([3, 1, 2].sort(() => undefined)); emit([3, 1, 2].sort(() => 0 / 0)); emit([3, 1, 2].sort((a, b) => b - a))",
         "3,1,2\n3,1,2\n3,2,1\n"},
        {"let people = [{n: 'a', k: 2}, {n: 'b', k: 1}, {n: 'c', k: 2}, {n: 'd', k: 1}, {n: 'e', k: 0}];"
         "emit(people.sort((x, y) => x.k - y.k).map(p => p.n))",
         "e,b,d,a,c\n"},
        {"emit(['\xEF\xBD\x9E', '\xF0\x9F\x98\x80', 'a'].sort().map(s => s.length))", "1,2,1\n"},
        {"[2, 1].sort(() => { throw 'cmp' })", "uncaught: \"cmp\""},
    });
}

TEST(ArrayMethods, SortIsStableOnLargeArraysAndMatchesTheInsertionOrder) {
    // Keys with many ties: each element's original position must stay in order within its key,
    // and the comparator sees every pair with the earlier element first, as the insertion sort
    // hands them over.
    expectScripts({
        {"let a = []; for (let i = 0; i < 2000; i++) a.push({k: (i * 7919) % 13, i: i});"
         "let bad = 0; a.sort((x, y) => { if (x.i >= y.i) bad++; return x.k - y.k });"
         "for (let i = 1; i < a.length; i++) { if (a[i - 1].k > a[i].k || (a[i - 1].k === a[i].k && a[i - 1].i > a[i].i)) bad++ }"
         "emit(bad); emit(a.length)",
         "0\n2000\n"},
        {"let a = []; for (let i = 0; i < 20000; i++) a.push((i * 7919) % 20011); a.sort((x, y) => x - y);"
         "let ok = true; for (let i = 1; i < a.length; i++) { if (a[i - 1] > a[i]) ok = false } emit(ok); emit(a[0]); emit(a[19999])",
         "true\n0\n20010\n"},
        {"let a = []; for (let i = 0; i < 50000; i++) a.push(50000 - i); a.sort(); emit(a[0]); emit(a[1]); emit(a[49999])",
         "1\n10\n9999\n"},
    });
}

// Elements popped during the sort are still in the result, and pushed ones stay behind the three
// sorted places instead of being sorted in.
TEST(ArrayMethods, SortToleratesAComparatorThatChangesTheArray) {
    expectScripts({
        {"let a = [3, 1, 2]; a.sort((x, y) => { a.length; a.pop(); return x - y }); emit(a)", "1,2,3\n"},
        {"let a = [3, 1, 2]; a.sort((x, y) => { a.push(9); return x - y }); emit(a.slice(0, 3)); emit(a.length > 3)", "1,2,3\ntrue\n"},
    });
}

// Method names are case-sensitive. An unknown one is read as a property, which gives undefined,
// and the call of that value is what fails.
TEST(ArrayMethods, UnknownNamesFallBackToProperties) {
    expectScripts({
        {"[1, 2].foo()", "error: at <script>:1: TypeError: tried to call non-function value (undefined)"},
        {"[1].Push(2)", "error: at <script>:1: TypeError: tried to call non-function value (undefined)"},
    });
}

TEST(CompareStrings, CodeUnitOrder) {
    using Vx::Js::JsArrayMethods;
    auto s = [](const char* text) { return Vx::Lang::String::fromUtf8(text); };
    // A text that is the beginning of another sorts before it. The results are compared with
    // exactly -1, 0 and 1, not just by sign.
    EXPECT_EQ(JsArrayMethods::compareStrings(s("a"), s("ab")), -1);
    EXPECT_EQ(JsArrayMethods::compareStrings(s("b"), s("a")), 1);
    EXPECT_EQ(JsArrayMethods::compareStrings(s("B"), s("a")), -1);
    EXPECT_EQ(JsArrayMethods::compareStrings(s("10"), s("9")), -1);
    EXPECT_EQ(JsArrayMethods::compareStrings(s("x"), s("x")), 0);
    // Null counts as empty text.
    EXPECT_EQ(JsArrayMethods::compareStrings(nullptr, s("")), 0);
    // U+FF5E is one unit above the high surrogate of U+1F600: code units, not code points.
    EXPECT_EQ(JsArrayMethods::compareStrings(s("\xEF\xBD\x9E"), s("\xF0\x9F\x98\x80")), 1);
    // The literals are split because a hex escape takes in all hex digits that follow: without the
    // gap, 'a' and 'b' would become part of the escape.
    EXPECT_EQ(JsArrayMethods::compareStrings(s("\xC3\xA9" "a"), s("\xC3\xA9" "b")), -1);
}
