// Destructuring patterns and parameter lists.
#include <gtest/gtest.h>

#include <vector>

#include "tests/javascript/parser/ParserTestSupport.h"

using VxTest::JsAstKind;
using VxTest::JsAstNode;
using VxTest::parse;
using VxTest::Row;
using VxTest::expectTrees;
using VxTest::str;
using VxTest::tree;

// Parses destructuring declarations and parameter lists, compares their dumps, and then looks at
// the nodes behind them. In a dump an object element reads key:target=default, and the shorthand
// {a} appears as a:a because key and target are stored separately. In arrays a single trailing
// comma adds nothing, while a further one leaves a hole: "[a,]" has one element and "[a,,]" has
// two. Parameters reuse the same patterns but spread their parts over parallel lists on the
// function node.
TEST(JsPattern, Patterns) {
    expectTrees({
        {"let {} = o", "(let {} o)"},
        {"let [] = o", "(let [] o)"},
        {"let {a,} = o", "(let {a:a} o)"},
        {"let {a, b: c, d = 1, e: f = 2, g: {h}, \"s\": t, 0: u, default: v, ...w} = o",
         "(let {a:a b:c d:d=1 e:f=2 g:{h:h} s:t 0:u default:v ...w} o)"},
        {"let {\"s\"} = o", "(let {s:s} o)"},
        {"let {if} = o", "(let {if:if} o)"},
        {"let {...r, a} = o", "(let {...r a:a} o)"},
        {"let [a, , b] = o", "(let [a _ b] o)"},
        {"let [, a] = o", "(let [_ a] o)"},
        {"let [a,] = o", "(let [a] o)"},
        {"let [a,,] = o", "(let [a _] o)"},
        {"let [...[a, b]] = o", "(let [...[a b]] o)"},
        {"let [...{length}] = o", "(let [...{length:length}] o)"},
        {"let [a = 1, [b] = [], {c} = {}] = o", "(let [a=1 [b]=[] {c:c}={}] o)"},
        {"let [[[a]]] = o", "(let [[[a]]] o)"},
    });
}

TEST(JsPattern, PatternElementFields) {
    auto pattern = parse("let {a, g: {h}, ...w} = o")->body->get(0)->left;
    ASSERT_EQ(pattern->kind, JsAstKind::OBJECT_PATTERN);
    auto a = pattern->children->get(0);
    EXPECT_EQ(str(a->op), "prop");
    EXPECT_EQ(str(a->name), "a");
    EXPECT_EQ(str(a->value), "a");
    auto g = pattern->children->get(1);
    // A nested target lives in left and leaves value unset, so value being set tells a plain name
    // from a pattern.
    EXPECT_FALSE(g->value);
    EXPECT_EQ(g->left->kind, JsAstKind::OBJECT_PATTERN);
    auto w = pattern->children->get(2);
    EXPECT_EQ(str(w->op), "rest");
    // A rest element has no key to read, only the variable in value that collects what is left.
    EXPECT_FALSE(w->name);
    EXPECT_EQ(str(w->value), "w");
    auto holes = parse("let [, a] = o")->body->get(0)->left;
    // A hole stays in the list as an element of its own, which keeps a at index 1, the position it
    // reads from.
    EXPECT_EQ(str(holes->children->get(0)->op), "hole");
    EXPECT_FALSE(holes->children->get(0)->value);
    EXPECT_EQ(str(holes->children->get(1)->op), "elem");
}

TEST(JsPattern, ParameterLists) {
    expectTrees({
        {"function f() {}", "(function f ())"},
        {"function f(a, b = 1, {c, d: [e]} = {}, ...rest) {}", "(function f (a b=1 {c:c d:[e]}={} ...rest))"},
        {"function f([a, b]) {}", "(function f ([a b]))"},
        {"function f(a = b = c) {}", "(function f (a=(= b c)))"},
    });
    auto fn = parse("function f(a, b = 1, {c, d: [e]} = {}, ...rest) {}")->body->get(0);
    // The four parameters have entries at the same index in names, defaults and paramPatterns. The
    // pattern parameter fills a slot in names too, otherwise rest would move from index 3 to 2.
    ASSERT_EQ(fn->names->getSize(), 4);
    EXPECT_EQ(str(fn->names->get(2)), "");
    EXPECT_EQ(str(fn->names->get(3)), "rest");
    EXPECT_TRUE(fn->hasRest);
    const JsAstNode* none = JsAstNode::NONE().get();
    EXPECT_EQ(fn->defaults->get(0).get(), none);
    EXPECT_EQ(fn->defaults->get(1)->kind, JsAstKind::NUMBER);
    // A parameter can have both a pattern and a default: index 2 holds {} here and its pattern in
    // paramPatterns.
    EXPECT_EQ(fn->defaults->get(2)->kind, JsAstKind::OBJECT_LITERAL);
    EXPECT_EQ(fn->defaults->get(3).get(), none);
    EXPECT_EQ(fn->paramPatterns->get(0).get(), none);
    EXPECT_EQ(fn->paramPatterns->get(1).get(), none);
    EXPECT_EQ(fn->paramPatterns->get(2)->kind, JsAstKind::OBJECT_PATTERN);
    EXPECT_EQ(fn->paramPatterns->get(3).get(), none);
    // NONE is one node of kind NULL, shared by every function.
    auto other = parse("function g(x) {}")->body->get(0);
    EXPECT_EQ(other->defaults->get(0).get(), none);
    EXPECT_EQ(none->kind, JsAstKind::NULL_);
}
