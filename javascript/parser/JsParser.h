// Vx::Js::JsParser: recursive descent from the lexer's token list to one syntax tree.
//
// One parser serves one parse. The cursor `pos` only moves forward (lookahead goes through
// peekAt), and every node is stamped with `lastLine`, the line of the last token consumed when
// the node was made, so a binary node carries the line of its right operand's end. The first
// syntax error ends the parse: a plain exception whose message ends in " at line " and the line
// of the token where parsing stopped; no tree is returned and nothing is recovered.
//
// There is no semicolon insertion: a ";" after a statement is optional, statements need no
// separator, and line breaks play no part in the grammar.
//
// Nesting is bounded: every recursive step of the grammar (statements, assignment
// expressions, prefix operators, primary expressions, patterns) and every link of a left-deep
// chain (binary operators, member and call chains, `new` callees) counts one level while it is
// open, and a source that goes beyond maxNesting levels is a syntax error. So no source can
// exhaust the stack here, and every tree that leaves the parser is shallow enough for the
// walks that follow it.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/lexer/JsToken.h"

namespace Vx::Js {

class JsParser : public Lang::Object {
    VX_OBJECT(JsParser, "Vx.Js.JsParser", Lang::Object)
public:
    using TokenList = Collections::List<Ref<JsToken>>;

    static constexpr int32_t maxNesting = 1000;

    explicit JsParser(Ref<TokenList> tokens);

    // Cursor and matching.
    Ref<JsToken> peek() const;
    Ref<JsToken> peekAt(int32_t offset) const;
    Ref<JsToken> advance();
    bool isAtEof() const;
    bool matchKind(int32_t kind) const;
    bool consumeKind(int32_t kind);
    bool matchOp(std::string_view text) const;
    bool consumeOp(std::string_view text);
    bool matchKeyword(std::string_view word) const;
    bool consumeKeyword(std::string_view word);
    Ref<JsToken> expectKind(int32_t kind, std::string_view what);
    void consumeOptionalSemicolon();
    Ref<JsAstNode> nodeFor(int32_t kind) const;

    // Program and statements.
    Ref<JsAstNode> parseProgram();
    Ref<JsAstNode> parseStatement();
    Ref<JsAstNode> parseBlock();
    Ref<JsAstNode> parseVarDecl();
    Ref<JsAstNode> parseVarDeclNoSemi();
    Ref<JsAstNode> parseFunctionDeclaration();
    Ref<JsAstNode> parseIfStatement();
    Ref<JsAstNode> parseWhileStatement();
    Ref<JsAstNode> parseDoWhileStatement();
    Ref<JsAstNode> parseForStatement();
    Ref<JsAstNode> parseReturnStatement();
    Ref<JsAstNode> parseTryStatement();
    Ref<JsAstNode> parseThrowStatement();
    Ref<JsAstNode> parseSwitchStatement();
    Ref<JsAstNode> parseClassDeclaration();
    Ref<JsAstNode> parseExpressionStatement();

    // Expressions, loosest first.
    Ref<JsAstNode> parseExpression();
    Ref<JsAstNode> parseAssignment();
    bool looksLikeArrowFunction() const;
    Ref<JsAstNode> parseArrowFunction();
    Ref<JsAstNode> parseTernary();
    Ref<JsAstNode> parseLogicalOr();
    Ref<JsAstNode> parseLogicalAnd();
    Ref<JsAstNode> parseBitwiseOr();
    Ref<JsAstNode> parseBitwiseXor();
    Ref<JsAstNode> parseBitwiseAnd();
    Ref<JsAstNode> parseEquality();
    Ref<JsAstNode> parseRelational();
    Ref<JsAstNode> parseShift();
    Ref<JsAstNode> parseAdditive();
    Ref<JsAstNode> parseMultiplicative();
    Ref<JsAstNode> parseUnary();
    Ref<JsAstNode> parsePostfix();
    Ref<JsAstNode> parseCallOrMember();
    Ref<JsAstNode> parsePrimary();
    Ref<JsAstNode> parseSpreadOrAssignment();
    Ref<JsAstNode> parseTemplateLiteral();
    Ref<JsAstNode> parseFunctionExpression();
    Ref<JsAstNode> parseNewExpression();
    Ref<JsAstNode> parseNewCallee();
    Ref<JsAstNode> parseObjectLiteral();
    void parseObjectEntry(const Ref<JsAstNode>& literal);
    Ref<JsAstNode> parseArrayLiteral();

    // Patterns and parameters.
    Ref<JsAstNode> parsePattern();
    Ref<JsAstNode> parseObjectPattern();
    Ref<JsAstNode> parseArrayPattern();
    void parseObjectPatternEntry(const Ref<JsAstNode>& pattern);
    void parseFunctionParams(const Ref<JsAstNode>& function);
    void parseOneParam(const Ref<JsAstNode>& function);

    Ref<TokenList> tokens;
    int32_t pos = 0;
    int32_t lastLine = 1;

private:
    // One open level of nesting, for as long as it lives.
    class Level {
    public:
        explicit Level(JsParser& parser) : parser_(parser) { parser.enterLevel(); }
        ~Level() { parser_.depth_--; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        JsParser& parser_;
    };

    // The current token, without a new reference; past the end, the parser's own end token.
    const JsToken& current() const;
    const JsToken& tokenAt(int32_t offset) const;
    void enterLevel();
    static int32_t binaryLevel(const JsToken& token);
    // The binary expression whose operators are all of level `lowest` or tighter.
    Ref<JsAstNode> parseBinaryFrom(int32_t lowest);
    Ref<JsAstNode> climbBinary(Ref<JsAstNode> left, int32_t lowest);
    void readArguments(const Ref<JsAstNode::NodeList>& arguments);
    Ref<JsAstNode> parseMemberStep(const Ref<JsAstNode>& object, bool keyIsAssignment);
    Ref<JsAstNode::NodeList> statementAsList();
    [[noreturn]] void fail(std::string_view message, int32_t line) const;
    [[noreturn]] void failAtCurrent(std::string_view message) const;

    int32_t depth_ = 0;
    mutable Ref<JsToken> endToken_;
};

}  // namespace Vx::Js
