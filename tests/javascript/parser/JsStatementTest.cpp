// Programs and statements as tables: source in, the statements in the compact form out.
#include <gtest/gtest.h>

#include <vector>

#include "tests/javascript/parser/ParserTestSupport.h"

using VxTest::parse;
using VxTest::Row;
using VxTest::expectTrees;
using VxTest::tree;

// Parses whole programs and compares the dump of their statements, then checks on the nodes which
// lists are empty and which are absent. Semicolons are optional and line breaks have no meaning of
// their own: "a b c" gives the same kind of statements as "a\nb". A lone ";" produces no node, so
// it vanishes from programs and leaves the body of an if or a loop empty. A declaration holds one
// variable or pattern, and a comma after it is an error.
TEST(JsStatement, DeclarationsAndSeparators) {
    expectTrees({
        {"", ""},
        {";;;", ""},
        {"var a = 1; let b; const c = 2", "(var a 1) (let b) (const c 2)"},
        {"const c", "(const c)"},
        {"a b c", "(expr a) (expr b) (expr c)"},
        {"a\nb", "(expr a) (expr b)"},
        {"let {a, b: c} = o", "(let {a:a b:c} o)"},
        {"const [x, , ...y] = arr", "(const [x _ ...y] arr)"},
        {"let x = 1, y = 2", "error: Unexpected token ',' at line 1"},
        {"function f(a) { return a }", "(function f (a) (return a))"},
        {"{ a; { b } }", "(block (expr a) (block (expr b)))"},
        {"{}", "(block)"},
    });
}

// Because line breaks don't end a statement, "return\nx" returns x and "break\nouter" takes outer
// as its label; a ";" or "}" is needed to stop them. An else-if is an ordinary if inside the else
// list. Absent parts of a for header print as "-", and a for-of variable without a keyword is
// marked implicit. A braced loop body shows up as a block node, whereas ";" leaves nothing.
TEST(JsStatement, ControlFlow) {
    expectTrees({
        {"if (a) b; else c", "(if a (then (expr b)) (else (expr c)))"},
        {"if (a) ; else c", "(if a (then) (else (expr c)))"},
        {"if (a) b", "(if a (then (expr b)))"},
        {"if (a) b else if (c) d else e",
         "(if a (then (expr b)) (else (if c (then (expr d)) (else (expr e)))))"},
        {"while (a) b()", "(while a (expr (call b)))"},
        {"while (a) ;", "(while a)"},
        {"do x++; while (x < 3)", "(do (< x 3) (expr (post++ x)))"},
        {"do {} while (a) b", "(do a (block)) (expr b)"},
        {"for (;;) {}", "(for - - - (block))"},
        {"for (let i = 0; i < n; i++) s += i",
         "(for (let i 0) (< i n) (post++ i) (expr (+= s i)))"},
        {"for (i = 0; ; ) break", "(for (= i 0) - - (break))"},
        {"for (const k in o) f(k)", "(for-in (const k) o (expr (call f k)))"},
        {"for (x of xs) ;", "(for-of (implicit x) xs)"},
        {"for (var x of f()) {}", "(for-of (var x) (call f) (block))"},
        {"return", "(return)"},
        {"return;", "(return)"},
        {"return\nx", "(return x)"},
        {"{ return }", "(block (return))"},
        {"throw new Error('e')", "(throw (new Error 'e'))"},
        {"break\nouter", "(break outer)"},
        {"continue; x", "(continue) (expr x)"},
    });
}

// A label is no node of its own but is attached to the statement after it. "a: ;" therefore leaves
// nothing, since the empty statement gives no node to carry the label.
TEST(JsStatement, LabelsGoOntoTheNextStatement) {
    expectTrees({
        {"outer: for (;;) { continue outer }", "outer:(for - - - (block (continue outer)))"},
        {"a: b: while (x) break a", "a:(while x (break a))"},
        {"a: ;", ""},
        {"a: { b }", "a:(block (expr b))"},
        {"a: x = 1", "a:(expr (= x 1))"},
    });
}

// "catch {}" and "catch () {}" give the same tree, with "-" for the variable. Each case owns the
// statements up to the next case or default, so an empty one such as case 2 stays in the list and
// falling through can be followed by order. The parser accepts more than one default.
TEST(JsStatement, TryAndSwitch) {
    expectTrees({
        {"try { a } catch (e) { b } finally { c }", "(try ((expr a)) catch e ((expr b)) finally ((expr c)))"},
        {"try {} catch {}", "(try () catch - ())"},
        {"try {} catch () {}", "(try () catch - ())"},
        {"try {} finally {}", "(try () finally ())"},
        {"switch (x) { case 1: a; b; case 2: default: c }",
         "(switch x (case 1 (expr a) (expr b)) (case 2) (default (expr c)))"},
        {"switch (x) {}", "(switch x)"},
        {"switch (x) { default: default: }", "(switch x (default) (default))"},
    });
}

// Only a non-static method with the plain name constructor becomes the constructor. With static in
// front, or computed as ['constructor'], it is an ordinary member. The second word in "static
// static()" is the method's name, keywords serve as names too, and a ";" between members is
// skipped.
TEST(JsStatement, Classes) {
    expectTrees({
        {"class A { constructor(x) { this.x = x } m() {} static s(a) {} [k]() {} ; }",
         "(class A - (constructor constructor (x) (expr (= (. this x) x))) (method m ()) (static s (a)) (method [k] ()))"},
        {"class A extends mix(B).C {}", "(class A (. (call mix B) C))"},
        {"class {}", "(class - -)"},
        {"class A { static constructor() {} if() {} static static() {} }",
         "(class A - (static constructor ()) (method if ()) (static static ()))"},
        {"class A { ['constructor']() {} }", "(class A - (method ['constructor'] ()))"},
    });
}

TEST(JsStatement, ListsAreNeverNullWhereTheShapeHasThem) {
    auto program = parse("if (a) ; function f() {} try {} catch (e) {}");
    auto ifNode = program->body->get(0);
    // The lists below are read without a null check, so this must stop the test when thenBody is
    // missing.
    ASSERT_TRUE(ifNode->thenBody);
    EXPECT_TRUE(ifNode->thenBody->isEmpty());
    // A missing else is null, while the empty then branch above is an empty list, so a reader must
    // test elseBody before walking it.
    EXPECT_FALSE(ifNode->elseBody);
    auto fn = program->body->get(1);
    EXPECT_TRUE(fn->names->isEmpty());
    EXPECT_TRUE(fn->defaults->isEmpty());
    EXPECT_TRUE(fn->paramPatterns->isEmpty());
    EXPECT_FALSE(fn->hasRest);
    EXPECT_TRUE(fn->body->isEmpty());
    auto tryNode = program->body->get(2);
    // A try without finally leaves this null, which keeps it apart from an empty finally block.
    EXPECT_FALSE(tryNode->finallyBody);
    EXPECT_TRUE(tryNode->thenBody->isEmpty());
}
