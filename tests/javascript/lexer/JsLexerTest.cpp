// The lexer's rules as tables: source in, the tokens out in a compact text.
//
// Each token prints as its kind and text ("id:a", "op:/", "str:a\nb", "re:b/g" with the flags
// after the slash), punctuation as itself, and tokens are joined by spaces; the EOF token is
// left out of the compact text and checked on its own where it matters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/lexer/JsTokenPrinter.h"

using Vx::Ref;
using Vx::Lang::String;
using Vx::Js::JsLexer;
using Vx::Js::JsToken;
using Vx::Js::JsTokenKind;

namespace {

// Takes its length from the view, so a source handed over as a plain C string ends at its first
// NUL.
Ref<String> text(std::string_view source) { return String::fromUtf8(source); }

// The texts go in raw, without quotes or escapes, so a space or line break inside a literal shows
// up in the expected string as itself.
std::string compact(const JsLexer::TokenList& tokens) {
    std::string out;
    for (const auto& token : tokens) {
        if (token->kind == JsTokenKind::EOF_) continue;
        // The separator goes before a token, and only once something is written, so neither the
        // first token nor the skipped EOF leaves a stray space.
        if (!out.empty()) out += ' ';
        std::string t = token->text->toStdString();
        switch (token->kind) {
            case JsTokenKind::NUMBER: out += "num:" + t; break;
            case JsTokenKind::STRING: out += "str:" + t; break;
            case JsTokenKind::IDENTIFIER: out += "id:" + t; break;
            case JsTokenKind::KEYWORD: out += "kw:" + t; break;
            case JsTokenKind::OPERATOR: out += "op:" + t; break;
            // Template delimiters print a fixed word instead of their text, while an empty piece
            // between them still shows as "tstr:".
            case JsTokenKind::TEMPLATE_START: out += "tstart"; break;
            case JsTokenKind::TEMPLATE_STRING: out += "tstr:" + t; break;
            case JsTokenKind::TEMPLATE_EXPR_START: out += "texpr"; break;
            case JsTokenKind::TEMPLATE_EXPR_END: out += "tclose"; break;
            case JsTokenKind::TEMPLATE_END: out += "tend"; break;
            // Flags are read for regex tokens only: other kinds may carry a null there, as the
            // identifier in LinesColumnsAndTheEndToken does.
            case JsTokenKind::REGEX: out += "re:" + t + "/" + token->regexFlags->toStdString(); break;
            default: out += t; break;
        }
    }
    return out;
}

// A new lexer for every source, so a template left open by one table row cannot affect the next.
// Reuse of one lexer has a test of its own.
std::string lex(std::string_view source) {
    auto lexer = Vx::make<JsLexer>();
    return compact(*lexer->tokenize(text(source)));
}

// The message of the syntax error that lexing raises, or "" when it raises none.
std::string lexError(std::string_view source) {
    // Only RaisedBase is turned into text; an exception of another type passes through and fails
    // the test. A row that expects "" therefore asserts that the source lexes without an error.
    try {
        Vx::make<JsLexer>()->tokenize(text(source));
    } catch (Vx::RaisedBase& raised) {
        return raised.message()->toStdString();
    }
    return "";
}

struct Case {
    const char* source;
    const char* tokens;
};

// EXPECT rather than ASSERT keeps the later rows running after a mismatch, and the trace names the
// source that failed. lex returns a std::string, so the comparison is by content and not by
// pointer.
void expectTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(lex(c.source), c.tokens);
    }
}

}  // namespace

TEST(JsLexer, EmptyAndNullSourcesGiveOneEndToken) {
    auto lexer = Vx::make<JsLexer>();
    // A null reference must behave like an empty string. Both go through the same lexer, so the
    // second pass also shows that the position starts again at 1:1.
    for (const Ref<String>& source : {Ref<String>(), String::empty()}) {
        auto tokens = lexer->tokenize(source);
        ASSERT_EQ(tokens->getSize(), 1);
        EXPECT_EQ(tokens->get(0)->kind, JsTokenKind::EOF_);
        EXPECT_EQ(tokens->get(0)->text->toStdString(), "");
        EXPECT_EQ(tokens->get(0)->line, 1);
        EXPECT_EQ(tokens->get(0)->column, 1);
    }
}

// A slash divides after something that can end a value: an identifier, number, string, ")", "]", a
// template's end, or this, super, true, null and undefined. Elsewhere in these rows it opens a
// regex: at the start, after operators, "(", ",", return and typeof, and also after "}" or another
// regex. So in "a/b/g" both slashes follow identifiers and give two divisions, while in "x = /b/g"
// the slash follows "=" and g becomes a flag.
TEST(JsLexer, SlashIsRegexOrDivisionByTheLastToken) {
    expectTable({
        {"a/b/g", "id:a op:/ id:b op:/ id:g"},
        {"x = /b/g", "id:x op:= re:b/g"},
        {"/b/", "re:b/"},
        {"return /x/", "kw:return re:x/"},
        {"typeof /x/", "kw:typeof re:x/"},
        {"(/x/)", "( re:x/ )"},
        {"} /x/", "} re:x/"},
        {"f() / 2", "id:f ( ) op:/ num:2"},
        {"a[0] / 2", "id:a [ num:0 ] op:/ num:2"},
        {"1 / 2", "num:1 op:/ num:2"},
        {"'s' / 2", "str:s op:/ num:2"},
        {"this / 2", "kw:this op:/ num:2"},
        {"super / 2", "kw:super op:/ num:2"},
        {"true / 2", "kw:true op:/ num:2"},
        {"null / undefined / 2", "kw:null op:/ kw:undefined op:/ num:2"},
        {"`t` / 2", "tstart tstr:t tend op:/ num:2"},
        {"/a/ /b/", "re:a/ re:b/"},
        {"a /= 2", "id:a op:/= num:2"},
        {", /x/", ", re:x/"},
        {"`${/x/}`", "tstart tstr: texpr re:x/ tclose tstr: tend"},
    });
}

// A slash inside a character class does not end the literal, and an escaped "]" does not end the
// class, so "[\]/]" is one body. Backslashes stay in the text. Flags are the letters directly
// after the closing slash: "xyzQ9" gives the flags xyzQ and a number 9, and a space before g makes
// it an identifier.
TEST(JsLexer, RegexLiteralBody) {
    expectTable({
        {"x = /[/]/", "id:x op:= re:[/]/"},
        {"x = /a\\/b/", "id:x op:= re:a\\/b/"},
        {"x = /[\\]/]/", "id:x op:= re:[\\]/]/"},
        {"x = /a/xyzQ9", "id:x op:= re:a/xyzQ num:9"},
        {"x = /a/ g", "id:x op:= re:a/ id:g"},
    });
}

// A regex must close on its own line: a line break ends it with an error even behind a backslash
// or inside a class. "i++ /2" fails because a slash after the operator ++ opens a regex. The last
// row is the control that raises nothing.
TEST(JsLexer, UnterminatedRegexIsTheOneError) {
    struct ErrorCase {
        const char* source;
        const char* message;
    };
    for (const ErrorCase& c : std::vector<ErrorCase>{
             {"/abc\nx", "SyntaxError: unterminated regex literal at line 1"},
             {"i++ /2", "SyntaxError: unterminated regex literal at line 1"},
             {"\n\nx = /abc", "SyntaxError: unterminated regex literal at line 3"},
             {"x = /[/", "SyntaxError: unterminated regex literal at line 1"},
             {"x = /a\\", "SyntaxError: unterminated regex literal at line 1"},
             {"x = /a\\\n/", "SyntaxError: unterminated regex literal at line 1"},
             {"x = /", "SyntaxError: unterminated regex literal at line 1"},
             {"a / b", ""},
         }) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(lexError(c.source), c.message);
    }
}

TEST(JsLexer, StringLiterals) {
    expectTable({
        {"'a''b'", "str:a str:b"},
        {"\"it's\" 'say \"hi\"'", "str:it's str:say \"hi\""},
        {"'a\\nb\\tc\\rd\\be\\ff'", "str:a\nb\tc\rd\be\ff"},
        {"'\\\\ \\' \\\" \\/'", "str:\\ ' \" /"},
        {"'\\u0041\\x41\\q'", "str:u0041x41q"},
        {"'open", "str:open"},
        {"'end\\", "str:end"},
        {"'h\xC3\xA9llo \xF0\x9F\x98\x80'", "str:h\xC3\xA9llo \xF0\x9F\x98\x80"},
        {"'\\\xF0\x9F\x98\x80'", "str:\xF0\x9F\x98\x80"},
    });
    // "\0" is the character 0.
    auto tokens = Vx::make<JsLexer>()->tokenize(text("'a\\0'"));
    // Checked by length and unit because a table row cannot show it: the expected C string would
    // end at the NUL.
    ASSERT_EQ(tokens->get(0)->text->length(), 2);
    EXPECT_EQ(tokens->get(0)->text->characterAt(1), 0);
}

TEST(JsLexer, LineBreaksInsideStringsAndTheLinesAfterThem) {
    auto tokens = Vx::make<JsLexer>()->tokenize(text("'a\nb' c\n'x\\\ny' d"));
    ASSERT_EQ(tokens->getSize(), 5);
    EXPECT_EQ(tokens->get(0)->text->toStdString(), "a\nb");
    EXPECT_EQ(tokens->get(1)->line, 2);
    // An escaped line break is content and starts no line.
    EXPECT_EQ(tokens->get(2)->text->toStdString(), "x\ny");
    EXPECT_EQ(tokens->get(2)->line, 3);
    EXPECT_EQ(tokens->get(3)->line, 3);
}

// Hex literals are rewritten as decimal in a signed 64-bit value that wraps: sixteen F digits give
// -1, and 2^64 gives 0. Decimal literals keep their spelling, such as 007. A dot joins a number
// only when a digit stands on both sides, so "1.5.2" splits after 1.5, and there are no exponents:
// "1e5" is 1 and then e5.
TEST(JsLexer, Numbers) {
    expectTable({
        {"0x1F 0XfF", "num:31 num:255"},
        {"0xg", "num:0 id:g"},
        {"0x", "num:0"},
        {"0xFFFFFFFFFFFFFFFF", "num:-1"},
        {"0x10000000000000000", "num:0"},
        {"1.5.2", "num:1.5 . num:2"},
        {"5..", "num:5 . ."},
        {"5...x", "num:5 op:... id:x"},
        {".5", ". num:5"},
        {"1e5", "num:1 id:e5"},
        {"007 00.50", "num:007 num:00.50"},
        {"1.", "num:1 ."},
        {"12abc", "num:12 id:abc"},
    });
}

// Keywords match by exact case and whole word, so Let and lets are identifiers. A non-ASCII letter
// ends a word and yields no token, which splits the third word of its row into caf and x.
TEST(JsLexer, WordsAndKeywords) {
    expectTable({
        {"of static undefined in typeof super extends", "kw:of kw:static kw:undefined kw:in kw:typeof kw:super kw:extends"},
        {"instanceof delete void async await yield get set import export",
         "id:instanceof id:delete id:void id:async id:await id:yield id:get id:set id:import id:export"},
        {"_a $b c1 Let", "id:_a id:$b id:c1 id:Let"},
        {"caf\xC3\xA9x", "id:caf id:x"},
        {"a\xC3\xA9", "id:a"},
        {"lets", "id:lets"},
    });
    auto lexer = Vx::make<JsLexer>();
    // Pins the size of the list and both of its ends, so adding a keyword or changing the first or
    // last one must be matched here.
    ASSERT_EQ(lexer->keywords->getSize(), 32);
    EXPECT_EQ(lexer->keywords->get(0)->toStdString(), "var");
    EXPECT_EQ(lexer->keywords->get(31)->toStdString(), "static");
    EXPECT_TRUE(lexer->isKeyword(text("finally")));
    EXPECT_FALSE(lexer->isKeyword(text("Finally")));
    EXPECT_FALSE(lexer->isKeyword(Ref<String>()));
}

// "?." is one operator unless a digit follows, which keeps "a?.5:1" a conditional. Compound forms
// the lexer does not know split into the longest ones it does: "**=" gives * and *=, "%=" gives %
// and =. Characters with no meaning, such as # and @, vanish without a token. The "?" "?=" in one
// source is two adjacent literals because, written together, the three characters are a C++
// trigraph.
TEST(JsLexer, PunctuatorsAndOperators) {
    expectTable({
        {"a?.b", "id:a op:?. id:b"},
        {"a?.5:1", "id:a ? . num:5 : num:1"},
        {"a?.[0] a?.(x)", "id:a op:?. [ num:0 ] id:a op:?. ( id:x )"},
        {"a ?? b", "id:a op:?? id:b"},
        {"a?", "id:a ?"},
        {"x => y", "id:x op:=> id:y"},
        {"a === b !== c >>> d", "id:a op:=== id:b op:!== id:c op:>>> id:d"},
        {"a **= b", "id:a op:* op:*= id:b"},
        {"2 ** 3", "num:2 op:* op:* num:3"},
        {"a %= b &= c |= d ^= e <<= f >>= g ?" "?= h",
         "id:a op:% op:= id:b op:& op:= id:c op:| op:= id:d op:^ op:= id:e op:<< op:= id:f op:>> op:= id:g op:?? op:= id:h"},
        {"a += b -= c *= d", "id:a op:+= id:b op:-= id:c op:*= id:d"},
        {"!a ~b ++c --d a&&b a||b", "op:! id:a op:~ id:b op:++ id:c op:-- id:d id:a op:&& id:b id:a op:|| id:b"},
        {"<= >= << >> == !=", "op:<= op:>= op:<< op:>> op:== op:!="},
        {"({[,;:.]})", "( { [ , ; : . ] } )"},
        {"a # @ \\ \x7F b", "id:a id:b"},
        {"==", "op:=="},
        {"===", "op:==="},
        {"=", "op:="},
        {"a\tb\rc", "id:a id:b id:c"},
    });
}

TEST(JsLexer, Comments) {
    expectTable({
        {"a // b c\nd", "id:a id:d"},
        {"a /* b */ c", "id:a id:c"},
        {"a /* b\n\n */ c", "id:a id:c"},
        {"a /*/ b */ c", "id:a id:c"},
        {"/* open\n x", ""},
        {"// only", ""},
        {"/* /* */ x", "id:x"},
    });
    auto tokens = Vx::make<JsLexer>()->tokenize(text("/* a\nb */ x /* c\n"));
    ASSERT_EQ(tokens->getSize(), 2);
    EXPECT_EQ(tokens->get(0)->line, 2);
    EXPECT_EQ(tokens->get(1)->line, 3);
}

// A text piece is emitted before each "${" and before the closing backtick even when empty. Braces
// opened inside an expression are matched first, so in "${ {a: {b: 1}} }x" only the third "}"
// closes the expression. Escapes differ from those of strings: \0 gives the digit 0, and a
// backslash at the end of the input is kept.
TEST(JsLexer, Templates) {
    expectTable({
        {"`a${x}b${y}`", "tstart tstr:a texpr id:x tclose tstr:b texpr id:y tclose tstr: tend"},
        {"``", "tstart tstr: tend"},
        {"`${ {a: `in${1}`} }`", "tstart tstr: texpr { id:a : tstart tstr:in texpr num:1 tclose tstr: tend } tclose tstr: tend"},
        {"`${ {a: {b: 1}} }x`", "tstart tstr: texpr { id:a : { id:b : num:1 } } tclose tstr:x tend"},
        {"`a $ b $x {}`", "tstart tstr:a $ b $x {} tend"},
        {"`\\n\\t\\r\\b\\f\\\\\\$\\`\\0\\q`", "tstart tstr:\n\t\r\b\f\\$`0q tend"},
        {"`\\${x}`", "tstart tstr:${x} tend"},
        {"`open", "tstart tstr:open"},
        {"`", "tstart"},
        {"`a\\", "tstart tstr:a\\"},
        {"`${x", "tstart tstr: texpr id:x"},
        {"`${`${`", "tstart tstr: texpr tstart tstr: texpr tstart"},
        {"}`x`", "} tstart tstr:x tend"},
    });
}

TEST(JsLexer, TemplateLinesAndColumns) {
    auto tokens = Vx::make<JsLexer>()->tokenize(text("`a\nb${x}\nc` y"));
    // tstart, "a\nb", texpr, x, tclose, "\nc", tend, y, EOF
    ASSERT_EQ(tokens->getSize(), 9);
    EXPECT_EQ(tokens->get(1)->text->toStdString(), "a\nb");
    EXPECT_EQ(tokens->get(1)->line, 1);
    EXPECT_EQ(tokens->get(1)->column, 2);
    EXPECT_EQ(tokens->get(2)->line, 2);
    EXPECT_EQ(tokens->get(2)->column, 2);
    EXPECT_EQ(tokens->get(5)->line, 2);
    EXPECT_EQ(tokens->get(6)->line, 3);
    EXPECT_EQ(tokens->get(7)->line, 3);
    EXPECT_EQ(tokens->get(7)->column, 4);
}

TEST(JsLexer, LinesColumnsAndTheEndToken) {
    auto tokens = Vx::make<JsLexer>()->tokenize(text("ab  cd\n\r\n  (/x/ef);\n"));
    struct Expected {
        const char* text;
        int32_t line, column;
    };
    std::vector<Expected> expected = {{"ab", 1, 1}, {"cd", 1, 5}, {"(", 3, 3}, {"x", 3, 4}, {")", 3, 9}, {";", 3, 10}, {"", 4, 1}};
    ASSERT_EQ(tokens->getSize(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tokens->get(static_cast<int32_t>(i))->text->toStdString(), expected[i].text);
        EXPECT_EQ(tokens->get(static_cast<int32_t>(i))->line, expected[i].line);
        EXPECT_EQ(tokens->get(static_cast<int32_t>(i))->column, expected[i].column);
    }
    EXPECT_EQ(tokens->get(3)->regexFlags->toStdString(), "ef");
    EXPECT_FALSE(tokens->get(0)->regexFlags);
}

// The first source ends inside an expression. Had that state survived, the "}" of the second would
// come out as tclose instead of plain punctuation. This needs one shared lexer, which the lex
// helper would not give.
TEST(JsLexer, AnOpenTemplateDoesNotLeakIntoTheNextSource) {
    auto lexer = Vx::make<JsLexer>();
    EXPECT_EQ(compact(*lexer->tokenize(text("`${"))), "tstart tstr: texpr");
    EXPECT_EQ(compact(*lexer->tokenize(text("} x"))), "} id:x");
    EXPECT_TRUE(lexer->templateStack->isEmpty());
}

// Whatever ends the input, nothing past it is read: NUL units, lone surrogates and literals
// or comments left open at the very end.
TEST(JsLexer, EndsOfInputAndOddUnits) {
    // The explicit length keeps the NUL and the b after it; built from the literal alone, the
    // string would stop at a.
    const std::string nul("a\0b", 3);
    // Lone surrogates, written here as three-byte sequences, are dropped between tokens but kept
    // inside a string. "?." at the very end is still the operator, as no digit follows it.
    expectTable({
        {"'a", "str:a"},
        {"'", "str:"},
        {"\"\\", "str:"},
        {"/*", ""},
        {"/*\n*", ""},
        {"a/", "id:a op:/"},
        {"?", "?"},
        {"a?.", "id:a op:?."},
        {".", "."},
        {"..", ". ."},
        {"0x", "num:0"},
        {"1.", "num:1 ."},
        {"`${", "tstart tstr: texpr"},
        {"`$", "tstart tstr:$"},
        {"\xED\xA0\x80x\xED\xBF\xBF", "id:x"},
        {"'\xED\xA0\x80'", "str:\xED\xA0\x80"},
    });
    auto tokens = Vx::make<JsLexer>()->tokenize(String::fromUtf8(nul));
    EXPECT_EQ(tokens->getLast()->kind, JsTokenKind::EOF_);
    EXPECT_EQ(lexError("/\xED\xA0\x80"), "SyntaxError: unterminated regex literal at line 1");
}

// The dump has one line per token, EOF included, with the line number but no column, and flags
// only on the regex. Quotes and line breaks in a text are escaped again, so the real break in the
// string token cannot split its line.
TEST(JsLexer, TokenDumpForm) {
    auto tokens = Vx::make<JsLexer>()->tokenize(text("x = /a\"/g\n'q\\n'"));
    EXPECT_EQ(Vx::Js::JsTokenPrinter::print(*tokens)->toStdString(),
              "IDENTIFIER \"x\" 1\n"
              "OPERATOR \"=\" 1\n"
              "REGEX \"a\\\"\" 1 flags=\"g\"\n"
              "STRING \"q\\n\" 2\n"
              "EOF \"\" 2\n");
}
