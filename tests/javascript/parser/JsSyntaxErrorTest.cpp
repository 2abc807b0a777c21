// Every syntax error of the parser, by its exact message.
#include <gtest/gtest.h>

#include <vector>

#include "tests/javascript/parser/ParserTestSupport.h"

using VxTest::parseError;
using VxTest::Row;

namespace {

// Runs each row's source through parseError, which lexes and parses it and gives back the message
// of the raised error, or an empty string when the source parses. A row whose source becomes valid
// therefore fails with an empty actual value instead of passing unnoticed. The comparison is by
// content and covers the whole message, line number included, so a change of wording in the parser
// must be repeated here.
void expectErrors(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // Every row fails at the same source line below, so the trace is what tells which source
        // was being parsed. It lasts for one pass of the loop.
        SCOPED_TRACE(row.source);
        // A non-fatal check: a mismatch is recorded and the remaining rows still run.
        EXPECT_EQ(parseError(row.source), row.expected);
    }
}

}  // namespace

// Most messages here name what was expected, then quote the token found instead. The end of the
// input is quoted as an empty token, which is why many rows end in "but got ''".
TEST(JsSyntaxError, ExpectedTokens) {
    expectErrors({
        {"if x", "Expected '(' but got 'x' at line 1"},
        {"if (x", "Expected ')' but got '' at line 1"},
        {"while (x {", "Expected ')' but got '{' at line 1"},
        {"f(a", "Expected ')' but got '' at line 1"},
        {"(a\n\n", "Expected ')' but got '' at line 3"},
        {"{ a", "Expected '}' but got '' at line 1"},
        {"switch (x) case", "Expected '{' but got 'case' at line 1"},
        {"a[0", "Expected ']' but got '' at line 1"},
        {"a ? b c", "Expected ':' but got 'c' at line 1"},
        {"switch (x) { case 1 }", "Expected ':' but got '}' at line 1"},
        {"for (a b", "Expected ';' but got 'b' at line 1"},
        {"for (a.b in o) {}", "Expected ';' but got 'in' at line 1"},
        {"({a})", "Expected ':' after object key but got '}' at line 1"},
        {"({f() {}})", "Expected ':' after object key but got '(' at line 1"},
        {"function (a) {}", "Expected function name but got '(' at line 1"},
        {"function* g() {}", "Expected function name but got '*' at line 1"},
        {"let 1", "Expected identifier after 'let' but got '1' at line 1"},
        {"const\n= 2", "Expected identifier after 'const' but got '=' at line 2"},
        {"var of = 1", "Expected identifier after 'var' but got 'of' at line 1"},
        {"class A extends B", "Expected '{' to start class body but got '' at line 1"},
        {"class A { m() {}", "Expected '}' to end class body but got '' at line 1"},
        {"function f(1) {}", "Expected parameter name but got '1' at line 1"},
        {"function f(a, ) {}", "Expected parameter name but got ')' at line 1"},
        {"function f(...) {}", "Expected rest parameter name but got ')' at line 1"},
        {"function f(...[a]) {}", "Expected rest parameter name but got '[' at line 1"},
        {"function f(...r = 1) {}", "Expected ')' but got '=' at line 1"},
        {"function f(a {}", "Expected ')' but got '{' at line 1"},
        {"function f(a) return", "Expected '{' but got 'return' at line 1"},
        {"let {...{a}} = o", "Expected identifier after '...' but got '{' at line 1"},
        {"let [...1] = o", "Expected identifier after '...' but got '1' at line 1"},
        {"let [1] = o", "Expected identifier in array pattern but got '1' at line 1"},
        {"let {a: 1} = o", "Expected identifier in pattern entry but got '1' at line 1"},
        {"let [...r = 1] = o", "Expected ',' between array pattern elements but got '=' at line 1"},
        {"let [a b] = o", "Expected ',' between array pattern elements but got 'b' at line 1"},
        {"let {a b} = o", "Expected '}' but got 'b' at line 1"},
        {"for (let [a] of xs) {}", "Expected '=' after destructuring pattern at line 1"},
        {"for (x.y of xs) {}", "Expected ';' but got 'of' at line 1"},
        {"try {} catch (e {}", "Expected ')' but got '{' at line 1"},
        {"try {} catch ({a}) {}", "Expected ')' but got '{' at line 1"},
        {"class A { get x() {} }", "Expected '(' but got 'x' at line 1"},
        {"class A { x = 1 }", "Expected '(' but got '=' at line 1"},
        {"class A { [k() {} }", "Expected ']' but got '{' at line 1"},
        {"new F(...args)", "Unexpected token '...' at line 1"},
        {"(1) => 2", "Expected parameter name but got '1' at line 1"},
    });
}

// Messages with a wording of their own, several of which leave out the offending token. Some carry
// "SyntaxError: " inside the message text itself, so the prefix is part of what must match.
TEST(JsSyntaxError, DirectMessages) {
    expectErrors({
        {"2 ** 3", "Unexpected token '*' at line 1"},
        {"a %= b", "Unexpected token '=' at line 1"},
        {"a <<= b", "Unexpected token '=' at line 1"},
        {"a ||= b", "Unexpected token '=' at line 1"},
        {"a **= b", "Unexpected token '*=' at line 1"},
        {"-x ** 2", "Unexpected token '*' at line 1"},
        {"(a instanceof B)", "Expected ')' but got 'instanceof' at line 1"},
        {"(k in o)", "Expected ')' but got 'in' at line 1"},
        {"f(a,)", "Unexpected token ')' at line 1"},
        {"[1,,2]", "Unexpected token ',' at line 1"},
        {"({,})", "Expected object key but got ',' at line 1"},
        {"({[k]: 1})", "Expected object key but got '[' at line 1"},
        {"}", "Unexpected token '}' at line 1"},
        {"a +", "Unexpected token '' at line 1"},
        {"x = =>", "Unexpected token '=>' at line 1"},
        {"let x = var", "Unexpected token 'var' at line 1"},
        {"a.1", "Expected property name after '.' at line 1"},
        {"a.(b)", "Expected property name after '.' at line 1"},
        {"a.\n'b'", "Expected property name after '.' at line 2"},
        {"new a.", "Expected property name after '.' at line 1"},
        {"a?.;", "Expected '.', '[' or '(' after '?.' at line 1"},
        {"(a, b) + 1", "Expected ')' but got ',' at line 1"},
        {"`a${b`", "Expected '}' to close ${ \xE2\x80\xA6 } at line 1"},
        {"`abc", "Unexpected token inside template literal at line 1"},
        {"x = `\n\nabc", "Unexpected token inside template literal at line 3"},
        {"`${a b}`", "Expected '}' to close ${ \xE2\x80\xA6 } at line 1"},
        {"`${a", "Expected '}' to close ${ \xE2\x80\xA6 } at line 1"},
        {"let {a} ;", "Expected '=' after destructuring pattern at line 1"},
        {"do x++ x", "Expected 'while' after do-body at line 1"},
        {"try { a }\nb", "SyntaxError: Missing catch or finally after try at line 2"},
        {"switch (x) { foo: 1 }", "Expected 'case' or 'default' in switch at line 1"},
        {"class A { static () {} }", "Expected method name in class body at line 1"},
        {"class A { 'm'() {} }", "Expected method name in class body at line 1"},
        {"let {[k]: v} = o", "Expected pattern key but got '[' at line 1"},
        {"let {a: b, ...c = 1} = o", "Expected '}' but got '=' at line 1"},
        {"let [a,\n...r,] = o", "SyntaxError: rest element must be last in array pattern at line 2"},
        {"function f(...r,\n a) {}", "SyntaxError: rest parameter must be last at line 2"},
        {"let {a} = ", "Unexpected token '' at line 1"},
        {"x = /abc", "SyntaxError: unterminated regex literal at line 1"},
        {"a\n+\nb\n*\n", "Unexpected token '' at line 5"},
    });
}

// Guards the line count across constructs that span several lines.
TEST(JsSyntaxError, MessageQuotesTheLineOfTheOffendingToken) {
    expectErrors({
        {"foo(1,\n2,\n3", "Expected ')' but got '' at line 3"},
        {"if (a) {\n  b\n  c(\n}", "Unexpected token '}' at line 4"},
        {"let s = 'a\nb' c d ,", "Unexpected token ',' at line 2"},
    });
}
