// The grammar tokenizer: loading a grammar whole or not at all, and the scan order over
// lines of the grammars below.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
#include "ide/syntax/GrammarTokenizer.h"
#include "ide/syntax/TokenRunCheck.h"
#include "tests/ide/syntax/TokenTable.h"
#include "tests/support/ScratchFolder.h"

using namespace RiDir::Syntax;
using Vx::Ref;
using Vx::Lang::String;
using VxTest::TokenCase;

namespace {

// Feeds the grammar tokenizer small JSON grammars and compares the runs of single lines, with rows
// that read line, two start flags, runs, two end flags. grammar turns the text into a tokenizer,
// and expectRows takes a whole table through that one object, so whatever a row left in it would
// reach the next. The loading test goes through files instead, and the random test passes each end
// state on to the next line. Positions count UTF-16 units, not bytes.
Ref<String> utf8(const std::string& text) { return String::fromUtf8(text); }

// EXPECT is used because ASSERT needs a function that returns void. A failed load hands back null,
// which the callers dereference, so only valid grammars belong here.
Ref<GrammarTokenizer> grammar(const char* json) {
    Ref<GrammarTokenizer> tokenizer = GrammarTokenizer::fromText(utf8(json));
    EXPECT_TRUE(tokenizer) << json;
    return tokenizer;
}

// The string rule names no scope, so its runs get the plain scope string; if and return get the
// key they are listed under.
const char* const cLike =
    R"g({"lineComment": "//", "blockComment": {"start": "/*", "end": "*/"},
        "strings": [{"start": "\"", "escape": "\\"}], "number": true, "functionCall": true,
        "braces": true, "tags": true, "keywords": {"keyword": ["if", "return"]}})g";

void expectRows(const GrammarTokenizer& tokenizer, const TokenCase* rows, size_t count) {
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE("row " + std::to_string(i));
        VxTest::expectTokens(tokenizer, rows[i]);
    }
}

TEST(GrammarTokenizer, ScansLinesOfACLikeGrammar) {
    // A sign joins an exponent only before a digit: 1e+5 is 4 units, 1e+ only 2. Letters after
    // digits belong to the number (9x), digits after a letter to the word (x9). A lone 0x is a
    // number of 2 units, a lone dot is none. In the closing div tag the opening bracket, slash and
    // name form one run of 5, the last bracket another. Keywords match whole words, so iffy and
    // returned stay plain.
    const TokenCase rows[] = {
        {"if (x) return foo(1.5e3);", false, false,
         "0,2,keyword;7,6,keyword;14,3,entity.name.function;18,5,constant.numeric", false, false},
        {"a /* open", false, false, "2,7,comment.block", true, false},
        {"still */ if", true, false, "0,8,comment.block;9,2,keyword", false, false},
        {"more text", true, true, "0,9,comment.block", true, true},
        {"/*/ x", false, false, "0,5,comment.block", true, false},
        {"/* a */ // b", false, false, "0,7,comment.block;8,4,comment.line", false, false},
        {"x // if", false, false, "2,5,comment.line", false, false},
        {"\"ab\\\" if", false, false, "0,8,string", false, false},
        {"\"a\\", false, false, "0,3,string", false, false},
        {"\"a\" if \"", false, false, "0,3,string;4,2,keyword;7,1,string", false, false},
        {"0x1F 0xFFul 0x", false, false, "0,4,constant.numeric;5,6,constant.numeric;12,2,constant.numeric", false,
         false},
        {"12. .5 . x", false, false, "0,3,constant.numeric;4,2,constant.numeric", false, false},
        {"1e 1ex 1e+5 1e+", false, false,
         "0,2,constant.numeric;3,3,constant.numeric;7,4,constant.numeric;12,2,constant.numeric", false, false},
        {"x9 9x", false, false, "3,2,constant.numeric", false, false},
        {"</div> < a", false, false, "0,5,entity.name.tag;5,1,entity.name.tag;7,1,entity.name.tag", false, false},
        {"foo (x) bar\t(y) baz", false, false, "0,3,entity.name.function;8,3,entity.name.function", false, false},
        {"foo  ", false, false, "", false, false},
        {"iffy returned {}", false, false, "14,1,punctuation.section.braces;15,1,punctuation.section.braces", false,
         false},
        {"", true, false, "", true, false},
        {nullptr, false, true, "", false, true},
    };
    expectRows(*grammar(cLike), rows, std::size(rows));
}

TEST(GrammarTokenizer, AnnotationsEscapesAndHalfDelimiters) {
    // A block comment with a start only, and a string rule whose escape is its own start.
    Ref<GrammarTokenizer> tokenizer =
        grammar(R"g({"annotationPrefix": "@x", "blockComment": {"start": "/*"},
                    "strings": [{"start": "'", "escape": "'", "scope": "string.quoted.single"}]})g");
    // Of the prefix @x only the first unit counts, so @Override matches. The escape is tried
    // before the closing quote: in 'it''s' x the quote at 3 skips the one at 4, the quote at 6
    // skips the space, and the string runs to the end, 9 units. Without an end delimiter no
    // comment opens, and a line already inside one keeps its flag and gets no run.
    const TokenCase rows[] = {
        {"@Override @ 1 a@b", false, false, "0,9,entity.name.annotation;15,2,entity.name.annotation", false, false},
        {"'it''s' x", false, false, "0,9,string.quoted.single", false, false},
        {"/* no comment */", false, false, "", false, false},
        {"x", true, false, "", true, false},
    };
    expectRows(*tokenizer, rows, std::size(rows));
}

TEST(GrammarTokenizer, AnEmptyLineCommentTakesEveryLine) {
    // The raw string needs its delimiter g, because the "*)" in the grammar holds the very pair
    // that would end a plain one.
    Ref<GrammarTokenizer> tokenizer = grammar(R"g({"lineComment": "", "blockComment": {"start": "(*", "end": "*)"}})g");
    // The empty marker matches wherever the scan stands, but the block comment is tried first: it
    // takes 0,7 and leaves the last 2 units to the line comment.
    const TokenCase rows[] = {
        {"abc", false, false, "0,3,comment.line", false, false},
        {"(* x *) y", false, false, "0,7,comment.block;7,2,comment.line", false, false},
        {"x *) y", true, false, "0,4,comment.block;4,2,comment.line", false, false},
    };
    expectRows(*tokenizer, rows, std::size(rows));
}

// Empty delimiters would match everywhere without consuming a unit; they count as absent, so
// these grammars scan every line to its end.
TEST(GrammarTokenizer, EmptyDelimitersCountAsAbsent) {
    struct Case {
        const char* grammar;
        TokenCase row;
    } cases[] = {
        {R"g({"blockComment": {"start": "", "end": ""}})g", {"a /* b */", false, false, "", false, false}},
        {R"g({"blockComment": {"start": "", "end": ""}})g", {"a */ b", true, false, "", true, false}},
        {R"g({"blockComment": {"start": "", "end": "*/"}})g", {"a */ b", false, false, "", false, false}},
        {R"g({"blockComment": {"start": "", "end": "*/"}})g", {"a */ b", true, false, "0,4,comment.block", false, false}},
        {R"g({"blockComment": {"start": "/*", "end": ""}})g", {"/* a", false, false, "", false, false}},
        {R"g({"strings": [{"start": ""}, {"start": "\"", "escape": ""}]})g",
         {"a \"b\\\" c", false, false, "2,4,string", false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grammar);
        VxTest::expectTokens(*grammar(c.grammar), c.row);
    }
    // A rule without a start unit must not take NUL units for its start.
    Ref<GrammarTokenizer> noStart = grammar(R"g({"strings": [{"escape": "\\"}]})g");
    // The length is passed because a plain C string would stop at the first NUL and leave just x.
    Ref<String> nulLine = String::fromUtf8(std::string_view("x\0\0", 3));
    ASSERT_EQ(nulLine->length(), 3);
    EXPECT_EQ(noStart->tokenizeLine(nulLine, noStart->defaultState())->runs->getSize(), 0);
}

// One value of the wrong type refuses the whole grammar: in the last case tags is fine but braces
// is a number, so load returns null. An unknown key such as other is ignored, and an empty word
// list is allowed.
TEST(GrammarTokenizer, LoadTakesAGrammarWholeOrNotAtAll) {
    VxTest::ScratchFolder scratch;
    ASSERT_TRUE(scratch.ready());
    struct Case {
        const char* text;
        bool loads;
    } cases[] = {
        {"{}", true},
        {cLike, true},
        {R"g({"keywords": {"k": []}, "other": 5})g", true},
        {"", false},
        {"not json", false},
        {"[]", false},
        {R"g({"number": "yes"})g", false},
        {R"g({"strings": [1]})g", false},
        {R"g({"strings": [{"start": 1}]})g", false},
        {R"g({"keywords": {"k": [1]}})g", false},
        {R"g({"keywords": {"k": "if"}})g", false},
        {R"g({"blockComment": "/*"})g", false},
        {R"g({"lineComment": null})g", false},
        {R"g({"tags": true, "braces": 1})g", false},
    };
    for (const Case& c : cases) {
        Ref<String> path = VX_STR("grammar.json");
        Vx::IO::writeToFile(utf8(c.text), path);
        EXPECT_EQ(static_cast<bool>(GrammarTokenizer::load(path)), c.loads) << c.text;
    }
    // A folder, a missing file and a null path are failed loads as well, answered with null.
    Vx::IO::File::createDirectory(VX_STR("folder.json"));
    EXPECT_FALSE(GrammarTokenizer::load(VX_STR("folder.json")));
    EXPECT_FALSE(GrammarTokenizer::load(VX_STR("missing.json")));
    EXPECT_FALSE(GrammarTokenizer::load(nullptr));
}

TEST(GrammarTokenizer, AWordListedTwiceKeepsTheScopeVisitedLast) {
    const char* text = R"g({"keywords": {"keyword.a": ["x", "y"], "keyword.b": ["x"], "keyword.c": ["x", "z"]}})g";
    Ref<GrammarTokenizer> tokenizer = grammar(text);
    // The winner depends on the order in which the parsed object yields its keys, so that order is
    // read from the same text and not assumed to be a, b, c.
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(utf8(text)));
    Ref<Vx::Collections::List<Ref<String>>> order = parser.parse()->asObject()->getJsonObject(VX_STR("keywords"))->keys();
    // x is listed under every key, so the last key of the object's key order wins.
    Ref<String> lastWithX = order->get(order->getSize() - 1);
    ASSERT_TRUE(lastWithX);
    EXPECT_TRUE(tokenizer->keywords->get(VX_STR("x"))->equals(lastWithX.get()));
    EXPECT_TRUE(tokenizer->keywords->get(VX_STR("y"))->view() == "keyword.a");
    EXPECT_TRUE(tokenizer->keywords->get(VX_STR("z"))->view() == "keyword.c");

    const SyntaxTokenizer::ScopeNames& scopes = tokenizer->emittedScopes();
    // keyword.b is not asked for, because its only word may end up under another key. The last two
    // names are expected although this grammar sets no comment or number rule.
    for (const char* name : {"keyword.a", "keyword.c", "comment.block", "constant.numeric"})
        EXPECT_TRUE(scopes.contains(utf8(name))) << name;
}

TEST(GrammarTokenizer, MatchesAtCountsUnits) {
    // The emoji takes two units, so the slash is at 3, the star at 4 and the length is 5. An empty
    // text matches at 5, the very end, but not at 6 or before 0.
    Ref<String> line = utf8("a\xF0\x9F\x98\x80/*");
    EXPECT_TRUE(GrammarTokenizer::matchesAt(line, 3, VX_STR("/*")));
    EXPECT_FALSE(GrammarTokenizer::matchesAt(line, 4, VX_STR("/*")));
    EXPECT_TRUE(GrammarTokenizer::matchesAt(line, 5, String::empty()));
    EXPECT_FALSE(GrammarTokenizer::matchesAt(line, 6, String::empty()));
    EXPECT_FALSE(GrammarTokenizer::matchesAt(line, -1, String::empty()));
}

TEST(GrammarTokenizer, GarbageLinesKeepTheRunRules) {
    Ref<GrammarTokenizer> tokenizers[] = {
        grammar(cLike),
        grammar(R"g({"lineComment": "#", "blockComment": {"start": "<!--", "end": "-->"}, "annotationPrefix": "@",
                    "strings": [{"start": "'", "escape": "'"}, {"start": "`"}], "number": true, "tags": true,
                    "keywords": {"keyword": ["a", "b"]}})g"),
    };
    std::mt19937 random(7);
    for (const Ref<GrammarTokenizer>& tokenizer : tokenizers) {
        Ref<TokenizerState> state = tokenizer->defaultState();
        for (int i = 0; i < 400; i++) {
            // The lengths sweep from 0 to 59, and 400 rounds reach each of them at least six
            // times.
            std::string text = VxTest::garbageLine(random, i % 60);
            Ref<String> violation;
            Ref<TokenizedLine> result =
                TokenRunCheck::check(*tokenizer, utf8(text), state, TokenRunCheck::Order::Ascending, violation);
            ASSERT_FALSE(violation) << violation->toStdString() << " in «" << text << "»";
            state = result->endState;
        }
    }
}

}  // namespace
