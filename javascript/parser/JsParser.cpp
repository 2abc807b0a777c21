/*
 * Builds a syntax tree from the token list by recursive descent, with one cursor, `pos`, that
 * advance moves forward and tokenAt looks past without moving. Statements call down into
 * parseExpression, which goes through the assignment, conditional, binary, unary, postfix and
 * member levels to parsePrimary, and parsePrimary climbs back up for bracketed parts. Nodes share
 * one record type, so the meaning of left, right, op and name depends on the kind. lastLine
 * follows the cursor and stamps new nodes, and depth_ bounds the nesting. The first mistake
 * raises; there is no recovery.
 */
#include "javascript/parser/JsParser.h"

#include <string>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"

namespace Vx::Js {

using Lang::String;
using NodeList = JsAstNode::NodeList;
using StringList = JsAstNode::StringList;

JsParser::JsParser(Ref<TokenList> tokens) : tokens(std::move(tokens)) {}

// Cursor and matching ------------------------------------------------------------------------

const JsToken& JsParser::current() const { return tokenAt(0); }

// Looks ahead without moving. Outside the list it answers with one cached end token, so callers
// can probe `tokenAt(2)` near the end without a length check. The result refers to a token held by
// the list or by endToken_, which is why callers may go on reading it after advance.
const JsToken& JsParser::tokenAt(int32_t offset) const {
    // The sum is taken in 64 bits so that a large offset cannot wrap round to a valid index.
    int64_t index = static_cast<int64_t>(pos) + offset;
    if (index >= 0 && index < tokens->getSize()) return *tokens->get(static_cast<int32_t>(index));
    if (!endToken_) endToken_ = make<JsToken>(JsTokenKind::EOF_, String::empty());
    return *endToken_;
}

Ref<JsToken> JsParser::peek() const { return peekAt(0); }

Ref<JsToken> JsParser::peekAt(int32_t offset) const {
    int64_t index = static_cast<int64_t>(pos) + offset;
    if (index >= 0 && index < tokens->getSize()) return tokens->get(static_cast<int32_t>(index));
    return make<JsToken>(JsTokenKind::EOF_, String::empty());
}

Ref<JsToken> JsParser::advance() {
    Ref<JsToken> token = peek();
    // The cursor stops at the list size, so further calls at the end keep handing out end tokens.
    if (pos < tokens->getSize()) pos++;
    if (token->line >= 1) lastLine = token->line;
    return token;
}

bool JsParser::isAtEof() const { return current().kind == JsTokenKind::EOF_; }

bool JsParser::matchKind(int32_t kind) const { return current().kind == kind; }

bool JsParser::consumeKind(int32_t kind) {
    if (!matchKind(kind)) return false;
    advance();
    return true;
}

bool JsParser::matchOp(std::string_view text) const {
    const JsToken& token = current();
    return token.kind == JsTokenKind::OPERATOR && token.text->view() == text;
}

bool JsParser::consumeOp(std::string_view text) {
    if (!matchOp(text)) return false;
    advance();
    return true;
}

bool JsParser::matchKeyword(std::string_view word) const {
    const JsToken& token = current();
    return token.kind == JsTokenKind::KEYWORD && token.text->view() == word;
}

bool JsParser::consumeKeyword(std::string_view word) {
    if (!matchKeyword(word)) return false;
    advance();
    return true;
}

// Ends in VX_FAIL and does not come back; methods with a result, such as expectKind and
// parsePrimary, end on it without a return.
void JsParser::fail(std::string_view message, int32_t line) const {
    VX_FRAME();
    std::string text(message);
    text += " at line ";
    text += std::to_string(line);
    VX_FAIL(String::fromUtf8(text));
}

void JsParser::failAtCurrent(std::string_view message) const { fail(message, current().line); }

Ref<JsToken> JsParser::expectKind(int32_t kind, std::string_view what) {
    if (matchKind(kind)) return advance();
    const JsToken& token = current();
    std::string message = "Expected ";
    message += what;
    message += " but got '";
    message += token.text->view();
    message += "'";
    fail(message, token.line);
}

void JsParser::consumeOptionalSemicolon() { consumeKind(JsTokenKind::SEMICOLON); }

Ref<JsAstNode> JsParser::nodeFor(int32_t kind) const {
    auto node = make<JsAstNode>(kind);
    node->line = lastLine;
    return node;
}

void JsParser::enterLevel() {
    // The increment is undone before raising, so depth_ counts just the levels that were entered.
    // With maxNesting levels open, one more fails here, which bounds the recursion.
    if (++depth_ > maxNesting) {
        depth_--;
        failAtCurrent("Nesting deeper than " + std::to_string(maxNesting) + " levels");
    }
}

// Program and statements ---------------------------------------------------------------------

Ref<JsAstNode> JsParser::parseProgram() {
    VX_FRAME();
    auto program = nodeFor(JsAstKind::PROGRAM);
    program->body = make<NodeList>();
    while (!isAtEof()) {
        Ref<JsAstNode> statement = parseStatement();
        if (statement) program->body->add(std::move(statement));
    }
    return program;
}

// Gives bodies one shape: `{...}` becomes a list holding one BLOCK node, a plain statement a list
// of one, and `;` an empty list rather than null.
Ref<JsAstNode::NodeList> JsParser::statementAsList() {
    auto list = make<NodeList>();
    Ref<JsAstNode> statement = parseStatement();
    if (statement) list->add(std::move(statement));
    return list;
}

// Picks the statement form from the first token, with one more looked at for labels. Null means an
// empty statement, so callers test the result before adding it to a list.
Ref<JsAstNode> JsParser::parseStatement() {
    VX_FRAME();
    Level level(*this);
    const JsToken& token = current();
    switch (token.kind) {
        case JsTokenKind::SEMICOLON:
            advance();
            return nullptr;
        case JsTokenKind::IDENTIFIER:
            // A label is an identifier directly followed by a colon. The test must come before the
            // expression path, where the colon would be left over and raise. A label before an
            // empty statement vanishes with it.
            if (tokenAt(1).kind == JsTokenKind::COLON) {
                Ref<String> label = token.text;
                advance();
                advance();
                Ref<JsAstNode> statement = parseStatement();
                if (statement) statement->label = std::move(label);
                return statement;
            }
            break;
        // At the start of a statement a brace opens a block; an object literal is recognised only
        // in parsePrimary, as in `x = {}`.
        case JsTokenKind::LBRACE:
            return parseBlock();
        case JsTokenKind::KEYWORD: {
            std::string_view word = token.text->view();
            if (word == "var" || word == "let" || word == "const") return parseVarDecl();
            if (word == "function") return parseFunctionDeclaration();
            if (word == "if") return parseIfStatement();
            if (word == "while") return parseWhileStatement();
            if (word == "for") return parseForStatement();
            if (word == "do") return parseDoWhileStatement();
            if (word == "return") return parseReturnStatement();
            if (word == "try") return parseTryStatement();
            if (word == "throw") return parseThrowStatement();
            if (word == "switch") return parseSwitchStatement();
            if (word == "class") return parseClassDeclaration();
            if (word == "break" || word == "continue") {
                // `word` views the text of a token that the list still holds, so it stays readable
                // after advance.
                advance();
                auto node = nodeFor(word == "break" ? JsAstKind::BREAK : JsAstKind::CONTINUE);
                if (matchKind(JsTokenKind::IDENTIFIER)) node->name = advance()->text;
                consumeOptionalSemicolon();
                return node;
            }
            break;
        }
        default:
            break;
    }
    return parseExpressionStatement();
}

Ref<JsAstNode> JsParser::parseBlock() {
    VX_FRAME();
    expectKind(JsTokenKind::LBRACE, "'{'");
    auto block = nodeFor(JsAstKind::BLOCK);
    block->body = make<NodeList>();
    // The end test turns an unclosed block into a message about the missing '}'; without it
    // parsePrimary would report an unexpected token.
    while (!matchKind(JsTokenKind::RBRACE) && !isAtEof()) {
        Ref<JsAstNode> statement = parseStatement();
        if (statement) block->body->add(std::move(statement));
    }
    expectKind(JsTokenKind::RBRACE, "'}'");
    return block;
}

Ref<JsAstNode> JsParser::parseVarDecl() {
    VX_FRAME();
    Ref<JsAstNode> node = parseVarDeclNoSemi();
    consumeOptionalSemicolon();
    return node;
}

// Fills a VAR_DECL: op is the declaring word, name or left the target, right the initial value if
// there is one. Any semicolon stays in place because the for header needs it as a separator.
Ref<JsAstNode> JsParser::parseVarDeclNoSemi() {
    VX_FRAME();
    Ref<String> keyword = advance()->text;
    auto node = nodeFor(JsAstKind::VAR_DECL);
    node->op = keyword;
    if (matchKind(JsTokenKind::LBRACE) || matchKind(JsTokenKind::LBRACKET)) {
        node->left = parsePattern();
        // A pattern needs a value to take apart, so `let {a};` raises while `let a;` is accepted.
        if (!consumeOp("=")) failAtCurrent("Expected '=' after destructuring pattern");
        node->right = parseAssignment();
        return node;
    }
    node->name = expectKind(JsTokenKind::IDENTIFIER, "identifier after '" + keyword->toStdString() + "'")->text;
    if (consumeOp("=")) node->right = parseAssignment();
    return node;
}

Ref<JsAstNode> JsParser::parseFunctionDeclaration() {
    VX_FRAME();
    advance();
    Ref<String> name = expectKind(JsTokenKind::IDENTIFIER, "function name")->text;
    auto node = nodeFor(JsAstKind::FUNCTION_DECL);
    node->name = std::move(name);
    parseFunctionParams(node);
    node->body = parseBlock()->body;
    return node;
}

Ref<JsAstNode> JsParser::parseIfStatement() {
    VX_FRAME();
    advance();
    expectKind(JsTokenKind::LPAREN, "'('");
    auto node = nodeFor(JsAstKind::IF);
    node->left = parseExpression();
    expectKind(JsTokenKind::RPAREN, "')'");
    node->thenBody = statementAsList();
    // elseBody is left unset without an `else`, and is an empty list for `else ;`. `else if` needs
    // no case of its own: the nested IF is the one entry. In `if (a) if (b) x; else y;` the inner
    // call sees `else` first and takes it.
    if (consumeKeyword("else")) node->elseBody = statementAsList();
    return node;
}

Ref<JsAstNode> JsParser::parseWhileStatement() {
    VX_FRAME();
    advance();
    expectKind(JsTokenKind::LPAREN, "'('");
    auto node = nodeFor(JsAstKind::WHILE);
    node->left = parseExpression();
    expectKind(JsTokenKind::RPAREN, "')'");
    node->body = statementAsList();
    return node;
}

Ref<JsAstNode> JsParser::parseDoWhileStatement() {
    VX_FRAME();
    advance();
    auto node = nodeFor(JsAstKind::WHILE);
    // Shares the WHILE kind with the plain loop, which leaves op unset; code walking the tree must
    // look at op to learn that the body runs before the test.
    node->op = VX_STR("do");
    node->body = statementAsList();
    if (!consumeKeyword("while")) failAtCurrent("Expected 'while' after do-body");
    expectKind(JsTokenKind::LPAREN, "'('");
    node->left = parseExpression();
    expectKind(JsTokenKind::RPAREN, "')'");
    consumeOptionalSemicolon();
    return node;
}

Ref<JsAstNode> JsParser::parseForStatement() {
    VX_FRAME();
    advance();
    expectKind(JsTokenKind::LPAREN, "'('");
    auto node = nodeFor(JsAstKind::FOR);

    auto isInOrOf = [](const JsToken& token) {
        return token.kind == JsTokenKind::KEYWORD && (token.text->view() == "in" || token.text->view() == "of");
    };
    auto isDeclarationWord = [](const JsToken& token) {
        std::string_view word = token.text->view();
        return token.kind == JsTokenKind::KEYWORD && (word == "var" || word == "let" || word == "const");
    };
    Ref<String> declaration;
    // Two or three tokens decide the form before one is consumed. `let k of` matches with
    // declaration `let`, `k in` with `implicit`; `let i = 0` has `=` at offset 2 and goes on to
    // the three-part form.
    if (isDeclarationWord(current()) && tokenAt(1).kind == JsTokenKind::IDENTIFIER && isInOrOf(tokenAt(2)))
        declaration = advance()->text;
    else if (current().kind == JsTokenKind::IDENTIFIER && isInOrOf(tokenAt(1)))
        declaration = VX_STR("implicit");

    if (declaration) {
        Ref<String> variable = expectKind(JsTokenKind::IDENTIFIER, "identifier in for-in/for-of")->text;
        auto decl = nodeFor(JsAstKind::VAR_DECL);
        decl->name = std::move(variable);
        decl->op = std::move(declaration);
        // In this form the FOR node carries `in` or `of` in op and the thing walked over in left.
        // In the three-part form op is unset and left is the test, so op must be read before left.
        node->initExpr = std::move(decl);
        node->op = advance()->text;
        node->left = parseExpression();
        expectKind(JsTokenKind::RPAREN, "')'");
        node->body = statementAsList();
        return node;
    }

    if (!matchKind(JsTokenKind::SEMICOLON)) {
        // parseVarDeclNoSemi and not parseVarDecl: the latter would swallow the `;` that
        // expectKind asks for next.
        if (isDeclarationWord(current()))
            node->initExpr = parseVarDeclNoSemi();
        else
            node->initExpr = parseExpression();
    }
    expectKind(JsTokenKind::SEMICOLON, "';'");
    if (!matchKind(JsTokenKind::SEMICOLON)) node->left = parseExpression();
    expectKind(JsTokenKind::SEMICOLON, "';'");
    if (!matchKind(JsTokenKind::RPAREN)) node->updateExpr = parseExpression();
    expectKind(JsTokenKind::RPAREN, "')'");
    node->body = statementAsList();
    return node;
}

Ref<JsAstNode> JsParser::parseReturnStatement() {
    VX_FRAME();
    advance();
    auto node = nodeFor(JsAstKind::RETURN);
    // The value is absent when `;`, `}` or the end follows, as in `{ return }`; right is then left
    // unset.
    if (!matchKind(JsTokenKind::SEMICOLON) && !matchKind(JsTokenKind::RBRACE) && !isAtEof())
        node->right = parseExpression();
    consumeOptionalSemicolon();
    return node;
}

Ref<JsAstNode> JsParser::parseThrowStatement() {
    VX_FRAME();
    advance();
    auto node = nodeFor(JsAstKind::THROW);
    node->right = parseExpression();
    consumeOptionalSemicolon();
    return node;
}

Ref<JsAstNode> JsParser::parseTryStatement() {
    VX_FRAME();
    advance();
    auto node = nodeFor(JsAstKind::TRY);
    node->body = parseBlock()->body;
    bool handled = false;
    if (matchKeyword("catch")) {
        advance();
        // The binding is optional: `catch {` leaves name unset. The handler goes into thenBody and
        // the other part into finallyBody, so code that walks a TRY can tell which parts were
        // written.
        if (consumeKind(JsTokenKind::LPAREN)) {
            if (matchKind(JsTokenKind::IDENTIFIER)) node->name = advance()->text;
            expectKind(JsTokenKind::RPAREN, "')'");
        }
        node->thenBody = parseBlock()->body;
        handled = true;
    }
    if (matchKeyword("finally")) {
        advance();
        node->finallyBody = parseBlock()->body;
        handled = true;
    }
    if (!handled) failAtCurrent("SyntaxError: Missing catch or finally after try");
    return node;
}

Ref<JsAstNode> JsParser::parseSwitchStatement() {
    VX_FRAME();
    advance();
    expectKind(JsTokenKind::LPAREN, "'('");
    auto node = nodeFor(JsAstKind::SWITCH);
    node->left = parseExpression();
    expectKind(JsTokenKind::RPAREN, "')'");
    expectKind(JsTokenKind::LBRACE, "'{'");
    node->body = make<NodeList>();
    while (!matchKind(JsTokenKind::RBRACE) && !isAtEof()) {
        bool isCase = matchKeyword("case");
        if (!isCase && !matchKeyword("default")) failAtCurrent("Expected 'case' or 'default' in switch");
        auto clause = nodeFor(JsAstKind::CASE);
        advance();
        // `default` becomes a clause whose right is unset.
        if (isCase) clause->right = parseExpression();
        expectKind(JsTokenKind::COLON, "':'");
        clause->body = make<NodeList>();
        // A clause runs to the next `case`, `default` or `}`. For `case 1: case 2: f();` the first
        // clause has an empty body and the second holds the call; they are not merged.
        while (!isAtEof() && !matchKind(JsTokenKind::RBRACE) && !matchKeyword("case") && !matchKeyword("default")) {
            Ref<JsAstNode> statement = parseStatement();
            if (statement) clause->body->add(std::move(statement));
        }
        node->body->add(std::move(clause));
    }
    expectKind(JsTokenKind::RBRACE, "'}'");
    return node;
}

Ref<JsAstNode> JsParser::parseClassDeclaration() {
    VX_FRAME();
    advance();
    auto node = nodeFor(JsAstKind::CLASS);
    if (matchKind(JsTokenKind::IDENTIFIER)) node->name = advance()->text;
    // The base can be a chain such as `mixin(Base)`; parseCallOrMember stops at `{`, so the class
    // body is left unread.
    if (consumeKeyword("extends")) node->left = parseCallOrMember();
    expectKind(JsTokenKind::LBRACE, "'{' to start class body");
    node->body = make<NodeList>();
    while (!matchKind(JsTokenKind::RBRACE) && !isAtEof()) {
        if (consumeKind(JsTokenKind::SEMICOLON)) continue;
        bool isStatic = consumeKeyword("static");
        auto member = nodeFor(JsAstKind::FUNCTION_DECL);
        // A computed key goes into left and leaves name unset, hence the null test on name further
        // down. Keywords are allowed as names, so a method may be called `default`.
        if (consumeKind(JsTokenKind::LBRACKET)) {
            member->left = parseExpression();
            expectKind(JsTokenKind::RBRACKET, "']'");
        } else if (matchKind(JsTokenKind::IDENTIFIER) || matchKind(JsTokenKind::KEYWORD)) {
            member->name = advance()->text;
        } else {
            failAtCurrent("Expected method name in class body");
        }
        // `static` is tested first, so a static method named `constructor` gets op `static` and is
        // not taken for the class's constructor.
        if (isStatic)
            member->op = VX_STR("static");
        else if (member->name && member->name->view() == "constructor")
            member->op = VX_STR("constructor");
        else
            member->op = VX_STR("method");
        parseFunctionParams(member);
        member->body = parseBlock()->body;
        node->body->add(std::move(member));
    }
    expectKind(JsTokenKind::RBRACE, "'}' to end class body");
    return node;
}

Ref<JsAstNode> JsParser::parseExpressionStatement() {
    VX_FRAME();
    auto node = nodeFor(JsAstKind::EXPRESSION_STATEMENT);
    node->right = parseExpression();
    consumeOptionalSemicolon();
    return node;
}

// Expressions --------------------------------------------------------------------------------

Ref<JsAstNode> JsParser::parseExpression() { return parseAssignment(); }

Ref<JsAstNode> JsParser::parseAssignment() {
    VX_FRAME();
    Level level(*this);
    // Asked first, because a parameter list such as `(a, b)` cannot be read as a parenthesised
    // expression: parsePrimary would stop at the comma and raise.
    if (looksLikeArrowFunction()) return parseArrowFunction();
    Ref<JsAstNode> target = parseTernary();
    const JsToken& token = current();
    if (token.kind == JsTokenKind::OPERATOR) {
        std::string_view text = token.text->view();
        if (text == "=" || text == "+=" || text == "-=" || text == "*=" || text == "/=") {
            Ref<String> op = advance()->text;
            // Recursing on the value makes assignment group from the right: `a = b = 1` becomes a
            // = (b = 1).
            Ref<JsAstNode> value = parseAssignment();
            auto node = nodeFor(JsAstKind::ASSIGN);
            node->op = std::move(op);
            node->left = std::move(target);
            node->right = std::move(value);
            return node;
        }
    }
    return target;
}

// Decides by lookahead alone and leaves the cursor where it is. After a `(` it scans to the
// matching `)` and looks at the token behind it: for `(a, b) => a` depth falls to 0 at offset 4,
// offset ends at 5, and there stands `=>`.
bool JsParser::looksLikeArrowFunction() const {
    const JsToken& token = current();
    auto isArrow = [](const JsToken& t) { return t.kind == JsTokenKind::OPERATOR && t.text->view() == "=>"; };
    if (token.kind == JsTokenKind::IDENTIFIER) return isArrow(tokenAt(1));
    if (token.kind != JsTokenKind::LPAREN) return false;
    int32_t depth = 1;
    int32_t offset = 1;
    while (depth > 0) {
        const JsToken& t = tokenAt(offset);
        // Without this exit an unclosed `(` would keep the loop going, since tokenAt goes on
        // answering with an end token.
        if (t.kind == JsTokenKind::EOF_) return false;
        if (t.kind == JsTokenKind::LPAREN) depth++;
        else if (t.kind == JsTokenKind::RPAREN) depth--;
        offset++;
    }
    return isArrow(tokenAt(offset));
}

Ref<JsAstNode> JsParser::parseArrowFunction() {
    VX_FRAME();
    auto node = nodeFor(JsAstKind::FUNCTION_EXPR);
    node->op = VX_STR("arrow");
    node->names = make<StringList>();
    if (matchKind(JsTokenKind::IDENTIFIER)) {
        node->defaults = make<NodeList>();
        node->paramPatterns = make<NodeList>();
        node->names->add(advance()->text);
        // Even a lone parameter gets an entry in all three lists, with NONE() for the missing
        // default and pattern, so that one index means the same parameter in each.
        node->defaults->add(JsAstNode::NONE());
        node->paramPatterns->add(JsAstNode::NONE());
    } else {
        parseFunctionParams(node);
    }
    if (!consumeOp("=>")) failAtCurrent("Expected '=>' in arrow function");
    node->body = make<NodeList>();
    if (matchKind(JsTokenKind::LBRACE)) {
        node->body = parseBlock()->body;
    } else {
        // A bare expression is wrapped in a RETURN, so `x => x + 1` has the same body shape as `x
        // => { return x + 1; }`.
        Ref<JsAstNode> value = parseAssignment();
        auto result = nodeFor(JsAstKind::RETURN);
        result->right = std::move(value);
        node->body->add(std::move(result));
    }
    return node;
}

Ref<JsAstNode> JsParser::parseTernary() {
    VX_FRAME();
    Ref<JsAstNode> test = parseLogicalOr();
    if (!matchKind(JsTokenKind::QUESTION)) return test;
    advance();
    // Both branches are read by parseAssignment, so `a ? b : c ? d : e` nests in the false branch.
    // That branch travels as the single entry of elseBody, since left and right hold the test and
    // the true branch.
    Ref<JsAstNode> whenTrue = parseAssignment();
    expectKind(JsTokenKind::COLON, "':'");
    Ref<JsAstNode> whenFalse = parseAssignment();
    auto node = nodeFor(JsAstKind::CONDITIONAL);
    node->left = std::move(test);
    node->right = std::move(whenTrue);
    node->elseBody = make<NodeList>();
    node->elseBody->add(std::move(whenFalse));
    return node;
}

// The binary levels of the ladder, loosest first: 3 for "||" and "??" down to 12 for "*", "/"
// and "%"; 0 for a token that is no binary operator. All levels are left-associative, so one
// climbing loop builds the same trees as one method per level, with one stack frame per
// operand instead of one per level.
int32_t JsParser::binaryLevel(const JsToken& token) {
    if (token.kind != JsTokenKind::OPERATOR) return 0;
    std::string_view t = token.text->view();
    // Operators that are not listed, such as `=`, `=>` and `!`, give 0, which ends the climb and
    // leaves them for the callers.
    switch (t.size()) {
        case 1:
            switch (t[0]) {
                case '|': return 5;
                case '^': return 6;
                case '&': return 7;
                case '<': case '>': return 9;
                case '+': case '-': return 11;
                case '*': case '/': case '%': return 12;
                default: return 0;
            }
        case 2:
            if (t == "||" || t == "??") return 3;
            if (t == "&&") return 4;
            if (t == "==" || t == "!=") return 8;
            if (t == "<=" || t == ">=") return 9;
            if (t == "<<" || t == ">>") return 10;
            return 0;
        case 3:
            if (t == "===" || t == "!==") return 8;
            if (t == ">>>") return 10;
            return 0;
        default:
            return 0;
    }
}

Ref<JsAstNode> JsParser::parseBinaryFrom(int32_t lowest) {
    VX_FRAME();
    return climbBinary(parseUnary(), lowest);
}

// Takes an operand already read and joins operators to it while they bind at least as tightly as
// `lowest`. For `a - b * c - d` from 3: after `-` (11) the operand b is followed by `*` (12), so a
// nested climb from 12 makes b * c. The second `-` is not above 11, so the node a - (b * c) is
// closed and becomes the left side of `- d`.
Ref<JsAstNode> JsParser::climbBinary(Ref<JsAstNode> left, int32_t lowest) {
    VX_FRAME();
    int32_t opened = 0;
    for (;;) {
        const int32_t level = binaryLevel(current());
        // Callers pass 3 or more, so the 0 of a token that is no binary operator always ends the
        // loop.
        if (level < lowest) break;
        // Each link deepens the left-leaning tree by one.
        enterLevel();
        opened++;
        Ref<String> op = advance()->text;
        Ref<JsAstNode> right = parseUnary();
        while (binaryLevel(current()) > level) right = climbBinary(std::move(right), level + 1);
        auto node = nodeFor(JsAstKind::BINARY);
        node->op = std::move(op);
        node->left = std::move(left);
        node->right = std::move(right);
        left = std::move(node);
    }
    // The chain is complete, so its levels are handed back in one step. A return from inside the
    // loop would have to do the same, or depth_ would stay too high.
    depth_ -= opened;
    return left;
}

Ref<JsAstNode> JsParser::parseLogicalOr() { return parseBinaryFrom(3); }
Ref<JsAstNode> JsParser::parseLogicalAnd() { return parseBinaryFrom(4); }
Ref<JsAstNode> JsParser::parseBitwiseOr() { return parseBinaryFrom(5); }
Ref<JsAstNode> JsParser::parseBitwiseXor() { return parseBinaryFrom(6); }
Ref<JsAstNode> JsParser::parseBitwiseAnd() { return parseBinaryFrom(7); }
Ref<JsAstNode> JsParser::parseEquality() { return parseBinaryFrom(8); }
Ref<JsAstNode> JsParser::parseRelational() { return parseBinaryFrom(9); }
Ref<JsAstNode> JsParser::parseShift() { return parseBinaryFrom(10); }
Ref<JsAstNode> JsParser::parseAdditive() { return parseBinaryFrom(11); }
Ref<JsAstNode> JsParser::parseMultiplicative() { return parseBinaryFrom(12); }

Ref<JsAstNode> JsParser::parseUnary() {
    VX_FRAME();
    Level level(*this);
    const JsToken& token = current();
    bool prefix = false;
    if (token.kind == JsTokenKind::OPERATOR) {
        std::string_view text = token.text->view();
        prefix = text == "!" || text == "-" || text == "+" || text == "~" || text == "++" || text == "--";
    } else if (token.kind == JsTokenKind::KEYWORD) {
        prefix = token.text->view() == "typeof";
    }
    if (!prefix) return parsePostfix();
    Ref<String> op = advance()->text;
    // The operand is another unary, so `!-a` nests as !(-a). Since binary operands are read by
    // parseUnary too, `-a * b` is (-a) * b.
    Ref<JsAstNode> operand = parseUnary();
    auto node = nodeFor(JsAstKind::UNARY);
    node->op = std::move(op);
    node->left = std::move(operand);
    // `++` and `--` have the same op before and after the operand; name holds `pre` or `post` to
    // tell them apart.
    node->name = VX_STR("pre");
    return node;
}

Ref<JsAstNode> JsParser::parsePostfix() {
    VX_FRAME();
    Ref<JsAstNode> operand = parseCallOrMember();
    if (matchOp("++") || matchOp("--")) {
        Ref<String> op = advance()->text;
        auto node = nodeFor(JsAstKind::UNARY);
        node->op = std::move(op);
        node->left = std::move(operand);
        node->name = VX_STR("post");
        return node;
    }
    return operand;
}

// Reads what stands between the parentheses; the caller has taken `(` and must take `)`
// afterwards. The list is filled in place and stays empty for `f()`.
void JsParser::readArguments(const Ref<NodeList>& arguments) {
    VX_FRAME();
    if (matchKind(JsTokenKind::RPAREN)) return;
    arguments->add(parseSpreadOrAssignment());
    while (consumeKind(JsTokenKind::COMMA)) arguments->add(parseSpreadOrAssignment());
}

// One "." or "[ ]" step of a member chain or a `new` callee.
Ref<JsAstNode> JsParser::parseMemberStep(const Ref<JsAstNode>& object, bool keyIsAssignment) {
    VX_FRAME();
    if (consumeKind(JsTokenKind::DOT)) {
        // Keywords count as property names after a dot, so `a.default` parses. A fixed property
        // goes into name, while a bracket key is an expression and goes into right.
        if (!matchKind(JsTokenKind::IDENTIFIER) && !matchKind(JsTokenKind::KEYWORD))
            failAtCurrent("Expected property name after '.'");
        Ref<String> property = advance()->text;
        auto node = nodeFor(JsAstKind::MEMBER);
        node->left = object;
        node->name = std::move(property);
        node->op = VX_STR(".");
        return node;
    }
    advance();  // "["
    Ref<JsAstNode> key = keyIsAssignment ? parseAssignment() : parseExpression();
    expectKind(JsTokenKind::RBRACKET, "']'");
    auto node = nodeFor(JsAstKind::MEMBER);
    node->left = object;
    node->right = std::move(key);
    node->op = VX_STR("[]");
    return node;
}

// A loop wraps the chain read so far as the left of a new node, so the last step ends up
// outermost: `a.b(c)` gives a CALL whose left is the MEMBER a.b.
Ref<JsAstNode> JsParser::parseCallOrMember() {
    VX_FRAME();
    Ref<JsAstNode> chain = parsePrimary();
    bool optional = false;
    int32_t opened = 0;
    for (;;) {
        Ref<JsAstNode> step;
        if (matchOp("?.")) {
            enterLevel();
            opened++;
            advance();
            optional = true;
            if (matchKind(JsTokenKind::IDENTIFIER) || matchKind(JsTokenKind::KEYWORD)) {
                Ref<String> property = advance()->text;
                step = nodeFor(JsAstKind::MEMBER);
                step->left = chain;
                step->name = std::move(property);
                // op tells the optional forms from the plain ones: `?.` and `?[]` on a MEMBER
                // against `.` and `[]`, and `?.` on a CALL, where a plain call leaves op unset.
                step->op = VX_STR("?.");
            } else if (consumeKind(JsTokenKind::LBRACKET)) {
                Ref<JsAstNode> key = parseExpression();
                expectKind(JsTokenKind::RBRACKET, "']'");
                step = nodeFor(JsAstKind::MEMBER);
                step->left = chain;
                step->right = std::move(key);
                step->op = VX_STR("?[]");
            } else if (consumeKind(JsTokenKind::LPAREN)) {
                auto arguments = make<NodeList>();
                readArguments(arguments);
                expectKind(JsTokenKind::RPAREN, "')'");
                step = nodeFor(JsAstKind::CALL);
                step->left = chain;
                step->children = std::move(arguments);
                step->op = VX_STR("?.");
            } else {
                failAtCurrent("Expected '.', '[' or '(' after '?.'");
            }
        } else if (matchKind(JsTokenKind::DOT) || matchKind(JsTokenKind::LBRACKET)) {
            enterLevel();
            opened++;
            step = parseMemberStep(chain, false);
        } else if (consumeKind(JsTokenKind::LPAREN)) {
            enterLevel();
            opened++;
            auto arguments = make<NodeList>();
            readArguments(arguments);
            expectKind(JsTokenKind::RPAREN, "')'");
            step = nodeFor(JsAstKind::CALL);
            step->left = chain;
            step->children = std::move(arguments);
        } else {
            break;
        }
        chain = std::move(step);
    }
    depth_ -= opened;
    // One wrapper goes round the whole chain, not round the optional step: in `a?.b.c` a null a
    // must skip `.c` too. In `(a?.b).c` the wrapper is made inside the parentheses, so `.c` lies
    // outside it.
    if (optional) {
        auto wrapper = nodeFor(JsAstKind::OPTIONAL_CHAIN);
        wrapper->left = std::move(chain);
        return wrapper;
    }
    return chain;
}

Ref<JsAstNode> JsParser::parseSpreadOrAssignment() {
    VX_FRAME();
    if (!consumeOp("...")) return parseAssignment();
    Ref<JsAstNode> operand = parseAssignment();
    auto node = nodeFor(JsAstKind::SPREAD);
    node->left = std::move(operand);
    return node;
}

Ref<JsAstNode> JsParser::parsePrimary() {
    VX_FRAME();
    Level level(*this);
    const JsToken& token = current();
    switch (token.kind) {
        case JsTokenKind::NUMBER: {
            Ref<String> text = advance()->text;
            auto node = nodeFor(JsAstKind::NUMBER);
            node->numberValue = Lang::Double::parse(text);
            node->value = std::move(text);
            return node;
        }
        case JsTokenKind::STRING: {
            Ref<String> text = advance()->text;
            auto node = nodeFor(JsAstKind::STRING);
            node->value = std::move(text);
            return node;
        }
        case JsTokenKind::TEMPLATE_START:
            return parseTemplateLiteral();
        case JsTokenKind::REGEX: {
            Ref<JsToken> regex = advance();
            auto node = nodeFor(JsAstKind::REGEX);
            node->value = regex->text;
            node->op = regex->regexFlags;
            return node;
        }
        case JsTokenKind::KEYWORD: {
            std::string_view word = token.text->view();
            if (word == "true" || word == "false") {
                Ref<String> text = advance()->text;
                auto node = nodeFor(JsAstKind::BOOL);
                node->value = std::move(text);
                return node;
            }
            int32_t simple = word == "null" ? JsAstKind::NULL_
                             : word == "undefined" ? JsAstKind::UNDEFINED
                             : word == "this" ? JsAstKind::THIS
                             : word == "super" ? JsAstKind::SUPER
                                               : 0;
            if (simple != 0) {
                advance();
                return nodeFor(simple);
            }
            if (word == "function") return parseFunctionExpression();
            if (word == "new") return parseNewExpression();
            if (word == "class") return parseClassDeclaration();
            break;
        }
        case JsTokenKind::IDENTIFIER: {
            Ref<String> name = advance()->text;
            auto node = nodeFor(JsAstKind::IDENTIFIER);
            node->name = std::move(name);
            return node;
        }
        case JsTokenKind::LPAREN: {
            advance();
            // The parentheses leave no node of their own; the grouping survives in the shape of
            // the tree: `(a + b) * c` has the sum as the left of `*`.
            Ref<JsAstNode> inner = parseExpression();
            expectKind(JsTokenKind::RPAREN, "')'");
            return inner;
        }
        case JsTokenKind::LBRACE:
            return parseObjectLiteral();
        case JsTokenKind::LBRACKET:
            return parseArrayLiteral();
        default:
            break;
    }
    // Paths that leave the switch have consumed nothing, so `token` is still the current one and
    // the message names the right text and line.
    fail("Unexpected token '" + token.text->toStdString() + "'", token.line);
}

Ref<JsAstNode> JsParser::parseTemplateLiteral() {
    VX_FRAME();
    advance();
    auto node = nodeFor(JsAstKind::TEMPLATE);
    node->names = make<StringList>();
    node->children = make<NodeList>();
    // Texts go to names and interpolations to children, both in source order. No empty text is
    // added here between two interpolations that touch, so lining the two lists up rests on the
    // tokens.
    for (;;) {
        const JsToken& token = current();
        switch (token.kind) {
            case JsTokenKind::TEMPLATE_STRING:
                node->names->add(advance()->text);
                break;
            case JsTokenKind::TEMPLATE_EXPR_START: {
                advance();
                Ref<JsAstNode> expression = parseExpression();
                // The closing brace has a kind of its own, so the `}` of an object literal inside
                // the interpolation, an RBRACE, cannot be mistaken for it.
                if (!consumeKind(JsTokenKind::TEMPLATE_EXPR_END))
                    failAtCurrent("Expected '}' to close ${ \xE2\x80\xA6 }");
                node->children->add(std::move(expression));
                break;
            }
            case JsTokenKind::TEMPLATE_END:
                advance();
                return node;
            default:
                fail("Unexpected token inside template literal", token.line);
        }
    }
}

Ref<JsAstNode> JsParser::parseFunctionExpression() {
    VX_FRAME();
    advance();
    auto node = nodeFor(JsAstKind::FUNCTION_EXPR);
    if (matchKind(JsTokenKind::IDENTIFIER)) node->name = advance()->text;
    parseFunctionParams(node);
    node->body = parseBlock()->body;
    return node;
}

// Follows members but not calls, so that the first `(` belongs to `new`. In `new a.b(c).d` the
// callee is a.b, parseNewExpression takes `(c)`, and the parseCallOrMember further up applies `.d`
// to the new object.
Ref<JsAstNode> JsParser::parseNewCallee() {
    VX_FRAME();
    Ref<JsAstNode> callee = parsePrimary();
    int32_t opened = 0;
    while (matchKind(JsTokenKind::DOT) || matchKind(JsTokenKind::LBRACKET)) {
        enterLevel();
        opened++;
        callee = parseMemberStep(callee, true);
    }
    depth_ -= opened;
    return callee;
}

Ref<JsAstNode> JsParser::parseNewExpression() {
    VX_FRAME();
    advance();
    Ref<JsAstNode> callee = parseNewCallee();
    auto node = nodeFor(JsAstKind::NEW);
    node->left = std::move(callee);
    node->children = make<NodeList>();
    // `new X` without parentheses is accepted and gives the same empty list as `new X()`.
    if (consumeKind(JsTokenKind::LPAREN)) {
        if (!matchKind(JsTokenKind::RPAREN)) {
            node->children->add(parseAssignment());
            while (consumeKind(JsTokenKind::COMMA)) node->children->add(parseAssignment());
        }
        expectKind(JsTokenKind::RPAREN, "')'");
    }
    return node;
}

Ref<JsAstNode> JsParser::parseObjectLiteral() {
    VX_FRAME();
    expectKind(JsTokenKind::LBRACE, "'{'");
    auto node = nodeFor(JsAstKind::OBJECT_LITERAL);
    node->names = make<StringList>();
    node->children = make<NodeList>();
    // A comma may be followed directly by `}`, so `{a: 1,}` has one entry.
    if (!matchKind(JsTokenKind::RBRACE)) {
        parseObjectEntry(node);
        while (consumeKind(JsTokenKind::COMMA) && !matchKind(JsTokenKind::RBRACE)) parseObjectEntry(node);
    }
    expectKind(JsTokenKind::RBRACE, "'}'");
    return node;
}

// Adds one entry to names and one to children, which keeps names[i] the key of children[i]. A
// spread has no key, so an empty string fills its place and the SPREAD kind of the child marks it.
void JsParser::parseObjectEntry(const Ref<JsAstNode>& literal) {
    VX_FRAME();
    if (consumeOp("...")) {
        Ref<JsAstNode> operand = parseAssignment();
        auto spread = nodeFor(JsAstKind::SPREAD);
        spread->left = std::move(operand);
        literal->names->add(String::empty());
        literal->children->add(std::move(spread));
        return;
    }
    const JsToken& token = current();
    if (token.kind != JsTokenKind::IDENTIFIER && token.kind != JsTokenKind::KEYWORD &&
        token.kind != JsTokenKind::STRING && token.kind != JsTokenKind::NUMBER)
        fail("Expected object key but got '" + token.text->toStdString() + "'", token.line);
    Ref<String> key = advance()->text;
    expectKind(JsTokenKind::COLON, "':' after object key");
    Ref<JsAstNode> value = parseAssignment();
    literal->names->add(std::move(key));
    literal->children->add(std::move(value));
}

Ref<JsAstNode> JsParser::parseArrayLiteral() {
    VX_FRAME();
    expectKind(JsTokenKind::LBRACKET, "'['");
    auto node = nodeFor(JsAstKind::ARRAY_LITERAL);
    node->children = make<NodeList>();
    if (!matchKind(JsTokenKind::RBRACKET)) {
        node->children->add(parseSpreadOrAssignment());
        while (consumeKind(JsTokenKind::COMMA)) {
            if (matchKind(JsTokenKind::RBRACKET)) break;
            node->children->add(parseSpreadOrAssignment());
        }
    }
    expectKind(JsTokenKind::RBRACKET, "']'");
    return node;
}

// Patterns and parameters --------------------------------------------------------------------

Ref<JsAstNode> JsParser::parsePattern() {
    VX_FRAME();
    // Patterns nest by coming back to this method from an object entry or an array element, so the
    // nesting is counted here.
    Level level(*this);
    if (matchKind(JsTokenKind::LBRACE)) return parseObjectPattern();
    if (matchKind(JsTokenKind::LBRACKET)) return parseArrayPattern();
    failAtCurrent("Expected '{' or '[' to start destructuring pattern");
}

Ref<JsAstNode> JsParser::parseObjectPattern() {
    VX_FRAME();
    expectKind(JsTokenKind::LBRACE, "'{'");
    auto node = nodeFor(JsAstKind::OBJECT_PATTERN);
    node->children = make<NodeList>();
    if (!matchKind(JsTokenKind::RBRACE)) {
        for (;;) {
            parseObjectPatternEntry(node);
            if (!consumeKind(JsTokenKind::COMMA)) break;
            if (matchKind(JsTokenKind::RBRACE)) break;
        }
    }
    expectKind(JsTokenKind::RBRACE, "'}'");
    return node;
}

// name is the property to read, value the variable to bind, left a nested pattern in place of
// value, and right the default. `{a: b = 1}` gives name a, value b, right 1; `{a}` gives a for
// both name and value.
void JsParser::parseObjectPatternEntry(const Ref<JsAstNode>& pattern) {
    VX_FRAME();
    auto element = nodeFor(JsAstKind::PATTERN_ELEMENT);
    if (consumeOp("...")) {
        element->value = expectKind(JsTokenKind::IDENTIFIER, "identifier after '...'")->text;
        element->op = VX_STR("rest");
        pattern->children->add(std::move(element));
        return;
    }
    const JsToken& token = current();
    if (token.kind != JsTokenKind::IDENTIFIER && token.kind != JsTokenKind::KEYWORD &&
        token.kind != JsTokenKind::STRING && token.kind != JsTokenKind::NUMBER)
        fail("Expected pattern key but got '" + token.text->toStdString() + "'", token.line);
    Ref<String> key = advance()->text;
    element->op = VX_STR("prop");
    // Copied and not moved, because the short form uses the key again as the variable.
    element->name = key;
    if (consumeKind(JsTokenKind::COLON)) {
        if (matchKind(JsTokenKind::LBRACE) || matchKind(JsTokenKind::LBRACKET))
            element->left = parsePattern();
        else
            element->value = expectKind(JsTokenKind::IDENTIFIER, "identifier in pattern entry")->text;
    } else {
        element->value = key;
    }
    if (consumeOp("=")) element->right = parseAssignment();
    pattern->children->add(std::move(element));
}

Ref<JsAstNode> JsParser::parseArrayPattern() {
    VX_FRAME();
    expectKind(JsTokenKind::LBRACKET, "'['");
    auto node = nodeFor(JsAstKind::ARRAY_PATTERN);
    node->children = make<NodeList>();
    bool first = true;
    // A round takes the separator and then one element. In `[a, , b]` the first comma is taken
    // after a and a second one is current, so a hole is added and that comma is left for the next
    // round, which takes it and reads b. `[a,]` stops after its comma with one element.
    for (;;) {
        if (matchKind(JsTokenKind::RBRACKET)) break;
        if (!first) {
            expectKind(JsTokenKind::COMMA, "',' between array pattern elements");
            if (matchKind(JsTokenKind::RBRACKET)) break;
        }
        // Must be cleared before the `continue` of a hole; `[, a]` would otherwise add holes for
        // the same comma without end.
        first = false;
        auto element = nodeFor(JsAstKind::PATTERN_ELEMENT);
        if (matchKind(JsTokenKind::COMMA)) {
            element->op = VX_STR("hole");
            node->children->add(std::move(element));
            continue;
        }
        if (consumeOp("...")) {
            if (matchKind(JsTokenKind::LBRACE) || matchKind(JsTokenKind::LBRACKET))
                element->left = parsePattern();
            else
                element->value = expectKind(JsTokenKind::IDENTIFIER, "identifier after '...'")->text;
            element->op = VX_STR("rest");
            node->children->add(std::move(element));
            if (matchKind(JsTokenKind::COMMA)) failAtCurrent("SyntaxError: rest element must be last in array pattern");
            continue;
        }
        element->op = VX_STR("elem");
        if (matchKind(JsTokenKind::LBRACE) || matchKind(JsTokenKind::LBRACKET))
            element->left = parsePattern();
        else
            element->value = expectKind(JsTokenKind::IDENTIFIER, "identifier in array pattern")->text;
        if (consumeOp("=")) element->right = parseAssignment();
        node->children->add(std::move(element));
    }
    expectKind(JsTokenKind::RBRACKET, "']'");
    return node;
}

void JsParser::parseFunctionParams(const Ref<JsAstNode>& function) {
    VX_FRAME();
    expectKind(JsTokenKind::LPAREN, "'('");
    function->names = make<StringList>();
    function->defaults = make<NodeList>();
    function->paramPatterns = make<NodeList>();
    if (!matchKind(JsTokenKind::RPAREN)) {
        for (;;) {
            parseOneParam(function);
            if (!consumeKind(JsTokenKind::COMMA)) break;
            // Tested once a comma has been taken, so a final `...r` passes and `(...r, b)` raises.
            if (function->hasRest) failAtCurrent("SyntaxError: rest parameter must be last");
        }
    }
    expectKind(JsTokenKind::RPAREN, "')'");
}

// Adds exactly one entry to names, defaults and paramPatterns on every path that does not raise,
// so the lists stay equally long. `(a, {b} = c, ...r)` gives names a, empty, r; patterns NONE,
// {b}, NONE; defaults NONE, c, NONE.
void JsParser::parseOneParam(const Ref<JsAstNode>& function) {
    VX_FRAME();
    if (consumeOp("...")) {
        function->names->add(expectKind(JsTokenKind::IDENTIFIER, "rest parameter name")->text);
        function->defaults->add(JsAstNode::NONE());
        function->paramPatterns->add(JsAstNode::NONE());
        function->hasRest = true;
        return;
    }
    if (matchKind(JsTokenKind::LBRACE) || matchKind(JsTokenKind::LBRACKET)) {
        Ref<JsAstNode> pattern = parsePattern();
        function->names->add(String::empty());
        function->paramPatterns->add(std::move(pattern));
    } else {
        function->names->add(expectKind(JsTokenKind::IDENTIFIER, "parameter name")->text);
        function->paramPatterns->add(JsAstNode::NONE());
    }
    function->defaults->add(consumeOp("=") ? parseAssignment() : JsAstNode::NONE());
}

}  // namespace Vx::Js
