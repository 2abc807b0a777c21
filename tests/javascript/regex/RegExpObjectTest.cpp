// RegExp objects as scripts use them: literals, the RegExp global, test, exec, lastIndex and the
// six properties.
#include "tests/javascript/regex/ScriptCases.h"

namespace {

using VxTest::expectScripts;

TEST(RegExpObjects, GlobalSearchesMoveLastIndex) {
    expectScripts({
        {"let r = /a/g; for (let i = 0; i < 3; i++) { emit(show(r.exec('aXa'))); emit(r.lastIndex) }",
         "['a']\n1\n['a']\n3\nnull\n0\n"},
        {"let r = /a/g; emit(r.test('aXa')); emit(r.test('aXa')); emit(r.test('aXa')); emit(r.lastIndex)",
         "true\ntrue\nfalse\n0\n"},
        {"let r = /a/; r.lastIndex = 2; emit(show(r.exec('aXa'))); emit(r.test('a')); emit(r.lastIndex)", "['a']\ntrue\n2\n"},
        {"let r = /a/g; r.lastIndex = 9; emit(r.test('aaa')); emit(r.lastIndex)", "false\n0\n"},
        {"let r = /x*/g; emit(show(r.exec('ab'))); emit(r.lastIndex); emit(show(r.exec('ab'))); emit(r.lastIndex)",
         "['']\n0\n['']\n0\n"},
        {"let r = /a/g; r.lastIndex = -3; emit(r.test('a')); emit(r.lastIndex)", "true\n1\n"},
    });
}

// Assigned values become 32-bit integers: 2.9 is cut to 2, NaN gives 0 and too large a number
// stops at 2147483647. Writes to the other properties are ignored without an error.
TEST(RegExpObjects, LastIndexAssignmentConverts) {
    expectScripts({
        {"let r = /a/; r.lastIndex = 2.9; emit(r.lastIndex); r.lastIndex = '3'; emit(r.lastIndex); r.lastIndex = 0 / 0; "
         "emit(r.lastIndex); r.lastIndex = 1000000000000; emit(r.lastIndex)",
         "2\n3\n0\n2147483647\n"},
        {"let r = /a/gim; r.source = 'b'; r.global = false; emit(r.source); emit(r.global); emit(r.ignoreCase); emit(r.multiline)",
         "a\ntrue\ntrue\ntrue\n"},
    });
}

// A group that took no part is undefined. A missing argument is searched as the empty string,
// whereas null becomes the text 'null', in which /ll/ matches.
TEST(RegExpObjects, ExecArrays) {
    expectScripts({
        {"emit(show(/(a)|b/.exec('b'))); emit(show(/(x)?y/.exec('y'))); emit(show(/(a)(b)?/.exec('xab')))",
         "['b', undefined]\n['y', undefined]\n['ab', 'a', 'b']\n"},
        {"emit(/^$/.test()); emit(show(/d/.exec())); emit(show(/undefined/.exec()))", "true\nnull\nnull\n"},
        {"let m = /b/.exec('abc'); emit(m.index); emit(m.input); emit(m.length)", "undefined\nundefined\n1\n"},
        {"emit(show(/(?:a|ab)*c/.exec('abc')))", "['c']\n"},
        {"let r = /\\d/g; emit(r.test(45)); emit(show(r.exec(45))); emit(show(r.exec(null))); emit(r.lastIndex); emit(show(/ll/.exec(null)))",
         "true\n['5']\nnull\n0\n['ll']\n"},
    });
}

// Given flags replace those of a copied RegExp. An explicit undefined pattern becomes the text
// 'undefined', but an absent one is empty. Unknown flags such as 'q' are kept without an error.
TEST(RegExpObjects, TheConstructor) {
    expectScripts({
        {"let r = RegExp(/a/g); emit(r.source); emit(r.flags); emit(RegExp(/a/g, 'i').flags)", "a\ng\ni\n"},
        {"emit(RegExp(undefined).test('undefined')); emit(RegExp(null).source); emit(RegExp('a', undefined).flags === '')",
         "true\nnull\ntrue\n"},
        {"emit(RegExp().test('')); emit(RegExp().source === ''); emit(new RegExp('b+').exec('abbc'))", "true\ntrue\nbb\n"},
        {"emit(RegExp('a', null).flags); emit(RegExp('a', null).global)", "null\nfalse\n"},
        {"let r = new RegExp('a/b', 'gq'); emit(r.toString()); emit(r.flags); emit(r.global); emit(r.ignoreCase)",
         "/a/b/gq\ngq\ntrue\nfalse\n"},
        {"new RegExp('(')", "error: SyntaxError: missing ')' at position 1"},
        {"let x = /a)/", "error: SyntaxError: unexpected character in regex at position 1"},
        {"try { new RegExp('[') } catch (e) { emit(e.message) }", "SyntaxError: unterminated character class\n"},
    });
}

// Methods can be called but read as undefined. A literal yields a new object at each evaluation,
// so the lastIndex set on the first result of f() does not show in the second.
TEST(RegExpObjects, PropertiesAndMethodNames) {
    expectScripts({
        {"let r = /a/gi; emit(r.exec); emit(r.foo); emit(typeof r); emit(show(r.exec('A')))", "undefined\nundefined\nobject\n['A']\n"},
        {"/a/.compile('b')", "error: RegExp has no method 'compile'"},
        {"let r = /a/m; emit(r.source + r.flags + r.global + r.ignoreCase + r.multiline + r.lastIndex)", "amfalsefalsetrue0\n"},
        {"function f() { return /a/g } let a = f(); a.lastIndex = 5; emit(f().lastIndex)", "0\n"},
    });
}

}  // namespace
