// The parser's cursor, its matching operations and the lines it stamps on nodes.
#include <gtest/gtest.h>

#include "tests/javascript/parser/ParserTestSupport.h"

using Vx::make;
using Vx::Ref;
using Vx::Js::JsLexer;
using Vx::Js::JsParser;
using Vx::Js::JsTokenKind;
using VxTest::JsAstKind;
using VxTest::parse;
using VxTest::parseError;
using VxTest::str;

namespace {

// Builds a parser over the tokens of a source without starting a parse, so the tests can move its
// cursor by hand. The first tests check peeking, advancing, matching and the error for a missing
// token. The later ones parse whole sources and check node lines. Those lines depend on when a
// node is created: it takes the line of the last token consumed by then, so the same construct can
// report its start, middle or end.
Ref<JsParser> parserOver(std::string_view source) {
    return make<JsParser>(make<JsLexer>()->tokenize(Vx::Lang::String::fromUtf8(source)));
}

}  // namespace

TEST(JsParserCore, CursorOverAnEmptySource) {
    auto parser = parserOver("");
    EXPECT_TRUE(parser->isAtEof());
    EXPECT_EQ(parser->peek()->kind, JsTokenKind::EOF_);
    EXPECT_EQ(parser->peek().get(), parser->tokens->get(0).get());
    // Past the end, every call makes a fresh end token and pos stays at the size.
    parser->advance();
    // The token list of an empty source still holds one end token, so the first advance moves pos
    // from 0 to 1 and later ones leave it there.
    EXPECT_EQ(parser->pos, 1);
    auto first = parser->advance();
    auto second = parser->advance();
    EXPECT_EQ(parser->pos, 1);
    EXPECT_EQ(first->kind, JsTokenKind::EOF_);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->line, 1);
    // Offsets outside the list in either direction give an end token, so looking ahead or back
    // needs no bounds check.
    EXPECT_EQ(parser->peekAt(-5)->kind, JsTokenKind::EOF_);
    EXPECT_EQ(parser->peekAt(100)->kind, JsTokenKind::EOF_);
    EXPECT_EQ(parseError(""), "");
    EXPECT_TRUE(parse("")->body->isEmpty());
}

TEST(JsParserCore, MatchingComparesWholeTextsAndKinds) {
    auto parser = parserOver("== => in ; x\n}");
    EXPECT_FALSE(parser->matchOp("="));
    EXPECT_TRUE(parser->consumeOp("=="));
    EXPECT_FALSE(parser->matchOp("="));
    EXPECT_TRUE(parser->matchOp("=>"));
    parser->advance();
    // The kind counts as well as the text: "in" is a keyword token, so asking for it as an
    // operator fails.
    EXPECT_FALSE(parser->matchOp("in"));
    EXPECT_TRUE(parser->matchKeyword("in"));
    EXPECT_FALSE(parser->matchKeyword("i"));
    parser->advance();
    parser->consumeOptionalSemicolon();
    EXPECT_EQ(str(parser->peek()->text), "x");
    // Before a name or a "}" there is nothing to consume and nothing raised.
    parser->consumeOptionalSemicolon();
    EXPECT_EQ(str(parser->peek()->text), "x");
    parser->advance();
    parser->consumeOptionalSemicolon();
    EXPECT_TRUE(parser->matchKind(JsTokenKind::RBRACE));
    EXPECT_EQ(parser->lastLine, 1);
    parser->advance();
    EXPECT_EQ(parser->lastLine, 2);
}

TEST(JsParserCore, ExpectKindAtTheEnd) {
    auto parser = parserOver("a\n");
    EXPECT_EQ(str(parser->expectKind(JsTokenKind::IDENTIFIER, "name")->text), "a");
    try {
        parser->expectKind(JsTokenKind::RPAREN, "')'");
        // Reached only when nothing was raised, so a missing error fails the test instead of
        // passing unnoticed.
        FAIL() << "no error";
    } catch (Vx::RaisedBase& raised) {
        EXPECT_EQ(raised.message()->toStdString(), "Expected ')' but got '' at line 2");
    }
}

TEST(JsParserCore, NodesCarryTheLineOfTheLastConsumedToken) {
    auto parser = parserOver("a\nb");
    EXPECT_EQ(parser->nodeFor(JsAstKind::BLOCK)->line, 1);
    EXPECT_EQ(Vx::make<VxTest::JsAstNode>(JsAstKind::BLOCK)->line, 0);

    auto binary = parse("a +\nb")->body->get(0)->right;
    EXPECT_EQ(binary->line, 2);
    EXPECT_EQ(binary->left->line, 1);
    EXPECT_EQ(binary->right->line, 2);

    // An arrow function is made before its first token: the line of the token before it.
    auto arrows = parse("x =\n\n(a) => a\ny => 1")->body;
    EXPECT_EQ(arrows->get(0)->right->right->line, 1);
    EXPECT_EQ(arrows->get(1)->right->line, 3);
    EXPECT_EQ(parse("\n(a) => a")->body->get(0)->right->line, 1);

    auto group = parse("(\na\n)")->body->get(0)->right;
    EXPECT_EQ(group->kind, JsAstKind::IDENTIFIER);
    EXPECT_EQ(group->line, 2);

    auto call = parse("f(\n1,\n2\n)")->body->get(0);
    EXPECT_EQ(call->line, 1);
    // The call is created after its closing parenthesis, the statement around it before its first
    // token.
    EXPECT_EQ(call->right->line, 4);
    EXPECT_EQ(call->right->left->line, 1);

    auto member = parse("o\n.p\n[\nk\n]")->body->get(0)->right;
    EXPECT_EQ(member->line, 5);
    EXPECT_EQ(member->left->line, 2);

    auto conditional = parse("t ?\na :\nb")->body->get(0)->right;
    EXPECT_EQ(conditional->line, 3);
    auto unary = parse("-\nx\n++")->body->get(0)->right;
    EXPECT_EQ(unary->line, 3);
    EXPECT_EQ(unary->left->line, 3);
    EXPECT_EQ(unary->left->left->line, 2);

    auto literals = parse("x = {\na: 1\n}\ny = [\n1]\nz = `\n${q}`")->body;
    EXPECT_EQ(literals->get(0)->right->right->line, 1);
    EXPECT_EQ(literals->get(1)->right->right->line, 4);
    EXPECT_EQ(literals->get(2)->right->right->line, 6);
    auto created = parse("new\nA\n.b(\n)")->body->get(0)->right;
    EXPECT_EQ(created->kind, JsAstKind::NEW);
    // Unlike a call, new is stamped before its argument list closes, giving 3 and not 4.
    EXPECT_EQ(created->line, 3);
}

TEST(JsParserCore, StatementLines) {
    auto body = parse("let\nx = 1\nif\n(a) b\nfunction\nf\n() {}\nfor (const\nk of o) {}\nreturn\n")->body;
    EXPECT_EQ(body->get(0)->line, 1);  // after the keyword
    EXPECT_EQ(body->get(1)->line, 4);  // after "if" and "("
    EXPECT_EQ(body->get(2)->line, 6);  // after the name
    EXPECT_EQ(body->get(3)->initExpr->line, 9);  // after the loop variable
    EXPECT_EQ(body->get(4)->line, 10);
    // An expression statement carries the end of the statement before it.
    auto statements = parse("a;\n\nb")->body;
    EXPECT_EQ(statements->get(0)->line, 1);
    EXPECT_EQ(statements->get(1)->line, 1);
    EXPECT_EQ(parse("\n\nclass A {\n static\n m() {} }")->body->get(0)->body->get(0)->line, 4);
    auto switchNode = parse("switch (x) {\ncase 1:\n a\ncase 2: }")->body->get(0);
    // Each case is made before its own keyword, so it takes the line of the "{" or of the previous
    // case's last token.
    EXPECT_EQ(switchNode->body->get(0)->line, 1);
    EXPECT_EQ(switchNode->body->get(1)->line, 3);
    EXPECT_EQ(parse("\n\n")->line, 1);
}
