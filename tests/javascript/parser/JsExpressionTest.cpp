// The expression grammar as tables: one source in, its tree in the compact form out.
#include <gtest/gtest.h>

#include <vector>

#include "tests/javascript/parser/ParserTestSupport.h"

using VxTest::expr;
using VxTest::Row;
using VxTest::tree;

namespace {

// Runs each table row through expr and compares the resulting text with the expected tree, so most
// of the grammar is pinned down by dumps. The trace carries the row's source, and because the
// check is non-fatal a failing row doesn't hide the rows after it. Two tests step outside the
// tables. One reads node fields straight from a parsed program, to check list sizes, shared
// placeholder nodes and number values. The other sends whole sources through tree, since its
// inputs end up as several statements or as an error.
void expectExpressions(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(expr(row.source), row.expected);
    }
}

}  // namespace

TEST(JsExpression, PrecedenceAndAssociativity) {
    expectExpressions({
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a = b += c", "(= a (+= b c))"},
        {"a = b = c", "(= a (= b c))"},
        {"a ?? b || c", "(|| (?? a b) c)"},
        {"a || b ?? c", "(?? (|| a b) c)"},
        {"a || b && c", "(|| a (&& b c))"},
        {"a && b | c", "(&& a (| b c))"},
        {"a | b ^ c", "(| a (^ b c))"},
        {"a ^ b & c", "(^ a (& b c))"},
        {"a & b == c", "(& a (== b c))"},
        {"a == b < c", "(== a (< b c))"},
        {"a === b !== c != d", "(!= (!== (=== a b) c) d)"},
        {"a < b << c", "(< a (<< b c))"},
        {"a <= b >= c > d", "(> (>= (<= a b) c) d)"},
        {"a << b + c", "(<< a (+ b c))"},
        {"a >> b >>> c", "(>>> (>> a b) c)"},
        {"a + b * c - d / e % f", "(- (+ a (* b c)) (% (/ d e) f))"},
        {"a * b + c * d < e || f", "(|| (< (+ (* a b) (* c d)) e) f)"},
        {"1 + 2 * 3 - 4 == 5 && 6", "(&& (== (- (+ 1 (* 2 3)) 4) 5) 6)"},
        {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
        {"a -= b *= c /= d", "(-= a (*= b (/= c d)))"},
        {"f() = 1", "(= (call f) 1)"},
        {"1 = 2", "(= 1 2)"},
    });
}

// Both branches of a conditional accept an assignment, and the else branch may be another
// conditional, which makes chains nest to the right. A postfix operator binds before a prefix one:
// "++x++" is the prefix node around the postfix node. A line break doesn't separate an operand
// from its postfix operator, so "x\n++" gives one expression.
TEST(JsExpression, ConditionalsAndUnaryOperators) {
    expectExpressions({
        {"a ? b : c", "(? a b c)"},
        {"a ? b : c ? d : e", "(? a b (? c d e))"},
        {"c ? x = 1 : y = 2", "(? c (= x 1) (= y 2))"},
        {"a || b ? c : d", "(? (|| a b) c d)"},
        {"- -x", "(pre- (pre- x))"},
        {"typeof typeof x", "(pretypeof (pretypeof x))"},
        {"!typeof x", "(pre! (pretypeof x))"},
        {"-a * b", "(* (pre- a) b)"},
        {"~a", "(pre~ a)"},
        {"++x++", "(pre++ (post++ x))"},
        {"x++", "(post++ x)"},
        {"x\n++", "(post++ x)"},
        {"--x", "(pre-- x)"},
        {"typeof a.b", "(pretypeof (. a b))"},
        {"!f()", "(pre! (call f))"},
    });
}

// A chain containing "?." gets one chain node around all its links, however many of them are
// optional: "a?.b?.c" has a single wrapper. Parentheses close the chain early. In "(a?.b).c" the
// last access therefore sits outside the wrapper, while in "a?.b.c" it sits inside. After a dot,
// keywords such as default and typeof are plain property names.
TEST(JsExpression, MemberCallAndOptionalChains) {
    expectExpressions({
        {"a.b.c", "(. (. a b) c)"},
        {"a[0][b + 1]", "([] ([] a 0) (+ b 1))"},
        {"f(a, b)(c)", "(call (call f a b) c)"},
        {"a.default.new.class", "(. (. (. a default) new) class)"},
        {"a?.b.c", "(chain (. (?. a b) c))"},
        {"a?.b.c(d)", "(chain (call (. (?. a b) c) d))"},
        {"a?.[0]", "(chain (?[] a 0))"},
        {"f?.()", "(chain (?call f))"},
        {"f?.(x, ...y)", "(chain (?call f x (... y)))"},
        {"(a?.b).c", "(. (chain (?. a b)) c)"},
        {"a?.b?.c", "(chain (?. (?. a b) c))"},
        {"a?.typeof", "(chain (?. a typeof))"},
        {"f(...args, x)", "(call f (... args) x)"},
        {"super.m(1)", "(call (. super m) 1)"},
        {"super(x)", "(call super x)"},
        {"this.x", "(. this x)"},
    });
}

// The callee of new takes member and index accesses but stops at the first argument list, which
// belongs to new. Anything after that applies to the created object, so "new A()()" is a call of
// (new A). In "new new A()()" the inner new takes the first pair of parentheses and the outer one
// the second. An optional link also ends the callee, leaving "new A" complete without arguments.
TEST(JsExpression, NewExpressions) {
    expectExpressions({
        {"new F", "(new F)"},
        {"new F()", "(new F)"},
        {"new F(a, b)", "(new F a b)"},
        {"new a.b[c](d)", "(new ([] (. a b) c) d)"},
        {"new A().b", "(. (new A) b)"},
        {"new A()()", "(call (new A))"},
        {"new new A()()", "(new (new A))"},
        {"new a[b = 1]", "(new ([] a (= b 1)))"},
        {"new (f())(x)", "(new (call f) x)"},
        {"new A?.b", "(chain (?. (new A) b))"},
    });
}

// An expression body is stored as a return statement, so both kinds of arrow have a statement list
// as body. A brace after "=>" opens a block: "x => {a: 1}" holds a labelled statement, and an
// object result needs parentheses. The last row checks that an opening parenthesis not leading to
// an arrow is still read as a group.
TEST(JsExpression, FunctionsAndArrows) {
    expectExpressions({
        {"x => x * 2", "(=> (x) (return (* x 2)))"},
        {"() => 1", "(=> () (return 1))"},
        {"(a, b) => {}", "(=> (a b))"},
        {"(a = 1, {b} = {}, [c], ...d) => a", "(=> (a=1 {b:b}={} [c] ...d) (return a))"},
        {"(a = f(1), [b]) => a", "(=> (a=(call f 1) [b]) (return a))"},
        {"x => ({a: 1})", "(=> (x) (return {a:1}))"},
        {"x => {a: 1}", "(=> (x) a:(expr 1))"},
        {"x => y => x + y", "(=> (x) (return (=> (y) (return (+ x y)))))"},
        {"a = b => c", "(= a (=> (b) (return c)))"},
        {"(function () {})", "(fn ())"},
        {"(function named(a, b = 2) { return a })", "(fn named (a b=2) (return a))"},
        {"(function () {})()", "(call (fn ()))"},
        {"class {}", "(class - -)"},
        {"class A extends B { m() {} }", "(class A B (method m ()))"},
        {"(a + b)", "(+ a b)"},
    });
}

// A trailing comma adds no element, and repeated object keys stay as separate entries in source
// order. Numeric keys keep their decimal spelling, as with 1.50, but a hexadecimal key is
// converted, so 0x10 becomes 16. Template parts alternate between text and expression and begin
// and end with text, even where the source has none.
TEST(JsExpression, Literals) {
    expectExpressions({
        {"[1, 2,]", "[1 2]"},
        {"[]", "[]"},
        {"[...a, b]", "[(... a) b]"},
        {"[[1], [2, [3]]]", "[[1] [2 [3]]]"},
        {"({a: 1,})", "{a:1}"},
        {"({})", "{}"},
        {"({'s': 1, 2: b, 1.50: c, default: d, if: e, ...f, a: 1, a: 2})",
         "{s:1 2:b 1.50:c default:d if:e ...f a:1 a:2}"},
        {"({'': 1, ...x})", "{:1 ...x}"},
        {"({0x10: 1})", "{16:1}"},
        {"`a${b}c${d}`", "(tpl 'a' b 'c' d '')"},
        {"`plain`", "(tpl 'plain')"},
        {"`${`${x}`}`", "(tpl '' (tpl '' x '') '')"},
        {"/a+/gi", "/a+/gi"},
        {"'s'", "'s'"},
        {"true", "true"},
        {"null", "null"},
        {"undefined", "undefined"},
    });
}

TEST(JsExpression, NodeFieldsOfLiteralsAndFunctions) {
    auto program = VxTest::parse("x => x; 0x1F; 1.50; (a, b = 1) => a");
    auto arrow = program->body->get(0)->right;
    ASSERT_EQ(arrow->names->getSize(), 1);
    // Defaults and patterns run parallel to names. A slot with nothing in it holds the shared NONE
    // node, compared here by address, so code walking the lists needs no null check for it.
    EXPECT_EQ(arrow->defaults->get(0).get(), VxTest::JsAstNode::NONE().get());
    EXPECT_EQ(arrow->paramPatterns->get(0).get(), VxTest::JsAstNode::NONE().get());
    EXPECT_EQ(VxTest::str(arrow->op), "arrow");
    ASSERT_EQ(arrow->body->getSize(), 1);
    EXPECT_EQ(arrow->body->get(0)->kind, VxTest::JsAstKind::RETURN);
    // A number node carries both a numeric value and a text. For 0x1F the text is the decimal 31,
    // whereas 1.50 evaluates to 1.5 and keeps its written form.
    EXPECT_EQ(program->body->get(1)->right->numberValue, 31.0);
    EXPECT_EQ(VxTest::str(program->body->get(1)->right->value), "31");
    EXPECT_EQ(program->body->get(2)->right->numberValue, 1.5);
    EXPECT_EQ(VxTest::str(program->body->get(2)->right->value), "1.50");
    auto second = program->body->get(3)->right;
    EXPECT_EQ(second->defaults->get(0).get(), VxTest::JsAstNode::NONE().get());
    EXPECT_EQ(second->defaults->get(1)->kind, VxTest::JsAstKind::NUMBER);
    // A call without arguments and `new` without parentheses have empty lists, not null ones.
    auto call = VxTest::parse("f(); new F")->body;
    EXPECT_TRUE(call->get(0)->right->children->isEmpty());
    EXPECT_TRUE(call->get(1)->right->children->isEmpty());
    EXPECT_FALSE(call->get(0)->right->op);
}

// Statements need no separator between them, so a word that is no operator here simply begins the
// next statement.
TEST(JsExpression, WhatTheLanguageLeavesOutEndsTheExpression) {
    // Outside the language these read as several statements, or fail where the grammar stops.
    EXPECT_EQ(tree("a, b"), "error: Unexpected token ',' at line 1");
    EXPECT_EQ(tree("a instanceof B"), "(expr a) (expr instanceof) (expr B)");
    // Unlike instanceof, "in" is a keyword and can't begin an expression, so this fails instead of
    // splitting.
    EXPECT_EQ(tree("k in o"), "error: Unexpected token 'in' at line 1");
    EXPECT_EQ(tree("delete o.p"), "(expr delete) (expr (. o p))");
    EXPECT_EQ(tree("tag`x`"), "(expr tag) (expr (tpl 'x'))");
    // Only one postfix operator is taken. The second "++" starts a new prefix expression, which
    // then finds ";" where its operand should be.
    EXPECT_EQ(tree("x++ ++;"), "error: Unexpected token ';' at line 1");
    EXPECT_EQ(tree("void 0"), "(expr void) (expr 0)");
    // The lexer gives "?", "." and 5 here, and a "." begins no expression.
    EXPECT_EQ(tree("a?.5:1"), "error: Unexpected token '.' at line 1");
}
