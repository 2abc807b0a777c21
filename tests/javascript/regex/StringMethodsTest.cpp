// The methods of string values, including the pattern operations replace, split, match and
// search, with the odd corners of their argument handling.
#include "tests/javascript/regex/ScriptCases.h"

namespace {

using VxTest::expectScripts;

// Negative starts count back from the end in `slice` and `substr`, so slice(-2) on 'abc' begins at
// 3 - 2 = 1, and substr(-9, 2) is held at 0. `substring` instead clamps to 0 and swaps reversed
// bounds: (2, 0) reads 0 to 2. An end or length passed as undefined counts as 0, while one left
// out means the rest of the text. The emoji takes two UTF-16 units, so its length is 2 and each
// half has its own code.
TEST(StringMethods, PositionsAndSlices) {
    expectScripts({
        {"let s = 'abc'; emit(show([s.slice(-2), s.slice(2, 1), s.slice(0, undefined), s.slice(0), s.slice(5)]))",
         "['bc', '', '', 'abc', '']\n"},
        {"let s = 'abc'; emit(show([s.substring(2, 0), s.substring(-5, 99), s.substring(1), s.substring()]))",
         "['ab', 'abc', 'bc', 'abc']\n"},
        {"let s = 'abc'; emit(show([s.substr(-2, 1), s.substr(1), s.substr(1, undefined), s.substr(1, -1), s.substr(3), s.substr(-9, 2)]))",
         "['b', 'bc', '', '', '', 'ab']\n"},
        {"let s = 'abc'; emit(show([s.charAt(-1), s.charAt(3), s.charAt(), s.charAt(1.7), s.charAt('2')]))",
         "['', '', 'a', 'b', 'c']\n"},
        {"let s = 'abc'; emit(s.charCodeAt(9)); emit(s.charCodeAt(-1)); emit(s.charCodeAt()); emit(s.charCodeAt(2))", "0\n0\n97\n99\n"},
        {"let s = '\xf0\x9f\x98\x80'; emit(s.length); emit(s.charCodeAt(0)); emit(s.charCodeAt(1))", "2\n55357\n56832\n"},
    });
}

// A search argument left out finds nothing (-1 or false), but an explicit undefined is turned into
// the text 'undefined' and found. The second argument of `indexOf` has no effect on these results:
// indexOf('b', 3) on 'abcabc' still gives 1. Case mapping leaves the accented letters as they are,
// and `trim` keeps no-break spaces, hence the length 3. In the long row the pair sits at units
// 65535 and 65536, and the total is 65535 + 2 + 2 = 65539.
TEST(StringMethods, SearchingAndCase) {
    expectScripts({
        {"let s = 'abc'; emit(s.indexOf()); emit(s.indexOf('')); emit(s.indexOf('c')); emit(s.indexOf('x')); emit(s.lastIndexOf())",
         "-1\n0\n2\n-1\n-1\n"},
        {"let s = 'abcabc'; emit(s.lastIndexOf('b')); emit(s.indexOf('b', 3)); emit(s.includes()); emit(s.includes('ca'))",
         "4\n1\nfalse\ntrue\n"},
        {"let s = 'abc'; emit(s.startsWith('')); emit(s.startsWith()); emit(s.endsWith('bc')); emit(s.endsWith())",
         "true\nfalse\ntrue\nfalse\n"},
        {"let s = 'a1 b\xc3\x84'; emit(s.toUpperCase()); emit('A\xc3\x84Z'.toLowerCase())", "A1 B\xc3\x84\na\xc3\x84z\n"},
        // Longer than the blocks a long text is mapped in, with a surrogate pair across the first end.
        {"let s = 'a'.repeat(65535) + '\xf0\x9f\x98\x80' + 'b\xc3\xa9'; let u = s.toUpperCase(); emit(u.length); "
         "emit(u === 'A'.repeat(65535) + '\xf0\x9f\x98\x80' + 'B\xc3\xa9'); emit(u.toLowerCase() === s)",
         "65539\ntrue\ntrue\n"},
        {"emit(show(' \tx y\r\n'.trim())); emit(show('\xc2\xa0x\xc2\xa0'.trim().length))", "'x y'\n3\n"},
        {"emit('undefined'.indexOf(undefined)); emit('a1'.includes(1))", "0\ntrue\n"},
    });
}

TEST(StringMethods, RepeatConcatAndIdentity) {
    // The C++ literals are cut before the letter b because a hex escape would otherwise take it as
    // one more digit. The NUL is written as an escape for the script to decode, since a real one
    // would end the `const char*` early. One copy of the first text is 1 + 2 + 1 = 4 units, so two
    // make 8, and unit 4 is the é (233) that opens the second copy.
    expectScripts({
        {"let s = 'ab'; emit(show([s.repeat(3), s.repeat(), s.repeat(0), s.repeat(2.9), ''.repeat(5)]))",
         "['ababab', '', '', 'abab', '']\n"},
        {"'ab'.repeat(-1)", "error: at <script>:1: RangeError: Invalid count value -1"},
        // Texts of several bytes per unit, a surrogate pair, and a NUL (from which on a text holds NUL).
        {"let s = '\xc3\xa9\xf0\x9f\x98\x80" "b'.repeat(2); emit(s.length); emit(s === '\xc3\xa9\xf0\x9f\x98\x80" "b\xc3\xa9\xf0\x9f\x98\x80" "b'); "
         "emit(s.charCodeAt(2) + ' ' + s.charCodeAt(4))",
         "8\ntrue\n56832 233\n"},
        {"let s = '\xc3\xa9\\0b'.repeat(3); emit(s.length); emit(s === '\xc3\xa9\\0b\xc3\xa9\\0b\xc3\xa9\\0b')", "11\ntrue\n"},
        {"emit('a'.concat(1, null, undefined)); emit('a'.concat()); emit('x'.toString() + 'y'.valueOf())", "a1nullundefined\na\nxy\n"},
        {"emit('abc'.length); emit('abc'.nope)", "3\nundefined\n"},
        {"'abc'.nope()", "error: at <script>:1: TypeError: tried to call non-function value (undefined)"},
    });
}

// The limit is 2^27 = 134217728 characters, and the message gives the length the result would have
// had. An infinite count is capped at 2147483647, which for 'ab' makes 4294967294. The concat row
// needs 134 pieces: with 133 the total would be 134000000, which still fits. The last row shows
// that a script can catch the error and go on making large strings.
TEST(StringMethods, ResultsBeyondTheSizeLimitAreRangeErrors) {
    expectScripts({
        {"'ab'.repeat(1 / 0)",
         "error: at <script>:1: RangeError: Invalid string length: repeat would make a string of 4294967294 characters (at most 134217728)"},
        {"let s = 'x'.repeat(1000000); let a = []; for (let i = 0; i < 134; i++) a[i] = s; s.concat(...a)",
         "error: at <script>:1: RangeError: Invalid string length: concat would make a string of 135000000 characters (at most 134217728)"},
        {"'x'.repeat(1000000).replace(/x+/, '$&'.repeat(200))",
         "error: at <script>:1: RangeError: Invalid string length: replace would make a string of 200000000 characters (at most 134217728)"},
        {"try { 'a'.repeat(200000000) } catch (e) { emit('caught') } emit('a'.repeat(1000000).length)", "caught\n1000000\n"},
    });
}

// A string pattern replaces the first occurrence only and inserts its replacement literally, while
// a regex expands `$&`, `$$` and group numbers. With one group, `$10` is read as `$1` followed by
// 0, and `$2` gives nothing, as does a group that took no part in the match. A function given as
// replacement is not called; its text is inserted. With the g flag, `replace` and `match` start
// from 0 whatever `lastIndex` says and leave it unchanged.
TEST(StringMethods, Replace) {
    expectScripts({
        {"emit('a-b-c'.replace('-', '+')); emit('a-b-c'.replace(/-/g, '+')); emit('a-b'.replace('-', '$&$&'))",
         "a+b-c\na+b+c\na$&$&b\n"},
        {"let s = 'abc'; emit(show([s.replace(/b/, '[$&]'), s.replace(/b/, '$$'), s.replace(/b/, '$0'), s.replace(/b/, 'x$'), s.replace(/b/, '$a$`')]))",
         "['a[b]c', 'a$c', 'a$0c', 'ax$c', 'a$a$`c']\n"},
        {"emit('ab'.replace(/(a)(b)/, '$2$1')); emit('abc'.replace(/(b)/, '$2')); emit('abc'.replace(/(x)?b/, '[$1]'))",
         "ba\nac\na[]c\n"},
        {"emit('abc'.replace(/(b)/, '$10')); emit('abc'.replace(/(b)/, '$12'))", "ab0c\nab2c\n"},
        {"emit('abc'.replace(/x*/g, '-')); emit('abc'.replace(/x*/, '-')); emit('abc'.replace(/$/g, '!'))", "-a-b-c-\n-abc\nabc!\n"},
        {"emit('abc'.replace('b', function () { return 'x' })); emit('abc'.replace('b')); emit('abc'.replace(/z/, 'y'))",
         "a[function]c\nabc\nabc\n"},
        {"let r = /a/g; r.lastIndex = 1; emit('aaa'.replace(r, 'b')); emit(r.lastIndex); emit('aaa'.match(r)); emit(r.lastIndex)",
         "bbb\n1\na,a,a\n1\n"},
        {"emit('AbA'.replace(/a/gi, '.')); emit('x.y'.replace('.', '-'))", ".b.\nx-y\n"},
    });
}

// An empty text splits into no pieces at an empty string separator, but into one empty piece at a
// comma or a regex. Groups in the separator are not added to the result, so 'a1b' split at a
// captured digit gives two pieces. A separator that matches emptily cuts between characters, yet
// adds no empty piece at either end.
TEST(StringMethods, Split) {
    expectScripts({
        {"emit(show('a,b,,c'.split(','))); emit(show('a,'.split(','))); emit(show('abc'.split('')))",
         "['a', 'b', '', 'c']\n['a', '']\n['a', 'b', 'c']\n"},
        {"emit(show(''.split(''))); emit(show('abc'.split())); emit(show(''.split(',')))", "[]\n['abc']\n['']\n"},
        {"emit(show('a1b2c'.split(/\\d/))); emit(show('a1b'.split(/(\\d)/))); emit(show('xundefinedy'.split(undefined)))",
         "['a', 'b', 'c']\n['a', 'b']\n['x', 'y']\n"},
        {"emit(show('abc'.split(/x*/))); emit(show('abc'.split(/b*/))); emit(show(''.split(/x*/))); emit(show('ab'.split(/$/)))",
         "['a', 'b', 'c']\n['a', 'c']\n['']\n['ab']\n"},
        {"emit(show(',a,'.split(/,/))); emit(show('a, b ,c'.split(/\\s*,\\s*/)))", "['', 'a', '']\n['a', 'b', 'c']\n"},
    });
}

// A string argument is compiled as a pattern: '.' matches the 'a' of 'a.b', and '(' is a syntax
// error. The four backslashes shrink to two in the script and to one in the pattern, which then
// finds the real dot at 1. `search` neither reads nor changes `lastIndex`.
TEST(StringMethods, MatchAndSearch) {
    expectScripts({
        {"emit(show('aXbX'.match(/X/g))); emit(show('aXbX'.match(/x/g))); emit(show('ab'.match(/(a)(x)?/)))",
         "['X', 'X']\nnull\n['a', 'a', undefined]\n"},
        {"emit(show('a.b'.match('.'))); emit(show('abc'.match())); emit(show('abc'.match(/x*/g)))", "['a']\n['']\n['', '', '', '']\n"},
        {"emit('abc'.search('c')); emit('abc'.search(/x/)); emit('abc'.search()); emit('a.c'.search('\\\\.'))", "2\n-1\n0\n1\n"},
        {"'abc'.match('(')", "error: SyntaxError: missing ')' at position 1"},
        {"let r = /b/g; r.lastIndex = 2; emit('abc'.search(r)); emit(r.lastIndex)", "1\n2\n"},
    });
}

}  // namespace
