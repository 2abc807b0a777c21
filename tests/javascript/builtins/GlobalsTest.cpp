// The small built-in globals: Math, Object, Number, Symbol, the Error constructors and the
// global number functions, by their own rules (missing arguments read as 0, text reads through
// the number conversion, unknown methods fail or answer undefined).
#include "tests/javascript/builtins/BuiltinsTestSupport.h"

#include "javascript/engine/JsRuntime.h"

using VxTest::expectScripts;

// Rounding goes through a 64-bit integer, which explains the odd rows: NaN and a missing argument
// come out as 0, and infinity stops at 9223372036854775807, the largest such integer. Halves round
// upwards, not away from zero, so round(2.5) is 3 but round(-2.5) is -2. Math.sqrt stays in
// floating point, so sqrt(-1) is still nan.
TEST(MathGlobal, RoundingAndTruncation) {
    expectScripts({
        {"emit(Math.floor(-0.5)); emit(Math.ceil(-0.5)); emit(Math.round(2.5)); emit(Math.round(-2.5)); emit(Math.round(-0.5))",
         "-1\n0\n3\n-2\n0\n"},
        {"emit(Math.floor(0 / 0)); emit(Math.floor(1 / 0)); emit(Math.floor()); emit(Math.floor(undefined)); emit(Math.floor('7.9'))",
         "0\n9223372036854775807\n0\n0\n7\n"},
        {"emit(Math.abs(-3)); emit(Math.sign(-3)); emit(Math.sign(0 / 0)); emit(Math.sign(5)); emit(Math.sqrt(16)); emit(Math.sqrt(-1))",
         "3\n-1\n0\n1\n4\nnan\n"},
    });
}

// The order of arguments matters with NaN: min(NaN, 1) is nan while min(1, NaN) is 1, because a
// later argument replaces the one held only when it compares smaller, and no comparison with NaN
// holds. With no arguments the answers are the largest finite double and its negative, not
// infinities. Assigning to Math.PI changes nothing and raises nothing, and a method read without a
// call is undefined.
TEST(MathGlobal, MinMaxPowAndTrigonometry) {
    expectScripts({
        {"let max = JSON.parse('1.7976931348623157e308'); emit(Math.min() === max); emit(Math.max() === -max)", "true\ntrue\n"},
        {"emit(Math.min(0 / 0, 1)); emit(Math.min(1, 0 / 0)); emit(Math.max(1, 5, 3)); emit(Math.min(4, '2', 3))", "nan\n1\n5\n2\n"},
        {"emit(Math.pow(2, 10)); emit(Math.pow(2, -2)); emit(Math.pow(0, -1) === Number.MAX_VALUE); emit(Math.pow(0 / 0, 0))",
         "1024\n0.25\ntrue\n1\n"},
        {"Math.pow(2, 0.5)", "error: Math.pow with non-integer exponent not supported yet"},
        {"emit(Math.atan2(1) === Math.PI / 2); emit(Math.cos(0)); emit(Math.PI === 3.141592653589793); emit(Math.E === 2.718281828459045)",
         "true\n1\ntrue\ntrue\n"},
        {"Math.PI = 3; emit(Math.PI === 3.141592653589793); emit(Math.tau); emit(typeof Math.floor)", "true\nundefined\nundefined\n"},
        // Whole billionths in [0, 1): r * 1e9 need not be whole itself (rounding), the billionth
        // it rounds to gives r back.
        {"let ok = true; for (let i = 0; i < 2000; i++) { let r = Math.random(); "
         "ok = ok && r >= 0 && r < 1 && Math.round(r * 1000000000) / 1000000000 === r } emit(ok)",
         "true\n"},
        {"Math.foo()", "error: Math has no method 'foo'"},
        {"try { Math.foo() } catch (e) { emit(e.name); emit(e.message) }", "Error\nMath has no method 'foo'\n"},
    });
}

// Arrays and strings list their index positions as keys, while numbers, booleans, functions,
// undefined and a missing argument list none and raise no error. For the built-in globals just the
// constants are listed: Math gives PI and E, and JSON, which has methods alone, gives an empty
// list.
TEST(ObjectGlobal, KeysValuesAndEntries) {
    expectScripts({
        {"emit(Object.keys([5, 6, 7])); emit(Object.keys('abc')); emit(Object.keys(5).length); emit(Object.keys(true).length);"
         "emit(Object.keys(undefined).length); emit(Object.keys(() => 1).length); emit(Object.keys().length)",
         "0,1,2\n0,1,2\n0\n0\n0\n0\n0\n"},
        {"emit(Object.values('ab')); emit(Object.values({a: 1, b: 'x'})); let e = Object.entries({a: 1, b: 2});"
         "emit(e.length); emit(e[0][0]); emit(e[1][1])",
         "a,b\n1,x\n2\na\n2\n"},
        // A character outside the first plane takes two positions, each half reading U+FFFD.
        {"let v = Object.values('\xF0\x9F\x98\x80'); emit(v.length); emit(v[0] === '\xEF\xBF\xBD'); emit(v[1] === '\xEF\xBF\xBD')",
         "2\ntrue\ntrue\n"},
        {"emit(Object.keys(Math)); emit(Object.values(Number).length); emit(Object.keys(JSON).length)", "PI,E\n4\n0\n"},
    });
}

// In fromEntries, entries that are not pairs ('x' and [2]) are skipped, a third element is
// ignored, and a repeated key takes the last value but keeps its first place, hence "a,1" with a
// equal to 3. In assign, the array [7] first writes key '0' as 7 and the string 'z' then
// overwrites it; a target that is not a plain object comes back unchanged. hasOwn answers false
// for indices of arrays and strings, and freeze hands back its argument still writable.
TEST(ObjectGlobal, FromEntriesAssignHasOwnAndFreeze) {
    expectScripts({
        {"let o = Object.fromEntries([['a', 1], 'x', [2], [1, 'one', 'ignored'], ['a', 3]]); emit(Object.keys(o)); emit(o.a); emit(o['1'])",
         "a,1\n3\none\n"},
        {"emit(Object.keys(Object.fromEntries(5)).length); emit(Object.keys(Object.fromEntries()).length)", "0\n0\n"},
        {"let t = {a: 1}; let r = Object.assign(t, {b: 2}, undefined, null, {a: 9}, [7], 'z'); emit(r === t);"
         "emit(Object.keys(t)); emit(t.a); emit(t['0'])",
         "true\na,b,0\n9\nz\n"},
        {"let a = [1]; emit(Object.assign(a, {x: 1}) === a); emit(a.x); emit(Object.assign()); emit(Object.assign(5, {x: 1}))",
         "true\nundefined\nundefined\n5\n"},
        {"emit(Object.hasOwn({a: 1})); emit(Object.hasOwn([1], '0')); emit(Object.hasOwn({a: undefined}, 'a'));"
         "emit(Object.hasOwn({a: 1}, 'b')); emit(Object.hasOwn(Math, 'PI')); emit(Object.hasOwn('ab', 0))",
         "false\nfalse\ntrue\nfalse\ntrue\nfalse\n"},
        {"let o = {a: 1}; emit(Object.freeze(o) === o); o.a = 2; emit(o.a); emit(Object.freeze())", "true\n2\nundefined\n"},
        {"Object.create(null)", "error: Object has no method 'create'"},
        {"emit(Object.keys === undefined)", "true\n"},
    });
}

// Text converts by its leading number, so '12px' is 12 and 'abc' is 0 rather than NaN. isInteger
// also asks for the 64-bit range: 9223372036854775808 (2^63) passes and 100000000000000000000 does
// not. Number.isNaN converts its argument first, which is why the text 'nan' counts as NaN.
TEST(NumberGlobal, ConversionConstantsAndTests) {
    expectScripts({
        {"emit(Number()); emit(Number(undefined)); emit(Number(null)); emit(Number('12px')); emit(Number('abc')); emit(new Number('4'))",
         "0\n0\n0\n12\n0\n[object Object]\n"},
        {"emit(Number.MAX_VALUE === JSON.parse('1.7976931348623157e308')); emit(Number.MAX_SAFE_INTEGER); emit(Number.MIN_SAFE_INTEGER);"
         "emit(Number.EPSILON === JSON.parse('2.220446049250313e-16')); emit(Number.NaN); emit(Number.POSITIVE_INFINITY); emit(Number.MIN_VALUE)",
         "true\n9007199254740991\n-9007199254740991\ntrue\nundefined\nundefined\nundefined\n"},
        {"emit(Number.isInteger(5)); emit(Number.isInteger(5.5)); emit(Number.isInteger(100000000000000000000)); emit(Number.isInteger(9223372036854775808));"
         "emit(Number.isInteger(1 / 0))",
         "true\nfalse\nfalse\ntrue\nfalse\n"},
        {"emit(Number.isSafeInteger(9007199254740991)); emit(Number.isSafeInteger(9007199254740992)); emit(Number.isNaN('nan'));"
         "emit(Number.isFinite(1 / 0)); emit(Number.parseInt('-3.9')); emit(Number.parseFloat('2.5e3'))",
         "true\nfalse\ntrue\nfalse\n-3\n2500\n"},
        {"emit(Number.toFixed(2)); emit(typeof Number); emit(Object.keys(Number))",
         "undefined\nobject\nMAX_VALUE,MAX_SAFE_INTEGER,MIN_SAFE_INTEGER,EPSILON\n"},
    });
}

// parseInt converts the whole argument and then truncates, and the radix has no effect: 'ff' with
// 16 still gives 0, while '0x10' gives 16 from its prefix. Since 'abc' converts to 0, isNaN('abc')
// is false; the words 'nan' and 'inf' are what convert to the special values.
TEST(GlobalFunctions, ReadThroughTheNumberConversion) {
    expectScripts({
        {"emit(parseInt('3.9')); emit(parseInt(-3.9)); emit(parseInt('ff', 16)); emit(parseInt('0x10')); emit(parseInt('abc')); emit(parseInt(0 / 0))",
         "3\n-3\n0\n16\n0\n0\n"},
        {"emit(parseFloat('2.5e3')); emit(parseFloat()); emit(parseFloat('1.5x'))", "2500\n0\n1.5\n"},
        {"emit(isNaN()); emit(isNaN(undefined)); emit(isNaN('abc')); emit(isNaN('nan')); emit(isFinite()); emit(isFinite(1 / 0)); emit(isFinite('inf'))",
         "false\nfalse\nfalse\ntrue\ntrue\nfalse\nfalse\n"},
    });
}

// Symbol.iterator reads as the text "@@iterator", so a member stored under it shows up in
// Object.keys like any other. Symbol itself is an object and not a function, which is why calling
// it fails.
TEST(SymbolGlobal, IteratorKeyAndNoMethods) {
    expectScripts({
        {"emit(Symbol.iterator); emit(Symbol.asyncIterator); emit(Object.keys(Symbol))", "@@iterator\nundefined\niterator\n"},
        {"Symbol.for('x')", "error: Symbol has no method 'for'"},
        {"Symbol()", "error: at <script>:1: TypeError: tried to call non-function value (object)"},
        {"let o = {}; o[Symbol.iterator] = 1; emit(Object.keys(o))", "@@iterator\n"},
    });
}

// The constructors work with or without new and ignore a second argument. The stack starts with
// "name: message", keeping the colon and space even for an empty message, then adds a line for
// each function active when the error was made, innermost first. An error made at the top level of
// the script has no such lines.
TEST(ErrorConstructors, NameMessageAndStack) {
    expectScripts({
        {"let e = TypeError('bad'); emit(e.name); emit(e.message); emit(e.stack); emit(Object.keys(e))",
         "TypeError\nbad\nTypeError: bad\nname,message,stack\n"},
        {"let e = new Error(); emit(e.message === ''); emit(e.stack === 'Error: ')", "true\ntrue\n"},
        {"emit(new RangeError(42).stack); emit(ReferenceError('x', 'y').message)", "RangeError: 42\nx\n"},
        {"function inner() { return new Error('deep') } function outer() { return inner() } emit(outer().stack)",
         "Error: deep\n    at inner (<script>:1)\n    at outer (<script>:1)\n"},
        {"try { throw new TypeError('t') } catch (e) { emit(e.name + ': ' + e.message) }", "TypeError: t\n"},
    });
}

TEST(BuiltinGlobals, RegisteredAtTheFirstRunOverEarlierGlobals) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    // Creating a runtime installs no built-ins; they appear when its first script runs, so a
    // lookup before that finds nothing.
    EXPECT_FALSE(runtime->getGlobal(VX_STR("Math")));
    // Registered before the first run, this 5 is overwritten when the built-ins are installed, and
    // the script sees the JSON object.
    runtime->registerGlobal(VX_STR("JSON"), Vx::Js::JsValue::fromNumber(5));
    EXPECT_EQ(VxTest::runScript(*runtime, "emit(typeof JSON); emit(JSON.stringify([1]))"), "object\n[1]\n");
    EXPECT_TRUE(runtime->getGlobal(VX_STR("Math"))->isHostObject());
    // The same registration after the first run lasts, because a second run does not install the
    // built-ins again. A host that wants to replace a built-in must therefore register its own
    // after a script has run.
    runtime->registerGlobal(VX_STR("JSON"), Vx::Js::JsValue::fromNumber(5));
    EXPECT_EQ(VxTest::runScript(*runtime, "emit(JSON)"), "5\n");
}
