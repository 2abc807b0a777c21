// The line tokenizers of Pascal, assembler, CSS, REXX, XML, YAML and makefiles: one table of
// lines per language (start state in, runs and end state out), and the run invariants on
// random lines from random start states.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ide/syntax/AsmTokenizer.h"
#include "ide/syntax/CssTokenizer.h"
#include "ide/syntax/MakefileTokenizer.h"
#include "ide/syntax/PascalTokenizer.h"
#include "ide/syntax/RexxTokenizer.h"
#include "ide/syntax/TokenRunCheck.h"
#include "ide/syntax/XmlTokenizer.h"
#include "ide/syntax/YamlTokenizer.h"
#include "tests/ide/syntax/TokenTable.h"

using namespace RiDir::Syntax;
using VxTest::TokenCase;

namespace {

// Tests seven line tokenizers in two ways: tables that fix the exact runs, and random lines that
// are checked for structure only. A row gives the line, two start flags, the runs as
// start,length,scope joined by semicolons, and the two end flags. Rows reach a single
// parameterised test through tokenTable, while random lines go through expectWellFormed, which
// sets the flags, tokenizes and inspects the runs. Offsets count UTF-16 units: the emoji in the
// last Pascal row takes two, so the x after it starts at 2.
const TokenCase pascalRows[] = {
    {nullptr, false, true, "", false, true},
    {"", true, false, "", true, false},
    {"BEGIN", false, false, "0,5,keyword.control.pascal", false, false},
    {"Begin end", false, false, "0,5,keyword.control.pascal;6,3,keyword.control.pascal", false, false},
    {"NIL", false, false, "0,3,constant.language.pascal", false, false},
    {"Integer", false, false, "0,7,support.type.pascal", false, false},
    {"x := y div 2;", false, false, "7,3,keyword.operator.pascal;11,1,constant.numeric.pascal", false, false},
    {"WriteLn('Hi');", false, false, "0,7,entity.name.function.pascal;8,4,string.quoted.single.pascal", false, false},
    {"s := 'It''s';", false, false, "5,7,string.quoted.single.pascal", false, false},
    {"''", false, false, "0,2,string.quoted.single.pascal", false, false},
    {"'abc", false, false, "0,4,string.quoted.single.pascal", false, false},
    {"'a\\' b", false, false, "0,4,string.quoted.single.pascal", false, false},
    {"{$mode objfpc}", false, false, "0,14,keyword.control.directive.pascal", false, false},
    {"{ note }", false, false, "0,8,comment.block.pascal", false, false},
    {"{ a } b { c", false, false, "0,5,comment.block.pascal;8,3,comment.block.pascal", true, false},
    {"still } x", true, false, "0,7,comment.block.pascal", false, false},
    {"{$IFDEF X", false, false, "0,9,keyword.control.directive.pascal", true, false},
    {"$ENDIF", true, false, "0,6,comment.block.pascal", true, false},
    {"(* a *) b", false, false, "0,7,comment.block.pascal", false, false},
    {"(* a", false, false, "0,4,comment.block.pascal", false, true},
    {"(*)", false, false, "0,3,comment.block.pascal", false, true},
    {"x *) y(", false, true, "0,4,comment.block.pascal;5,1,entity.name.function.pascal", false, false},
    {"} no end", false, true, "0,8,comment.block.pascal", false, true},
    {"{ x *) }", false, false, "0,8,comment.block.pascal", false, false},
    {"// note", false, false, "0,7,comment.line.pascal", false, false},
    {"/", false, false, "", false, false},
    {"$FF #13", false, false, "0,3,constant.numeric.pascal;4,3,constant.numeric.pascal", false, false},
    {"#13#10", false, false, "0,3,constant.numeric.pascal;3,3,constant.numeric.pascal", false, false},
    {"$G", false, false, "", false, false},
    {"1..10", false, false, "0,1,constant.numeric.pascal;3,2,constant.numeric.pascal", false, false},
    {"3.14e-2 1E5", false, false, "0,7,constant.numeric.pascal;8,3,constant.numeric.pascal", false, false},
    {"1E", false, false, "0,1,constant.numeric.pascal", false, false},
    {"a(x) b\t(", false, false, "0,1,entity.name.function.pascal;5,1,entity.name.function.pascal", false, false},
    {"} )", false, false, "", false, false},
    {"\xF0\x9F\x98\x80x(", false, false, "2,1,entity.name.function.pascal", false, false},
};

// A leading word with a colon after it is a label, even across a space as in "start :"; without
// the colon it is a keyword, which is why SIZE changes scope between the two equ rows. A # starts
// a number when a form such as $FF, -1 or 0x1F follows. Before % or a quote it makes the rest of
// the line a comment, so "moveq #'a', d0" ends in a comment run of 8 units from 6. "0b12" splits
// into 0b1 and 2 because 2 is no binary digit. The second flag passes through unchanged.
const TokenCase asmRows[] = {
    {"loop:  move.l d0-d7/a0-a6,-(sp) ; save", false, false,
     "0,4,entity.name.function.asm;7,6,keyword.control.asm;14,2,support.type.asm;17,2,support.type.asm;"
     "20,2,support.type.asm;23,2,support.type.asm;28,2,support.type.asm;32,6,comment.line.asm",
     false, false},
    {"SIZE: equ 10", false, false, "0,4,entity.name.function.asm;6,3,keyword.control.asm;10,2,constant.numeric.asm",
     false, false},
    {"SIZE equ 10", false, false, "0,4,keyword.control.asm;9,2,constant.numeric.asm", false, false},
    {"MOV EAX, 1", false, false, "0,3,keyword.control.asm;4,3,support.type.asm;9,1,constant.numeric.asm", false, false},
    {"ldr x30, [xmm15, r8]", false, false,
     "0,3,keyword.control.asm;4,3,support.type.asm;10,5,support.type.asm;17,2,support.type.asm", false, false},
    {"start :", false, false, "0,5,entity.name.function.asm", false, false},
    {".text d0", false, false, "0,5,keyword.control.asm;6,2,support.type.asm", false, false},
    {".loop: rts", false, false, "0,5,entity.name.function.asm;7,3,keyword.control.asm", false, false},
    {"#$FF #-1 #+4 #0x1F", false, false,
     "0,4,constant.numeric.asm;5,3,constant.numeric.asm;9,3,constant.numeric.asm;13,5,constant.numeric.asm",
     false, false},
    {"#%1010", false, false, "0,6,comment.line.asm", false, false},
    {"moveq #'a', d0", false, false, "0,5,keyword.control.asm;6,8,comment.line.asm", false, false},
    {"# note", false, false, "0,6,comment.line.asm", false, false},
    {"nop #", false, false, "0,3,keyword.control.asm;4,1,comment.line.asm", false, false},
    {"$1F", false, false, "0,3,constant.numeric.asm", false, false},
    {"$x", false, false, "1,1,keyword.control.asm", false, false},
    {"0x1F 0b101 0FFh 12 0x", false, false,
     "0,4,constant.numeric.asm;5,5,constant.numeric.asm;11,4,constant.numeric.asm;16,2,constant.numeric.asm;"
     "19,2,constant.numeric.asm",
     false, false},
    {"0b12", false, false, "0,3,constant.numeric.asm;3,1,constant.numeric.asm", false, false},
    {"dc.b 'it\\'s'", false, false, "0,4,keyword.control.asm;5,7,string.quoted.single.asm", false, false},
    {"\"abc\\", false, false, "0,5,string.quoted.double.asm", false, false},
    {"@ arm // x", false, false, "0,10,comment.line.asm", false, false},
    {"bx lr // x", false, false, "0,2,keyword.control.asm;3,2,support.type.asm;6,4,comment.line.asm", false, false},
    {"/* a */ rts", false, false, "0,7,comment.block.asm;8,3,keyword.control.asm", false, false},
    {"/* open", false, false, "0,7,comment.block.asm", true, false},
    {"still */ nop", true, false, "0,8,comment.block.asm;9,3,keyword.control.asm", false, false},
    {"no close", true, false, "0,8,comment.block.asm", true, false},
    {"  \t ", false, false, "", false, false},
    {"nop", false, true, "0,3,keyword.control.asm", false, true},
};

// The count of hex digits after # picks the scope: 3, 4 or 6 give a number (#fff, #ffff, #1e1e1e),
// while the 5 in #12345 give a name. The scan knows no selector context. In "a:hover {" the a
// counts as a property name because a colon follows, and in url(img.png) the .png becomes a type
// run at 19,4. Before a brace, # gets no run of its own, so the interpolation's brace and variable
// are scoped separately. The last row shows an open comment covering its whole line and leaving
// both flags set.
const TokenCase cssRows[] = {
    {"color: #fff;", false, false, "0,5,support.type.property-name.css;7,4,constant.numeric.css", false, false},
    {"#1e1e1e #ffff", false, false, "0,7,constant.numeric.css;8,5,constant.numeric.css", false, false},
    {"#12345 #main #nav-bar", false, false,
     "0,6,entity.name.type.css;7,5,entity.name.type.css;13,8,entity.name.type.css", false, false},
    {"a #", false, false, "2,1,entity.name.type.css", false, false},
    {"#{$x}", false, false,
     "1,1,punctuation.section.braces.css;2,2,variable.other.scss;4,1,punctuation.section.braces.css", false, false},
    {"@media screen {", false, false, "0,6,keyword.control.at-rule.css;14,1,punctuation.section.braces.css", false,
     false},
    {"@", false, false, "0,1,keyword.control.at-rule.css", false, false},
    {"$gap: 10px;", false, false, "0,4,variable.other.scss;6,4,constant.numeric.css", false, false},
    {"margin: .5em 50% 1.25rem", false, false,
     "0,6,support.type.property-name.css;8,4,constant.numeric.css;13,3,constant.numeric.css;"
     "17,7,constant.numeric.css",
     false, false},
    {"-5px h1", false, false, "", false, false},
    {"a:hover {", false, false, "0,1,support.type.property-name.css;8,1,punctuation.section.braces.css", false, false},
    {"background: url(img.png)", false, false,
     "0,10,support.type.property-name.css;12,3,entity.name.function.css;19,4,entity.name.type.css", false, false},
    {"&:hover", false, false, "0,1,keyword.other.css", false, false},
    {"!important ! important", false, false, "0,10,keyword.other.css;11,1,keyword.other.css", false, false},
    {". x", false, false, "", false, false},
    {"/* a */ b: c;", false, false, "0,7,comment.block.css;8,1,support.type.property-name.css", false, false},
    {"/* open", false, false, "0,7,comment.block.css", true, false},
    {"more */ x: y", true, false, "0,7,comment.block.css;8,1,support.type.property-name.css", false, false},
    {"a { } // note", false, false,
     "2,1,punctuation.section.braces.css;4,1,punctuation.section.braces.css;6,7,comment.line.css", false, false},
    {"'it\\'s' \"x", false, false, "0,7,string.quoted.css;8,2,string.quoted.css", false, false},
    {"x", true, true, "0,1,comment.block.css", true, true},
};

// A doubled quote ends one string run and starts another, so 'it''s' gives 0,4 and 4,3, where the
// Pascal table expects a single run for the same form. A name before a parenthesis is a function
// even with a space between them. Numbers take a trailing dot (12. is 3 long) but an exponent only
// when digits follow, so 3e+ yields just the 3. The 1 in stem.1 gets no run because it belongs to
// the name. The second flag has no effect here and comes back as given.
const TokenCase rexxRows[] = {
    {"/* REXX */", false, false, "0,10,comment.block.rexx", false, false},
    {"/* start", false, false, "0,8,comment.block.rexx", true, false},
    {"end */ say 'x'", true, false, "0,6,comment.block.rexx;7,3,keyword.control.rexx;11,3,string.quoted.single.rexx",
     false, false},
    {"SAY 'Hello' || name", false, false, "0,3,keyword.control.rexx;4,7,string.quoted.single.rexx", false, false},
    {"signal on error", false, false,
     "0,6,keyword.control.rexx;7,2,constant.language.rexx;10,5,constant.language.rexx", false, false},
    {"numeric digits 20", false, false,
     "0,7,keyword.control.rexx;8,6,constant.language.rexx;15,2,constant.numeric.rexx", false, false},
    {"main: procedure", false, false, "0,4,entity.name.function.rexx;6,9,keyword.control.rexx", false, false},
    {"x = max(a, b)", false, false, "4,3,entity.name.function.rexx", false, false},
    {"x = max (a, b)", false, false, "4,3,entity.name.function.rexx", false, false},
    {"'it''s'", false, false, "0,4,string.quoted.single.rexx;4,3,string.quoted.single.rexx", false, false},
    {"\"abc", false, false, "0,4,string.quoted.double.rexx", false, false},
    {"1.5e3 12. 3e+ 7E-2", false, false,
     "0,5,constant.numeric.rexx;6,3,constant.numeric.rexx;10,1,constant.numeric.rexx;14,4,constant.numeric.rexx",
     false, false},
    {"stem.1 = 5", false, false, "9,1,constant.numeric.rexx", false, false},
    {".5", false, false, "1,1,constant.numeric.rexx", false, false},
    {"/* a /* b */ c */", false, false, "0,12,comment.block.rexx", false, false},
    {"say x", false, true, "0,3,keyword.control.rexx", false, true},
};

// The first flag means an open comment, the second an open CDATA section. With both set, the
// comment closes first: in the row that starts with both, 0,3 is the comment's end and 3,4 the
// CDATA rest, including the space before its terminator, after which normal scanning finds z at 9.
// Tags are not part of the state, so a line beginning with an attribute from an earlier line
// yields no runs. An ampersand is scoped with or without a closing semicolon, even alone.
const TokenCase xmlRows[] = {
    {"<a href=\"x\" id='y'>text</a>", false, false,
     "1,1,entity.name.type.xml;3,4,entity.name.function.xml;8,3,string.quoted.double.xml;"
     "12,2,entity.name.function.xml;15,3,string.quoted.single.xml;25,1,entity.name.type.xml",
     false, false},
    {"<br/>x=\"y\"", false, false, "1,2,entity.name.type.xml", false, false},
    {"<br />", false, false, "1,2,entity.name.type.xml", false, false},
    {"<a / b>", false, false, "1,1,entity.name.type.xml;5,1,entity.name.function.xml", false, false},
    {"<?xml version=\"1.0\"?>", false, false, "0,21,keyword.other.xml", false, false},
    {"<!DOCTYPE html>", false, false, "0,15,keyword.other.xml", false, false},
    {"<!DOCTYPE html", false, false, "0,14,keyword.other.xml", false, false},
    {"<!-- a -->b", false, false, "0,10,comment.block.xml", false, false},
    {"<!-- open", false, false, "0,9,comment.block.xml", true, false},
    {"still --> <x>", true, false, "0,9,comment.block.xml;11,1,entity.name.type.xml", false, false},
    {"no close", true, false, "0,8,comment.block.xml", true, false},
    {"<![CDATA[ a < b ]]>", false, false, "0,19,string.unquoted.cdata.xml", false, false},
    {"<![CDATA[ open", false, false, "0,14,string.unquoted.cdata.xml", false, true},
    {"x ]]> <y/>", false, true, "0,5,string.unquoted.cdata.xml;7,1,entity.name.type.xml", false, false},
    {"--> ]]> <z>", true, true, "0,3,comment.block.xml;3,4,string.unquoted.cdata.xml;9,1,entity.name.type.xml",
     false, false},
    {"&amp; &#x20; & x &lt;b&gt;", false, false,
     "0,5,constant.character.escape.xml;6,6,constant.character.escape.xml;13,1,constant.character.escape.xml;"
     "17,4,constant.character.escape.xml;22,4,constant.character.escape.xml",
     false, false},
    {"a&b<c", false, false, "1,2,constant.character.escape.xml;4,1,entity.name.type.xml", false, false},
    {"<a", false, false, "1,1,entity.name.type.xml", false, false},
    {"href=\"x\">", false, false, "", false, false},
    {"1 < 2 <", false, false, "", false, false},
    {"</>", false, false, "", false, false},
    {"</ a>", false, false, "3,1,entity.name.function.xml", false, false},
};

// A colon makes a key only when a space or the line's end follows, so "key:value" gives no runs
// while "key:" does. Spaces before the colon stay out of the key run: port is 2,4. A colon inside
// a quoted key does not end it, so 'a: b' is one key of 6 units. A # needs whitespace before it to
// start a comment, hence a#b is a key but "a #b: c" turns into a comment at 2. A dash followed by
// a space is a list marker, while -1 is a number. Both flags are returned untouched.
const TokenCase yamlRows[] = {
    {"name: demo  # app", false, false, "0,4,support.type.property-name;12,5,comment", false, false},
    {"  port : 8080", false, false, "2,4,support.type.property-name;9,4,constant.numeric", false, false},
    {"enabled: Yes", false, false, "0,7,support.type.property-name;9,3,constant.language", false, false},
    {"x: ~", false, false, "0,1,support.type.property-name;3,1,constant.language", false, false},
    {"y: NULL", false, false, "0,1,support.type.property-name;3,4,constant.language", false, false},
    {"z: yess", false, false, "0,1,support.type.property-name", false, false},
    {"- item", false, false, "0,1,keyword", false, false},
    {"- - 1", false, false, "0,1,keyword;2,1,keyword;4,1,constant.numeric", false, false},
    {"-  key: 'v'", false, false, "0,1,keyword;3,3,support.type.property-name;8,3,string", false, false},
    {"-1", false, false, "0,2,constant.numeric", false, false},
    {"---", false, false, "0,3,keyword", false, false},
    {"... ", false, false, "0,3,keyword", false, false},
    {"--- x", false, false, "0,3,keyword", false, false},
    {"----", false, false, "", false, false},
    {"---x", false, false, "", false, false},
    {"--- # top", false, false, "0,3,keyword", false, false},
    {"time: 12:30", false, false, "0,4,support.type.property-name", false, false},
    {"'a: b': 1", false, false, "0,6,support.type.property-name;8,1,constant.numeric", false, false},
    {"\"a\\\": b\": 1", false, false, "0,8,support.type.property-name;10,1,constant.numeric", false, false},
    {"note: 'a # b' # c", false, false, "0,4,support.type.property-name;6,7,string;14,3,comment", false, false},
    {"note: 'x' y", false, false, "0,4,support.type.property-name;6,5,string", false, false},
    {"key: # note", false, false, "0,3,support.type.property-name", false, false},
    {"- # note", false, false, "0,1,keyword", false, false},
    {"   #comment", false, false, "3,8,comment", false, false},
    {"a#b: c", false, false, "0,3,support.type.property-name", false, false},
    {"a #b: c", false, false, "2,5,comment", false, false},
    {"key:value", false, false, "", false, false},
    {"key:", false, false, "0,3,support.type.property-name", false, false},
    {"v: 1.2.3", false, false, "0,1,support.type.property-name;3,5,constant.numeric", false, false},
    {"v: .5e+1", false, false, "0,1,support.type.property-name;3,5,constant.numeric", false, false},
    {"v: 0x1F", false, false, "0,1,support.type.property-name", false, false},
    {"v: -", false, false, "0,1,support.type.property-name", false, false},
    {"\xF0\x9F\x98\x80: 1", false, false, "0,2,support.type.property-name;4,1,constant.numeric", false, false},
    {" \t ", false, false, "", false, false},
    {"a: b", true, true, "0,1,support.type.property-name", true, true},
};

// A leading tab makes the whole line one raw run, with no variables picked out; the same text
// after two spaces has its variables scoped. Colons inside a variable's parentheses do not end a
// target, so the target in "$(a:b)c: d" is 7 units long. Nested parentheses are balanced, giving
// the call row one run of 14. Directives match by case and as whole words: IFEQ and -includes get
// nothing. The vpath row is the one case of two runs sharing a start, directive 0,5 and then
// target 0,13, and expectWellFormed makes room for exactly that.
const TokenCase makefileRows[] = {
    {"all: main.o util.o", false, false, "0,3,entity.name.function.makefile;3,1,punctuation.separator.makefile", false,
     false},
    {"%.o: %.c", false, false, "0,3,entity.name.function.makefile;3,1,punctuation.separator.makefile", false, false},
    {".PHONY: all", false, false, "0,6,entity.name.function.makefile;6,1,punctuation.separator.makefile", false,
     false},
    {"\t$(CC) -o $@ $^", false, false, "0,15,markup.raw.makefile", false, false},
    {"  $(CC) -o $@ $^", false, false,
     "2,5,variable.other.makefile;11,2,variable.other.makefile;14,2,variable.other.makefile", false, false},
    {"CFLAGS := -O2 $(EXTRA)", false, false, "7,2,keyword.operator.makefile;14,8,variable.other.makefile", false,
     false},
    {"CC ?= gcc", false, false, "3,2,keyword.operator.makefile", false, false},
    {"LIBS += -lm", false, false, "5,2,keyword.operator.makefile", false, false},
    {"X = 1 ? +", false, false, "2,1,keyword.operator.makefile", false, false},
    {"$(OBJ): $(SRC) # build", false, false,
     "0,6,entity.name.function.makefile;6,1,punctuation.separator.makefile;8,6,variable.other.makefile;"
     "15,7,comment.line.number-sign.makefile",
     false, false},
    {"X = a:b", false, false, "0,5,entity.name.function.makefile;5,1,punctuation.separator.makefile", false, false},
    {"ifeq ($(OS),x)", false, false, "0,4,keyword.control.makefile;6,5,variable.other.makefile", false, false},
    {"IFEQ ($(OS),x)", false, false, "6,5,variable.other.makefile", false, false},
    {"vpath %.c src:inc", false, false,
     "0,5,keyword.control.makefile;0,13,entity.name.function.makefile;13,1,punctuation.separator.makefile", false,
     false},
    {"-include config.mk", false, false, "0,8,keyword.control.makefile", false, false},
    {"-includes x", false, false, "", false, false},
    {"$(call f,$(x))", false, false, "0,14,variable.other.makefile", false, false},
    {"$(CC", false, false, "0,4,variable.other.makefile", false, false},
    {"$ ", false, false, "0,2,variable.other.makefile", false, false},
    {"a $", false, false, "", false, false},
    {"$(a:b)c: d", false, false, "0,7,entity.name.function.makefile;7,1,punctuation.separator.makefile", false, false},
    {"  # note", false, false, "2,6,comment.line.number-sign.makefile", false, false},
    {"a: b # c:d", false, false,
     "0,1,entity.name.function.makefile;1,1,punctuation.separator.makefile;5,5,comment.line.number-sign.makefile",
     false, false},
    {"x: ${y}", false, false,
     "0,1,entity.name.function.makefile;1,1,punctuation.separator.makefile;3,4,variable.other.makefile", false, false},
    {"{", false, false, "0,1,punctuation.section.braces.makefile", false, false},
    {": x", false, false, "0,1,punctuation.separator.makefile", false, false},
    {"  ", true, true, "", true, true},
};

class OtherTokens : public testing::TestWithParam<VxTest::TokenTableRow> {};

// One body serves all seven tables, because the parameter itself carries what is needed to run the
// right tokenizer; tokenTable receives the tokenizer type for that purpose.
TEST_P(OtherTokens, Row) { VxTest::expectTokens(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Pascal, OtherTokens, testing::ValuesIn(VxTest::tokenTable<PascalTokenizer>("Pascal", pascalRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Asm, OtherTokens, testing::ValuesIn(VxTest::tokenTable<AsmTokenizer>("Asm", asmRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Css, OtherTokens, testing::ValuesIn(VxTest::tokenTable<CssTokenizer>("Css", cssRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Rexx, OtherTokens, testing::ValuesIn(VxTest::tokenTable<RexxTokenizer>("Rexx", rexxRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Xml, OtherTokens, testing::ValuesIn(VxTest::tokenTable<XmlTokenizer>("Xml", xmlRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Yaml, OtherTokens, testing::ValuesIn(VxTest::tokenTable<YamlTokenizer>("Yaml", yamlRows)),
                         VxTest::tokenTableName);
INSTANTIATE_TEST_SUITE_P(Makefile, OtherTokens,
                         testing::ValuesIn(VxTest::tokenTable<MakefileTokenizer>("Makefile", makefileRows)),
                         VxTest::tokenTableName);

// The shared run checks (inside the line, at least one unit, left to right, listed scopes, the
// given state untouched, the same result twice). The makefile may start a run where the one
// before starts, and only as a directive followed by the target run that reaches at least as far.
void expectWellFormed(const SyntaxTokenizer& tokenizer, const std::string& line, bool inBlock, bool inSecond,
                      bool makefile) {
    // The flags are written into the object that initial() returns, so this depends on each call
    // getting a state of its own.
    auto state = TokenizerState::initial();
    state->inBlockComment = inBlock;
    state->inSecondBlock = inSecond;
    Vx::Ref<Vx::Lang::String> violation;
    // Only the makefile tokenizer gets the looser order. The loop further down still runs for the
    // others, where a shared start would fail on the makefile scope names anyway.
    auto result = TokenRunCheck::check(tokenizer, Vx::Lang::String::fromUtf8(line), state,
                                       makefile ? TokenRunCheck::Order::SharedStartAllowed
                                                : TokenRunCheck::Order::Ascending,
                                       violation);
    // A fatal failure returns from this function only, not from the calling test, so the callers'
    // loops ask HasFailure to stop. Returning here also keeps the code below from reading runs
    // already known to be bad.
    ASSERT_FALSE(violation) << violation->toStdString() << " in «" << line << "» from (" << inBlock << ", "
                            << inSecond << ")";
    const auto& runs = result->runs;
    // Starts at 1 to compare each run with the one before it; a line with no runs or one run skips
    // the loop.
    for (int32_t i = 1; i < runs->getSize(); i++) {
        if (runs->get(i)->start != runs->get(i - 1)->start) continue;
        // Only the first two runs may share a start. A third run at the same place would be caught
        // here with i equal to 2.
        ASSERT_EQ(i, 1) << "«" << line << "»";
        EXPECT_TRUE(runs->get(0)->scopeName->equals(VX_STR("keyword.control.makefile").get())) << line;
        EXPECT_TRUE(runs->get(1)->scopeName->equals(VX_STR("entity.name.function.makefile").get())) << line;
        // For "vpath %.c src:inc" this compares 5 with 13. A target shorter than its directive
        // would break the rule that the second run reaches at least as far.
        EXPECT_LE(runs->get(0)->length, runs->get(1)->length) << line;
    }
}

template <class Tokenizer>
void checkRandomLines(unsigned seed, bool makefile) {
    // One tokenizer serves every line, so anything it wrongly kept from an earlier line would have
    // a chance to disturb a later one.
    Tokenizer tokenizer;
    // The fixed seed repeats the same lines on each run with a given standard library. The
    // distributions' algorithms are left to the implementation, so another library may produce
    // different lines from the same seed.
    std::mt19937 random(seed);
    // Both bounds are inclusive, so empty lines are among those requested.
    std::uniform_int_distribution<int> length(0, 60);
    // Each flag is set about three times in ten and drawn separately, so roughly half the lines
    // (0.7 * 0.7 = 0.49) start with both clear and about 9 in 100 with both set.
    std::bernoulli_distribution flag(0.3);
    // HasFailure looks at the whole running test, not at this call. Once one tokenizer fails, the
    // loops for those after it in the same test do not run at all.
    for (int k = 0; k < 3000 && !testing::Test::HasFailure(); k++) {
        std::string line = VxTest::garbageLine(random, length(random));
        // Drawn in its own statement because C++ leaves the evaluation order of function arguments
        // open. With both draws inside the call, the flags could swap between compilers.
        bool inBlock = flag(random);
        expectWellFormed(tokenizer, line, inBlock, flag(random), makefile);
    }
}

TEST(OtherTokenizersOnGarbage, RunsStayInsideTheLineInOrder) {
    // Each tokenizer has its own seed and therefore its own sequence of lines; changing a seed
    // changes what that tokenizer is tested on.
    checkRandomLines<PascalTokenizer>(11, false);
    checkRandomLines<AsmTokenizer>(12, false);
    checkRandomLines<CssTokenizer>(13, false);
    checkRandomLines<RexxTokenizer>(14, false);
    checkRandomLines<XmlTokenizer>(15, false);
    checkRandomLines<YamlTokenizer>(16, false);
    // True only here, since a makefile directive and the target run over it may begin at the same
    // unit.
    checkRandomLines<MakefileTokenizer>(17, true);
}

// Lines made of the languages' own delimiters, where the scanners' look-aheads meet the line's end.
TEST(OtherTokenizersOnGarbage, DelimiterSoupKeepsTheInvariants) {
    // Whole delimiters are mixed with single characters so that joins form new ones: "$" then "{"
    // reads like "${", and "/" forms never stand far from "*" forms. Pieces such as "0x", "e" and
    // "." can leave a number unfinished at the end of the line.
    const char* const fragments[] = {"{", "}", "(*", "*)", "/*", "*/", "//", "'", "\"", "\\", "$", "#", "<!--",
                                  "-->", "<![CDATA[", "]]>", "<", "</", "/>", ">", "&", ";", ":", ":=", "=",
                                  "$(", "${", ")", "-", "---", "...", " ", "\t", "a", "1", ".", "e", "0x", "@", "!"};
    std::mt19937 random(99);
    // The upper bound is inclusive, hence the minus one: 40 fragments give indexes 0 to 39.
    // Deriving it from the array keeps it right when fragments are added.
    std::uniform_int_distribution<size_t> pick(0, sizeof fragments / sizeof fragments[0] - 1);
    // At least one fragment means the line is not empty here; the random lengths in
    // checkRandomLines cover that case. The longest possible line is 12 times the 9 characters of
    // the CDATA opener, 108 in all.
    std::uniform_int_distribution<int> count(1, 12);
    PascalTokenizer pascal;
    AsmTokenizer assembler;
    CssTokenizer css;
    RexxTokenizer rexx;
    XmlTokenizer xml;
    YamlTokenizer yaml;
    MakefileTokenizer makefile;
    // Holds pointers to the locals above, which also lets the loop below recognise the makefile
    // tokenizer by its address.
    const SyntaxTokenizer* tokenizers[] = {&pascal, &assembler, &css, &rexx, &xml, &yaml, &makefile};
    // Up to 4000 lines, each checked by 7 tokenizers from 4 states, make 112,000 checks. Failure
    // is tested only between lines, so a bad line still goes through all 28 combinations and shows
    // which of them break.
    for (int k = 0; k < 4000 && !testing::Test::HasFailure(); k++) {
        std::string line;
        // The count is drawn once, in the loop's initialiser, and then counts down; drawing it in
        // the condition would change the length while the line is being built.
        for (int c = count(random); c > 0; c--) line += fragments[pick(random)];
        // The inner counter is read as two bits: 0 sets no flag, 1 the block flag, 2 the second
        // flag and 3 both. Each tokenizer thus meets every start state on each line, including
        // flags that its language has no use for.
        for (const SyntaxTokenizer* tokenizer : tokenizers)
            for (int state = 0; state < 4; state++)
                expectWellFormed(*tokenizer, line, state & 1, state & 2, tokenizer == &makefile);
    }
}

}  // namespace
