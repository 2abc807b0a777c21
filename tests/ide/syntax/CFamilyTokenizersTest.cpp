// The C-family tokenizers: one table of lines per language (start state in, runs and end state
// out, from a result and through a sink alike), the small static predicates the languages expose, and random lines through every
// tokenizer along a chain of states.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ide/syntax/CTokenizer.h"
#include "ide/syntax/CsharpTokenizer.h"
#include "ide/syntax/JavaTokenizer.h"
#include "ide/syntax/JsTokenizer.h"
#include "ide/syntax/PhpTokenizer.h"
#include "ide/syntax/TokenRunCheck.h"
#include "ide/syntax/VelinTokenizer.h"
#include "tests/ide/syntax/TokenTable.h"

using namespace RiDir::Syntax;
using VxTest::TokenCase;

namespace {

// Holds the C-family tokenizers to tables of single lines and to long chains of random ones. A row
// reads line, inBlock, inSecond, expected runs, endBlock, endSecond; runs are start,length,scope
// joined by semicolons, and text without a scope has no run. Positions are UTF-16 units: in the
// last C row the two-byte é is one unit, so the 1 after the dollar sign sits at 5. Both TEST_P
// bodies visit each row, once through expectTokens and once through a sink, so a new row needs no
// further code. The random test instead hands each line's end state to the next line.
const TokenCase cRows[] = {
    {"", true, false, "", true, false},
    {nullptr, true, true, "", true, true},
    {"int", false, true, "0,3,storage.type.c", false, true},
    {"still inside", true, false, "0,12,comment.block.c", true, false},
    {"still */ int x;", true, false, "0,8,comment.block.c;9,3,storage.type.c", false, false},
    {"#include <stdio.h>", false, false, "0,8,keyword.control.directive.c", false, false},
    {"  #  define MAX 10", false, false, "2,9,keyword.control.directive.c;16,2,constant.numeric.c", false, false},
    {"# 1 \"main.c\"", false, false, "0,3,keyword.control.directive.c;4,8,string.quoted.double.c", false, false},
    {"#include \"foo.h\"", false, false, "0,8,keyword.control.directive.c;9,7,string.quoted.double.c", false, false},
    {"x = a # b;", false, false, "", false, false},
    {"*/ #define X", true, false, "0,2,comment.block.c", false, false},
    {"c = '\\'';", false, false, "4,4,string.quoted.single.c", false, false},
    {"s = \"a\\\"b\";", false, false, "4,6,string.quoted.double.c", false, false},
    {"s = \"abc\\", false, false, "4,5,string.quoted.double.c", false, false},
    {"0x1Fu 0b101 0755 1.5e-3f 10UL 1.", false, false,
     "0,5,constant.numeric.c;6,5,constant.numeric.c;12,4,constant.numeric.c;17,7,constant.numeric.c;"
     "25,4,constant.numeric.c;30,2,constant.numeric.c",
     false, false},
    {"1e+x", false, false, "0,2,constant.numeric.c", false, false},
    {"typedef struct node_s { int v; } node_t;", false, false,
     "0,7,keyword.declaration.c;8,6,keyword.declaration.c;15,6,entity.name.type.c;"
     "22,1,punctuation.section.braces.c;24,3,storage.type.c;31,1,punctuation.section.braces.c;33,6,storage.type.c",
     false, false},
    {"struct foo_t x;", false, false, "0,6,keyword.declaration.c;7,5,entity.name.type.c", false, false},
    {"using namespace std;", false, false,
     "0,5,keyword.declaration.c;6,9,keyword.declaration.c;16,3,support.namespace.c", false, false},
    {"struct", false, false, "0,6,keyword.declaration.c", false, false},
    {"Foo", false, false, "", false, false},
    {"enum class Color", false, false,
     "0,4,keyword.declaration.c;5,5,keyword.declaration.c;11,5,entity.name.type.c", false, false},
    {"struct point *make(void)", false, false,
     "0,6,keyword.declaration.c;7,5,entity.name.type.c;14,4,entity.name.function.c;19,4,storage.type.c", false,
     false},
    {"struct /* c */ Foo", false, false,
     "0,6,keyword.declaration.c;7,7,comment.block.c;15,3,entity.name.type.c", false, false},
    {"sizeof(x)", false, false, "0,6,keyword.control.c", false, false},
    {"NULL null", false, false, "0,4,constant.language.c", false, false},
    {"this->x", false, false, "0,4,variable.language.c", false, false},
    {"my_t x_t _t", false, false, "0,4,storage.type.c;5,3,storage.type.c", false, false},
    {"int main(void) {", false, false,
     "0,3,storage.type.c;4,4,entity.name.function.c;9,4,storage.type.c;15,1,punctuation.section.braces.c", false,
     false},
    {"foo \t(1)", false, false, "0,3,entity.name.function.c;6,1,constant.numeric.c", false, false},
    {"/*/ still comment", false, false, "0,17,comment.block.c", true, false},
    {"/* a */ b /* c", false, false, "0,7,comment.block.c;10,4,comment.block.c", true, false},
    {"x; // note */", false, false, "3,10,comment.line.double-slash.c", false, false},
    {"{}([])", false, false, "0,1,punctuation.section.braces.c;1,1,punctuation.section.braces.c", false, false},
    {"\xC3\xA9 = $1", false, false, "5,1,constant.numeric.c", false, false},
};

// Words match whole and by exact case: String is a type while string is plain, and in non-sealed
// the hyphen splits the word, leaving sealed at 4,6. A dollar sign belongs to the name, so a$b()
// is one call of 3 units at 17. Three quotes are read as an empty string at 4,2 and a new string
// from 6 to the line's end. The at sign needs a word character right after it, so @1x is an
// annotation and @ x is not. In 1e+x the sign stays outside because no digit follows, which gives
// 0,2.
const TokenCase javaRows[] = {
    {"", true, false, "", true, false},
    {"  */ int x;", true, false, "0,4,comment.block.java;5,3,storage.type.java", false, false},
    {"@Override", false, false, "0,9,entity.name.annotation.java", false, false},
    {"@SuppressWarnings(x)", false, false, "0,17,entity.name.annotation.java", false, false},
    {"@interface Tag", false, false, "0,10,entity.name.annotation.java", false, false},
    {"@1x", false, false, "0,3,entity.name.annotation.java", false, false},
    {"@ x", false, false, "", false, false},
    {"a @", false, false, "", false, false},
    {"public class Foo extends Bar {", false, false,
     "0,6,keyword.declaration.java;7,5,keyword.declaration.java;13,3,entity.name.type.java;"
     "17,7,keyword.declaration.java;29,1,punctuation.section.braces.java",
     false, false},
    {"package org.demo;", false, false, "0,7,keyword.declaration.java;8,3,support.namespace.java", false, false},
    {"import static java.util.Map;", false, false, "0,6,keyword.declaration.java;7,6,keyword.declaration.java",
     false, false},
    {"class", false, false, "0,5,keyword.declaration.java", false, false},
    {"Foo", false, false, "", false, false},
    {"String s = null; string", false, false, "0,6,storage.type.java;11,4,constant.language.java", false, false},
    {"System.out.println(x);", false, false, "0,6,storage.type.java;11,7,entity.name.function.java", false,
     false},
    {"new Foo()", false, false, "0,3,keyword.control.java;4,3,entity.name.function.java", false, false},
    {"this.super", false, false, "0,4,variable.language.java;5,5,variable.language.java", false, false},
    {"$tmp a$b $tmp(1) a$b()", false, false,
     "9,4,entity.name.function.java;14,1,constant.numeric.java;17,3,entity.name.function.java", false, false},
    {"0x7FFF_FFFFL 0b1010_1010 1_000_000 3.14f 1e10 10L 1_e5", false, false,
     "0,12,constant.numeric.java;13,11,constant.numeric.java;25,9,constant.numeric.java;35,5,constant.numeric.java;"
     "41,4,constant.numeric.java;46,3,constant.numeric.java;50,4,constant.numeric.java",
     false, false},
    {"1e+x", false, false, "0,2,constant.numeric.java", false, false},
    {"non-sealed", false, false, "4,6,keyword.declaration.java", false, false},
    {"c = '\\u0041';", false, false, "4,8,string.quoted.single.java", false, false},
    {"x = \"\"\" text", false, false, "4,2,string.quoted.double.java;6,6,string.quoted.double.java", false, false},
    {"\"ab\\", false, false, "0,4,string.quoted.double.java", false, false},
    {"/** doc */ int a;", false, false, "0,10,comment.block.java;11,3,storage.type.java", false, false},
    {"/* a */ b /* c", false, false, "0,7,comment.block.java;10,4,comment.block.java", true, false},
    {"x // y", false, true, "2,4,comment.line.double-slash.java", false, true},
    {"{}([])", false, false, "0,1,punctuation.section.braces.java;1,1,punctuation.section.braces.java", false,
     false},
    {"# x()", false, false, "2,1,entity.name.function.java", false, false},
};

// A hash starts a directive only as the first non-blank unit of the line. In @"C:\" the backslash
// escapes nothing, so the run ends after 6 units, while the doubled quote in @"a""b" keeps the
// string open until 7. With two prefix characters only the one next to the quote joins the run,
// hence 1,4 for both orders. An at sign before a word takes its keyword meaning away: @class Foo
// has no runs, and in class @if Foo the type name is still awaited after @if, so Foo at 10 gets
// it.
const TokenCase csharpRows[] = {
    {"", true, false, "", true, false},
    {"#region Parsing", false, false, "0,7,keyword.control.directive.cs", false, false},
    {"  #if DEBUG", false, false, "2,3,keyword.control.directive.cs", false, false},
    {"x = a # b;", false, false, "", false, false},
    {"using System;", false, false, "0,5,keyword.control.cs", false, false},
    {"namespace Demo.App {", false, false,
     "0,9,keyword.declaration.cs;10,4,support.namespace.cs;19,1,punctuation.section.braces.cs", false, false},
    {"public record Point(int X, int Y);", false, false,
     "0,6,keyword.declaration.cs;7,6,keyword.declaration.cs;14,5,entity.name.type.cs;20,3,storage.type.cs;"
     "27,3,storage.type.cs",
     false, false},
    {"var x = default;", false, false, "0,3,keyword.declaration.cs;8,7,keyword.control.cs", false, false},
    {"this.Name", false, false, "0,4,keyword.declaration.cs", false, false},
    {"true null", false, false, "0,4,constant.language.cs;5,4,constant.language.cs", false, false},
    {"from c in items select c", false, false,
     "0,4,keyword.control.cs;7,2,keyword.control.cs;16,6,keyword.control.cs", false, false},
    {"Console.WriteLine(x);", false, false, "0,7,storage.type.cs;8,9,entity.name.function.cs", false, false},
    {"List<int> a = new List<int>();", false, false,
     "0,4,storage.type.cs;5,3,storage.type.cs;14,3,keyword.control.cs;18,4,storage.type.cs;23,3,storage.type.cs",
     false, false},
    {"$\"Hi {name}\"", false, false, "0,12,string.quoted.double.cs", false, false},
    {"@\"C:\\\" x", false, false, "0,6,string.quoted.double.cs", false, false},
    {"@\"a\"\"b\" x", false, false, "0,7,string.quoted.double.cs", false, false},
    {"@\"\"", false, false, "0,3,string.quoted.double.cs", false, false},
    {"$@\"x\"", false, false, "1,4,string.quoted.double.cs", false, false},
    {"@$\"x\"", false, false, "1,4,string.quoted.double.cs", false, false},
    {"@class Foo", false, false, "", false, false},
    {"class @if Foo", false, false, "0,5,keyword.declaration.cs;10,3,entity.name.type.cs", false, false},
    {"@ 1 @2", false, false, "2,1,constant.numeric.cs;5,1,constant.numeric.cs", false, false},
    {"x $ y $", false, false, "", false, false},
    {"0xFF_FF 0b1010_0101 1_000 1.5m 1e10 10UL 2.5f", false, false,
     "0,7,constant.numeric.cs;8,11,constant.numeric.cs;20,5,constant.numeric.cs;26,4,constant.numeric.cs;"
     "31,4,constant.numeric.cs;36,4,constant.numeric.cs;41,4,constant.numeric.cs",
     false, false},
    {"1e+x", false, false, "0,2,constant.numeric.cs", false, false},
    {"c = '\\n';", false, false, "4,4,string.quoted.single.cs", false, false},
    {"\"ab\\", false, false, "0,4,string.quoted.double.cs", false, false},
    {"$\"ab {x", false, false, "0,7,string.quoted.double.cs", false, false},
    {"/// <summary>", false, false, "0,13,comment.line.double-slash.cs", false, false},
    {"/* a */ b /* c", false, false, "0,7,comment.block.cs;10,4,comment.block.cs", true, false},
    {"x */ y()", true, false, "0,4,comment.block.cs;5,1,entity.name.function.cs", false, false},
    {"{}[]()", false, false, "0,1,punctuation.section.braces.cs;1,1,punctuation.section.braces.cs", false, false},
};

// Slashes that open no comment give no run, so a regular expression is scanned like other text:
// the quote in x = /a"b/; opens a string that runs from 6 to the end, 4 units. A template is one
// run with its ${b} included, and one left open ends with the line, since endBlock stays false.
// Letters straight after a number belong to it, so 10px is one run of 4. A keyword wins over a
// call, as if(x) shows. The emoji in the last row takes two units, which puts x at 3.
const TokenCase jsRows[] = {
    {"", true, false, "", true, false},
    {"  still comment */ x = 1;", true, false, "0,18,comment.block.js;23,1,constant.numeric.js", false, false},
    {"a = b / c / d;", false, false, "", false, false},
    {"re = /ab+c/.test(s);", false, false, "12,4,entity.name.function.js", false, false},
    {"x = /a\"b/;", false, false, "6,4,string.quoted.double.js", false, false},
    {"s = 'it\\'s';", false, false, "4,7,string.quoted.single.js", false, false},
    {"'ab\\", false, false, "0,4,string.quoted.single.js", false, false},
    {"`a ${b}` + `c", false, false, "0,8,string.template.js;11,2,string.template.js", false, false},
    {"0x1F 0b101 1.5e-3 10n 10px 1_000", false, false,
     "0,4,constant.numeric.js;5,5,constant.numeric.js;11,6,constant.numeric.js;18,3,constant.numeric.js;"
     "22,4,constant.numeric.js;27,5,constant.numeric.js",
     false, false},
    {"1e+x", false, false, "0,2,constant.numeric.js", false, false},
    {"foo (1)", false, false, "0,3,entity.name.function.js;5,1,constant.numeric.js", false, false},
    {"foo", false, false, "", false, false},
    {"if(x)", false, false, "0,2,keyword.control.js", false, false},
    {"Set set True", false, false, "0,3,support.type.js;4,3,keyword.declaration.js", false, false},
    {"dovra.fs.read(p)", false, false, "0,5,support.type.js;9,4,entity.name.function.js", false, false},
    {"this undefined", false, false, "0,4,variable.language.js;5,9,constant.language.js", false, false},
    {"$el _x $(x)", false, false, "7,1,entity.name.function.js", false, false},
    {"x = \"a\" + 'b' // c", false, false,
     "4,3,string.quoted.double.js;10,3,string.quoted.single.js;14,4,comment.line.double-slash.js", false, false},
    {"{}([])", false, false, "0,1,punctuation.section.braces.js;1,1,punctuation.section.braces.js", false, false},
    {"/* a */ b /* c", false, false, "0,7,comment.block.js;10,4,comment.block.js", true, false},
    {"/*/ x", false, false, "0,5,comment.block.js", true, false},
    {"\xC3\xA9 = 1", false, false, "4,1,constant.numeric.js", false, false},
    {"\xF0\x9F\x98\x80 x(1)", false, true, "3,1,entity.name.function.js;5,1,constant.numeric.js", false, true},
};

// Markup and code go through the same rules: the PHP tags get runs, and the HTML row gets none
// because nothing in it matches. A line comment takes the rest of the line, a closing tag
// included. $this must match whole, so $thisx is an ordinary variable of 6 units, and $1 is no
// variable but a number at 1. TRUE and true are constants while True is not; likewise If is no
// keyword and, before a parenthesis, counts as a call. Letters after a decimal number stay outside
// it (123abc gives 0,3), after a hex one inside (0xFFpx gives 0,6).
const TokenCase phpRows[] = {
    {"", true, false, "", true, false},
    {"<?php echo $x; ?>", false, false,
     "0,5,keyword.other.tag.php;6,4,keyword.control.php;11,2,variable.other.php;15,2,keyword.other.tag.php", false,
     false},
    {"<?= $this->name ?>", false, false,
     "0,3,keyword.other.tag.php;4,5,variable.language.php;16,2,keyword.other.tag.php", false, false},
    {"<?", false, false, "0,2,keyword.other.tag.php", false, false},
    {"<p>Hello</p>", false, false, "", false, false},
    {"$1", false, false, "1,1,constant.numeric.php", false, false},
    {"x $", false, false, "", false, false},
    {"int $thisx", false, false, "0,3,support.type.php;4,6,variable.other.php", false, false},
    {"# note ?>", false, false, "0,9,comment.line.number-sign.php", false, false},
    {"#[Attr]", false, false, "0,7,comment.line.number-sign.php", false, false},
    {"// x ?>", false, false, "0,7,comment.line.double-slash.php", false, false},
    {"TRUE True true", false, false, "0,4,constant.language.php;10,4,constant.language.php", false, false},
    {"If (", false, false, "0,2,entity.name.function.php", false, false},
    {"0x1F 0b1010 1.5e3", false, false,
     "0,4,constant.numeric.php;5,6,constant.numeric.php;12,5,constant.numeric.php", false, false},
    {"123abc", false, false, "0,3,constant.numeric.php", false, false},
    {"0xFFpx", false, false, "0,6,constant.numeric.php", false, false},
    {"1.", false, false, "0,2,constant.numeric.php", false, false},
    {"'a\\'b'", false, false, "0,6,string.quoted.single.php", false, false},
    {"`ls -l`", false, false, "0,7,string.interpolated.php", false, false},
    {"\"ab\\", false, false, "0,4,string.quoted.double.php", false, false},
    {"static function f()", false, false,
     "0,6,keyword.declaration.php;7,8,keyword.declaration.php;16,1,entity.name.function.php", false, false},
    {"a ? b : c / d", false, false, "", false, false},
    {"/* a", false, false, "0,4,comment.block.php", true, false},
    {"b */ c();", true, false, "0,4,comment.block.php;5,1,entity.name.function.php", false, false},
    {"{}", false, true, "0,1,punctuation.section.braces.php;1,1,punctuation.section.braces.php", false, true},
};

const TokenCase velinRows[] = {
    {"", true, false, "", true, false},
    {"fun main() {", false, false,
     "0,3,keyword.declaration.velin;4,4,entity.name.function.velin;11,1,punctuation.section.braces.velin", false,
     false},
    {"fun main", false, false, "0,3,keyword.declaration.velin;4,4,entity.name.function.velin", false, false},
    {"class Foo : Bar {", false, false,
     "0,5,keyword.declaration.velin;6,3,entity.name.type.velin;12,3,entity.name.type.velin;"
     "16,1,punctuation.section.braces.velin",
     false, false},
    {"import app.tools.Parser", false, false,
     "0,6,keyword.declaration.velin;7,3,support.namespace.velin;17,6,entity.name.type.velin", false, false},
    {"fun", false, false, "0,3,keyword.declaration.velin", false, false},
    {"foo", false, false, "", false, false},
    {"fun if", false, false, "0,3,keyword.declaration.velin;4,2,keyword.control.velin", false, false},
    {"fun Int", false, false, "0,3,keyword.declaration.velin;4,3,entity.name.function.velin", false, false},
    {"struct Int", false, false, "0,6,keyword.declaration.velin;7,3,entity.name.type.velin", false, false},
    {"val x: Int = 10L", false, false,
     "0,3,keyword.declaration.velin;7,3,storage.type.velin;13,3,constant.numeric.velin", false, false},
    {"255UB 3.5F 1e9L 2.0e-3D", false, false,
     "0,5,constant.numeric.velin;6,4,constant.numeric.velin;11,4,constant.numeric.velin;16,7,constant.numeric.velin",
     false, false},
    {"1U", false, false, "0,1,constant.numeric.velin;1,1,entity.name.type.velin", false, false},
    {"10f", false, false, "0,2,constant.numeric.velin", false, false},
    {"1..5", false, false, "0,1,constant.numeric.velin;3,1,constant.numeric.velin", false, false},
    {"1.", false, false, "0,1,constant.numeric.velin", false, false},
    {"0xFF", false, false, "0,1,constant.numeric.velin", false, false},
    {"MY_CONST String string", false, false, "0,8,entity.name.type.velin;9,6,storage.type.velin", false, false},
    {"this.base", false, false, "0,4,variable.language.velin;5,4,variable.language.velin", false, false},
    {"/* a", false, false, "0,4,comment.block.velin", true, false},
    {"b */ fun f", true, false, "0,4,comment.block.velin;5,3,keyword.declaration.velin;9,1,entity.name.function.velin",
     false, false},
    {"'ab\\", false, false, "0,4,string.quoted.single.velin", false, false},
    {"s = \"x\" // y", false, true, "4,3,string.quoted.double.velin;8,4,comment.line.double-slash.velin", false,
     true},
};

// The parameter carries both the row and a factory for its tokenizer, so the test bodies name no
// language.
class CFamilyTokens : public testing::TestWithParam<VxTest::TokenTableRow> {};

TEST_P(CFamilyTokens, Row) { VxTest::expectTokens(GetParam()); }

// The sink path (the editor's cache) gives a row the runs and end state of tokenizeLine.
TEST_P(CFamilyTokens, RowThroughASink) {
    const VxTest::TokenTableRow& row = GetParam();
    // Spells runs exactly as the tables do, in order of arrival, so one string comparison covers
    // count, order, position and scope. A null scope is written as a marker word and fails the
    // comparison instead of being dereferenced. Two runs come out as
    // 0,3,storage.type.c;4,4,entity.name.function.c.
    struct Collect final : RiDir::Syntax::RunSink {
        std::string text;
        void addRun(int32_t start, int32_t length, const Vx::Ref<Vx::Lang::String>& scope) override {
            if (!text.empty()) text += ';';
            text += std::to_string(start) + ',' + std::to_string(length) + ',' +
                    (scope ? scope->toStdString() : std::string("<null>"));
        }
    } collect;
    // The start state is built from the row's flags, so a row can begin inside a comment without a
    // line before it.
    auto state = RiDir::Syntax::TokenizerState::initial();
    state->inBlockComment = row.row.inBlock;
    state->inSecondBlock = row.row.inSecond;
    auto end = RiDir::Syntax::TokenizerState::initial();
    end->inBlockComment = !row.row.endBlock;
    end->inSecondBlock = !row.row.endSecond;
    // A row without text passes a null line, not an empty one. The C table has such a row, and it
    // expects no runs and both flags carried over.
    Vx::Ref<Vx::Lang::String> line = row.row.line ? Vx::Lang::String::fromUtf8(row.row.line) : nullptr;
    row.makeTokenizer()->tokenizeLineInto(line, state, collect, *end);
    EXPECT_EQ(collect.text, row.row.expectedRuns);
    EXPECT_EQ(end->inBlockComment, row.row.endBlock);
    EXPECT_EQ(end->inSecondBlock, row.row.endSecond);
    // The start state stays the caller's: it may be the end state kept for the line before, and
    // new flags written into it would change that record too.
    EXPECT_EQ(state->inBlockComment, row.row.inBlock) << "the given state was changed";
}

// Each instantiation turns one table into tests for one tokenizer: the template argument picks the
// class, the prefix begins the test names, and both TEST_P bodies run for each row. A prefix has
// to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(C, CFamilyTokens, testing::ValuesIn(VxTest::tokenTable<CTokenizer>("C", cRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Java, CFamilyTokens, testing::ValuesIn(VxTest::tokenTable<JavaTokenizer>("Java", javaRows)),
                         VxTest::tokenTableName);
// The prefix becomes part of an identifier, so it reads Csharp here; C# appears only in the random
// test's trace.
INSTANTIATE_TEST_SUITE_P(Csharp, CFamilyTokens,
                         testing::ValuesIn(VxTest::tokenTable<CsharpTokenizer>("Csharp", csharpRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Js, CFamilyTokens, testing::ValuesIn(VxTest::tokenTable<JsTokenizer>("Js", jsRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Php, CFamilyTokens, testing::ValuesIn(VxTest::tokenTable<PhpTokenizer>("Php", phpRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Velin, CFamilyTokens,
                         testing::ValuesIn(VxTest::tokenTable<VelinTokenizer>("Velin", velinRows)),
                         VxTest::tokenTableName);

TEST(CFamilyPredicates, TypedefNamesAndCharacterClasses) {
    // A typedef name needs at least one character before a lower-case _t that ends the word: my_t
    // has my, _t has nothing, foo_T fails on case and _t_ on its last character. The C table's row
    // my_t x_t _t follows from this, with runs for the first two words only.
    const struct {
        const char* word;
        bool typedefName;
    } words[] = {{"my_t", true}, {"x_t", true}, {"_t", false}, {"t", false}, {"foo_T", false}, {"_t_", false}};
    for (const auto& w : words)
        EXPECT_EQ(CTokenizer::looksLikeTypedef(Vx::Lang::String::fromUtf8(w.word)), w.typedefName) << w.word;
    // A null reference is answered with false, not dereferenced.
    EXPECT_FALSE(CTokenizer::looksLikeTypedef(Vx::Ref<Vx::Lang::String>()));

    // "$" is a word character in Java and JavaScript only; the at sign and non-ASCII in none.
    EXPECT_TRUE(JavaTokenizer::isIdentStart('$') && JsTokenizer::isIdentCont('$'));
    EXPECT_FALSE(CTokenizer::isIdentStart('$') || CsharpTokenizer::isIdentCont('$') ||
                 PhpTokenizer::isIdentStart('$') || VelinTokenizer::isIdentCont('$'));
    EXPECT_FALSE(CTokenizer::isIdentStart('@') || JavaTokenizer::isIdentCont(0xE9));
    // A digit may continue a name but not begin one, which lets a scanner tell x9, a name, from
    // 9x, which starts as a number.
    EXPECT_TRUE(CTokenizer::isIdentCont('7') && !CTokenizer::isIdentStart('7'));
    EXPECT_TRUE(PhpTokenizer::isHexDigit('f') && !CsharpTokenizer::isHexDigit('g'));
    // Case counts in the Velin table, where MY_CONST is a type name and foo gets no run.
    EXPECT_TRUE(VelinTokenizer::isUpper('Q') && !VelinTokenizer::isUpper('q'));
}

// Random lines, each tokenized from the state the line before ended in, keep every rule of the
// run check (inside the line, ascending, the language's own scopes, the given state untouched,
// the same result twice), and a start state with inSecondBlock set keeps it.
TEST(CFamilyTokenizers, RandomLinesKeepTheRunRules) {
    // One object serves all 3000 lines of its language, so anything it wrongly kept between calls
    // has a chance to show.
    const struct {
        const char* language;
        Vx::Ref<SyntaxTokenizer> tokenizer;
    } tokenizers[] = {{"C", Vx::make<CTokenizer>()},          {"Java", Vx::make<JavaTokenizer>()},
                      {"C#", Vx::make<CsharpTokenizer>()},    {"JavaScript", Vx::make<JsTokenizer>()},
                      {"PHP", Vx::make<PhpTokenizer>()},      {"Velin", Vx::make<VelinTokenizer>()}};
    for (const auto& [language, tokenizer] : tokenizers) {
        SCOPED_TRACE(language);
        // Runs are held to the language's own scopes, so a tokenizer that declares none would
        // leave nothing to compare with.
        ASSERT_GT(tokenizer->emittedScopes().getSize(), 0);
        // The fixed seed makes a failure repeatable, and seeding inside the loop starts each
        // language on the same random sequence. The standard fixes the engine's output but not the
        // distribution's mapping, so line lengths can differ between standard libraries.
        std::mt19937 random(20240611);
        // Both bounds are included, so the length 0 turns up as well as 120.
        std::uniform_int_distribution<int> length(0, 120);
        auto state = tokenizer->defaultState();
        // Set once, before the loop, and from then on carried only by the end states; if one line
        // lost the flag, the assertion after that very line would fail.
        state->inSecondBlock = true;
        for (int i = 0; i < 3000; i++) {
            const std::string line = VxTest::garbageLine(random, length(random));
            Vx::Ref<Vx::Lang::String> violation;
            // The result is kept for its end state, while a broken rule is reported through
            // violation, which otherwise stays null.
            const auto result = TokenRunCheck::check(*tokenizer, Vx::Lang::String::fromUtf8(line), state,
                                                     TokenRunCheck::Order::Ascending, violation);
            // ASSERT leaves the whole test, languages still to come included, before the chain
            // goes on from a bad result. The message shows the line that broke the rule.
            ASSERT_FALSE(violation) << violation->toStdString() << " in «" << line << "»";
            ASSERT_TRUE(result->endState->inSecondBlock);
            state = result->endState;
        }
    }
}

}  // namespace
