/*
 * Builds a PROGRAM tree from script tokens by recursive descent, looking at one token at a time.
 * Both parse methods set up a token source, a list or a lexer's reader, and meet in parseProgram,
 * which resets the state of the last run. The grammar methods look at current_ through peek and
 * move on through advance, which draws the next token from fetch. A failed expectation records an
 * error and leaves the token where it is, so the loops must see to their own progress. Nodes and
 * their child lists get their memory from place, in slabs that carry over from one parse to the
 * next.
 */
#include "script/parser/ScriptParser.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/StackFloor.h"
#include "script/lexer/ScriptTokenKind.h"
#include "script/parser/ScriptNodeKind.h"

namespace Vx::Script {

using Lang::String;
using K = ScriptNodeKind;
using T = ScriptTokenKind;

// One recursive step. When the stack has reached its floor the parser records one error and
// jumps to the end of the input, where every loop of the grammar stops.
class ScriptParser::Nest {
public:
    explicit Nest(ScriptParser& parser) {
        if (Lang::StackFloor::reached(parser.stackFloor_) && !parser.tooDeep_) [[unlikely]] {
            // The error is recorded before the flag is set, because error() drops messages once
            // tooDeep_ is true.
            parser.error("nesting too deep");
            parser.tooDeep_ = true;
        }
        // Steps begun while the calls unwind come here too; they find the END token already
        // current and change nothing.
        if (parser.tooDeep_) [[unlikely]]
            parser.skipToEnd();
    }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
};

Ref<ScriptNode> ScriptParser::parse(std::vector<ScriptToken> list) {
    VX_FRAME();
    list_ = std::move(list);
    if (list_.empty() || list_.back().kind != T::END) list_.emplace_back(T::END, String::empty());
    listAt_ = 0;
    // fetch prefers a reader to the list, so one left from an earlier parse of a source has to go.
    reader_.reset();
    return parseProgram(list_.size());
}

Ref<ScriptNode> ScriptParser::parse(const Ref<String>& source) {
    VX_FRAME();
    list_.clear();
    listAt_ = 0;
    reader_.emplace(lexer_, source);
    // About one token for every three characters of an ordinary source.
    return parseProgram(source ? static_cast<size_t>(source->length()) / 3 : 0);
}

Ref<ScriptNode> ScriptParser::parseProgram(size_t expectedTokens) {
    // This has to precede the first fetch, which gives nothing but END tokens while ended_ is set.
    ended_ = false;
    current_ = fetch();
    pos = 0;
    errors.clear();
    // The floor belongs to the running thread, so it is taken anew for each parse.
    stackFloor_ = Lang::StackFloor::ofThisThread();
    tooDeep_ = false;
    // place reads this when it opens the parser's first slab, so it must be set before the root
    // node is made. Later parses go on in the slab at hand and do not use it.
    expectedTokens_ = expectedTokens;
    auto root = node(K::PROGRAM, 0);
    if (peekIsKeyword("namespace")) {
        advance();
        // The dotted name is joined into one text: namespace a.b.c gives the root the text
        // "a.b.c". Without a namespace the root's text is left as it was made.
        std::string name(expectIdentifier("namespace name")->view());
        while (peekKind() == T::DOT) {
            advance();
            name += ".";
            name += expectIdentifier("namespace segment")->view();
        }
        root->text = String::fromUtf8(name);
    }
    // Both branches consume at least one token, which is what ends this loop. A stray token costs
    // one error and the search for "class" goes on behind it.
    while (peekKind() != T::END) {
        if (peekIsKeyword("class")) {
            add(*root, parseClassDecl());
        } else {
            error("expected 'class', got '" + peek().text->toStdString() + "'");
            advance();
        }
    }
    return root;
}

ScriptToken ScriptParser::fetch() {
    if (!ended_) {
        if (reader_) return reader_->next();
        // The token is moved out, so a list can be read once.
        if (listAt_ < list_.size()) return std::move(list_[listAt_++]);
    }
    // The END token made here takes the line of the token before it, so errors at the end of the
    // input still name a useful line.
    return ScriptToken(T::END, String::empty(), current_.line);
}

// Dropped tokens are not counted in pos, and ended_ stays set until the next parse begins.
void ScriptParser::skipToEnd() {
    if (current_.kind == T::END) return;
    ended_ = true;
    current_ = fetch();
}

bool ScriptParser::peekIsKeyword(std::string_view word) const {
    // The kind is tested as well as the text, so a string literal that reads "class" is not taken
    // for the keyword.
    return peek().kind == T::KEYWORD && peek().text->view() == word;
}

bool ScriptParser::peekIsOp(std::string_view op) const { return peek().kind == T::OP && peek().text->view() == op; }

void ScriptParser::advance() {
    // At END neither pos nor the token changes. A loop that waits for a closing token must
    // therefore test for END too, or it would never stop.
    if (current_.kind == T::END) return;
    pos++;
    current_ = fetch();
}

Ref<String> ScriptParser::expectIdentifier(std::string_view what) {
    if (peekKind() == T::IDENT) {
        Ref<String> text = peek().text;
        advance();
        return text;
    }
    error("expected " + std::string(what) + ", got '" + peek().text->toStdString() + "'");
    return VX_STR("?");
}

void ScriptParser::expectColon() {
    if (peekKind() == T::COLON)
        advance();
    else
        error("expected ':'");
}

void ScriptParser::expectKind(int32_t kind, std::string_view spelled) {
    if (peekKind() == kind)
        advance();
    else
        error("expected '" + std::string(spelled) + "', got '" + peek().text->toStdString() + "'");
}

void ScriptParser::error(const std::string& message) {
    // Once too deep the parse has jumped to the end; what is missing there is not the
    // writer's error.
    if (tooDeep_) return;
    errors.push_back(String::fromUtf8("line " + std::to_string(peek().line) + ": " + message));
}

ScriptParser::~ScriptParser() {
    if (slab_) slab_->close();
}

void* ScriptParser::place(size_t bytes, uint32_t& offset) {
    // Set before the early return, so that node and add have a defined offset to pass on with
    // memory that is not from a slab.
    offset = 0;
    // What is larger than an eighth of an ordinary slab comes from malloc, so a slab wastes
    // little at its end.
    if (bytes > Json::JsonSlab::maxSize / 8) return nullptr;
    void* memory = slab_ ? slab_->take(bytes) : nullptr;
    if (!memory) {
        // The first slab is sized to the tokens: a small script gets a small slab, a large one
        // a single slab of huge pages for its whole tree (about 56 bytes of nodes and lists
        // for each token). The later ones double up to the largest ordinary slab.
        size_t size = nextSlabSize_;
        if (size == 0) {
            // At most 256 MiB, far inside the reach of a slab's 32-bit offsets.
            size_t estimate = Json::JsonSlab::round(56 * std::min<size_t>(expectedTokens_, 4 << 20) + 1024);
            // An estimate above the ordinary maximum is kept only if it fills at least one huge
            // page; one in between is cut to the maximum, and further slabs make up the rest.
            size = estimate > Json::JsonSlab::maxSize && estimate < Json::JsonSlab::hugePage ? Json::JsonSlab::maxSize
                                                                                             : estimate;
        }
        Json::JsonSlab* fresh = Json::JsonSlab::open(size);
        if (slab_) slab_->close();
        slab_ = fresh;
        // A huge first slab is followed by one of the ordinary maximum, since its doubled size
        // lies above that.
        nextSlabSize_ = size * 2 > Json::JsonSlab::maxSize ? Json::JsonSlab::maxSize : size * 2;
        memory = slab_->take(bytes);
    }
    offset = slab_->offsetOf(memory);
    return memory;
}

Ref<ScriptNode> ScriptParser::node(int32_t kind, int32_t line) {
    uint32_t offset;
    // A node's rounded size has to stay within the limit of place, as the node is built in the
    // result without a test for null.
    void* memory = place(Json::JsonSlab::round(sizeof(ScriptNode)), offset);
    Ref<ScriptNode> made(::new (memory) ScriptNode(kind, offset));
    made->line = line;
    return made;
}

void ScriptParser::add(ScriptNode& parent, Ref<ScriptNode> child) {
    ScriptNode::Children& children = parent.children;
    if (children.full()) {
        // Capacities run 2, 4, 8, so a fifth child brings the second move of a filled list. A leaf
        // never gets here and takes no list memory.
        uint32_t capacity = children.capacity() ? children.capacity() * 2 : 2;
        size_t bytes = Json::JsonSlab::round(sizeof(Ref<ScriptNode>) * capacity);
        uint32_t offset;
        void* memory = place(bytes, offset);
        if (!memory) {
            // Only a list too long for a slab comes here, with the offset 0 that place has set.
            memory = std::malloc(bytes);
            if (!memory) Lang::Failures::outOfMemory();
        }
        children.moveTo(memory, capacity, offset);
    }
    children.push_back(std::move(child));
}

Ref<ScriptNode> ScriptParser::parseClassDecl() {
    Nest nest(*this);
    advance();
    int32_t line = peek().line;
    // The children are the constructor's fields first, then the fields and methods of the body in
    // source order. A FIELD holds its type and, after it, an initializer if one is written.
    auto cls = node(K::CLASS, line);
    cls->text = expectIdentifier("class name");
    if (peekKind() == T::LPAREN) {
        advance();
        while (peekKind() != T::RPAREN && peekKind() != T::END) {
            int32_t before = pos;
            if (peekIsKeyword("var"))
                advance();
            else
                error("primary-constructor params must be 'var name: Type'");
            auto field = node(K::FIELD, peek().line);
            // What flag 1 says depends on the kind: a constructor parameter on a FIELD, a static
            // method on a METHOD, a trailing "?" on a TYPE_REF.
            field->flag = 1;
            field->text = expectIdentifier("field name");
            expectColon();
            add(*field, parseTypeRef());
            add(*cls, field);
            if (peekKind() == T::COMMA) advance();
            // A token that starts no parameter would be met again and again: skip it.
            if (pos == before) advance();
        }
        expectKind(T::RPAREN, ")");
    }
    expectKind(T::LBRACE, "{");
    while (peekKind() != T::RBRACE && peekKind() != T::END) {
        bool isStatic = peekIsKeyword("static");
        if (isStatic) advance();
        if (peekIsKeyword("fun")) {
            auto method = parseMethodDecl();
            if (isStatic) method->flag = 1;
            add(*cls, method);
        } else if (peekIsKeyword("var")) {
            advance();
            auto field = node(K::FIELD, peek().line);
            field->text = expectIdentifier("field name");
            expectColon();
            add(*field, parseTypeRef());
            if (peekIsOp("=")) {
                advance();
                add(*field, parseExpression());
            }
            add(*cls, field);
        } else {
            error("expected 'fun' or 'var' in class body, got '" + peek().text->toStdString() + "'");
            advance();
        }
    }
    expectKind(T::RBRACE, "}");
    return cls;
}

Ref<ScriptNode> ScriptParser::parseMethodDecl() {
    Nest nest(*this);
    advance();
    // The children are the PARAM nodes, then the return type, then the body: fun add(a: Int, b:
    // Int): Int { } gives PARAM, PARAM, TYPE_REF, BLOCK.
    auto method = node(K::METHOD, peek().line);
    method->text = expectIdentifier("method name");
    expectKind(T::LPAREN, "(");
    while (peekKind() != T::RPAREN && peekKind() != T::END) {
        int32_t before = pos;
        auto param = node(K::PARAM, peek().line);
        param->text = expectIdentifier("parameter name");
        expectColon();
        add(*param, parseTypeRef());
        add(*method, param);
        if (peekKind() == T::COMMA) advance();
        if (pos == before) advance();
    }
    expectKind(T::RPAREN, ")");
    if (peekKind() == T::COLON) {
        advance();
        add(*method, parseTypeRef());
    } else {
        auto voidType = node(K::TYPE_REF, 0);
        voidType->text = VX_STR("Void");
        add(*method, voidType);
    }
    add(*method, parseBlock());
    return method;
}

Ref<ScriptNode> ScriptParser::parseTypeRef() {
    Nest nest(*this);
    // Type arguments become child TYPE_REF nodes: Map<String, Int>? gives Map with flag 1 and the
    // children String and Int.
    auto type = node(K::TYPE_REF, peek().line);
    type->text = expectIdentifier("type name");
    if (peekIsOp("<")) {
        advance();
        add(*type, parseTypeRef());
        while (true) {
            if (peekKind() == T::COMMA) {
                advance();
                add(*type, parseTypeRef());
            } else if (peekIsOp(">")) {
                advance();
                break;
            } else {
                // This branch also ends the loop at END, which is neither a comma nor ">". The
                // token is left for the caller.
                error("expected '>' to close generic type args");
                break;
            }
        }
    }
    if (peekKind() == T::QUESTION) {
        advance();
        type->flag = 1;
    }
    return type;
}

Ref<ScriptNode> ScriptParser::parseBlock() {
    Nest nest(*this);
    auto block = node(K::BLOCK, peek().line);
    // If the brace is missing, the tokens that follow are still read as statements up to the next
    // "}".
    expectKind(T::LBRACE, "{");
    while (peekKind() != T::RBRACE && peekKind() != T::END) {
        int32_t before = pos;
        auto statement = parseStatement();
        if (statement) add(*block, statement);
        if (pos == before) advance();
    }
    expectKind(T::RBRACE, "}");
    return block;
}

Ref<ScriptNode> ScriptParser::parseStatement() {
    Nest nest(*this);
    if (peekIsKeyword("var")) {
        advance();
        // The type comes before the initializer but may be absent: var x = 1 has one child, var x:
        // Int = 1 has two. A reader of the tree has to tell them apart by kind.
        auto var = node(K::VAR, peek().line);
        var->text = expectIdentifier("variable name");
        if (peekKind() == T::COLON) {
            advance();
            add(*var, parseTypeRef());
        }
        if (peekIsOp("=")) {
            advance();
            add(*var, parseExpression());
        } else {
            error("var '" + var->text->toStdString() + "' needs an initializer");
        }
        return var;
    }
    if (peekIsKeyword("if")) return parseIf();
    if (peekIsKeyword("while")) {
        advance();
        auto loop = node(K::WHILE, peek().line);
        expectKind(T::LPAREN, "(");
        add(*loop, parseExpression());
        expectKind(T::RPAREN, ")");
        add(*loop, parseBlock());
        return loop;
    }
    if (peekIsKeyword("each")) {
        advance();
        // each (items, x) { } keeps x as the node's text, with the expression items and the body
        // as children.
        auto loop = node(K::EACH, peek().line);
        expectKind(T::LPAREN, "(");
        add(*loop, parseExpression());
        expectKind(T::COMMA, ",");
        loop->text = expectIdentifier("loop variable");
        expectKind(T::RPAREN, ")");
        add(*loop, parseBlock());
        return loop;
    }
    if (peekIsKeyword("return")) {
        int32_t line = peek().line;
        advance();
        auto ret = node(K::RETURN, line);
        // Statements have no separator, so the line decides: a value must start on the line of
        // "return". With foo() on the next line, the return is empty and foo() is a statement of
        // its own.
        if (peekKind() != T::RBRACE && peek().line == line) add(*ret, parseExpression());
        return ret;
    }
    // One token of lookahead cannot tell an assignment from a plain expression, so the left side
    // is read first. Parsing stops before "=" because binaryLevel gives it -1. What may stand on
    // the left is not checked here.
    auto e = parseExpression();
    if (peekIsOp("=")) {
        advance();
        auto assign = node(K::ASSIGN, e->line);
        add(*assign, e);
        add(*assign, parseExpression());
        return assign;
    }
    auto statement = node(K::EXPR_STMT, e->line);
    add(*statement, e);
    return statement;
}

Ref<ScriptNode> ScriptParser::parseIf() {
    Nest nest(*this);
    advance();
    // The children are the condition, the block and, if there is an else, a BLOCK or a further IF.
    // An else-if chain therefore nests, in the tree and on the stack.
    auto branch = node(K::IF, peek().line);
    expectKind(T::LPAREN, "(");
    add(*branch, parseExpression());
    expectKind(T::RPAREN, ")");
    add(*branch, parseBlock());
    if (peekIsKeyword("else")) {
        advance();
        if (peekIsKeyword("if"))
            add(*branch, parseIf());
        else
            add(*branch, parseBlock());
    }
    return branch;
}

Ref<ScriptNode> ScriptParser::parseExpression() {
    Nest nest(*this);
    return parseBinary(0);
}

namespace {

// The binding levels of the binary operators, loosest first: || && (== !=) (< <= > >=)
// (+ -) (* / %); -1 for a text that is no binary operator.
int32_t binaryLevel(std::string_view op) noexcept {
    switch (op.size()) {
    case 1:
        switch (op[0]) {
        case '<':
        case '>': return 3;
        case '+':
        case '-': return 4;
        case '*':
        case '/':
        case '%': return 5;
        // "=" and "!" end up here. As -1 lies below any level asked for, they end the loop in
        // parseBinary.
        default: return -1;
        }
    case 2:
        if (op == "||") return 0;
        if (op == "&&") return 1;
        if (op == "==" || op == "!=") return 2;
        if (op == "<=" || op == ">=") return 3;
        return -1;
    default: return -1;
    }
}

}  // namespace

// Operators of one level associate to the left, a chain of them read by the loop; an operand
// binds the tighter operators after it by the call for the next level.
Ref<ScriptNode> ScriptParser::parseBinary(int32_t lowest) {
    Ref<ScriptNode> left = parseUnary();
    // Line ends play no part: a "-" that begins the next line continues the expression.
    while (!tooDeep_ && peekKind() == T::OP) {
        int32_t level = binaryLevel(peek().text->view());
        if (level < lowest) break;
        auto binary = node(K::BINARY, left->line);
        binary->text = peek().text;
        advance();
        add(*binary, left);
        // Asking for level + 1 keeps an equal operator out of the right operand. In a - b - c * d
        // the first "-" (4) reads its right side at 5, which yields b alone; the second reads c *
        // d, as "*" is 5. The result is (a - b) - (c * d).
        add(*binary, parseBinary(level + 1));
        left = binary;
    }
    return left;
}

Ref<ScriptNode> ScriptParser::parseUnary() {
    Nest nest(*this);
    // A sign binds tighter than the binary operators and looser than member access: -a * b is (-a)
    // * b, while -a.b is -(a.b).
    if (peekIsOp("!") || peekIsOp("-")) {
        Ref<String> op = peek().text;
        advance();
        auto unary = node(K::UNARY, peek().line);
        unary->text = op;
        add(*unary, parseUnary());
        return unary;
    }
    return parsePostfix();
}

Ref<ScriptNode> ScriptParser::parsePostfix() {
    // Each turn wraps what has been read so far: a.b.c(1) becomes MEMBER_CALL c, whose first child
    // is MEMBER b over NAME a and whose second is the argument 1.
    Ref<ScriptNode> receiver = parsePrimary();
    while (peekKind() == T::DOT && !tooDeep_) {
        advance();
        Ref<String> name = expectIdentifier("member name");
        Ref<ScriptNode> member;
        if (peekKind() == T::LPAREN) {
            member = node(K::MEMBER_CALL, receiver->line);
            member->text = name;
            add(*member, receiver);
            parseCallArgsInto(*member);
        } else {
            member = node(K::MEMBER, receiver->line);
            member->text = name;
            add(*member, receiver);
        }
        receiver = member;
    }
    return receiver;
}

Ref<ScriptNode> ScriptParser::parsePrimary() {
    Nest nest(*this);
    // This refers to current_ itself, so after advance() it shows the next token. Text, suffix and
    // kind must be taken from it before that.
    const ScriptToken& token = peek();
    int32_t line = token.line;
    switch (token.kind) {
    case T::INT:
    case T::DOUBLE: {
        auto literal = node(token.kind == T::INT ? K::INT_LIT : K::DOUBLE_LIT, line);
        literal->text = token.text;
        literal->text2 = token.suffix;
        advance();
        return literal;
    }
    case T::STRING: {
        auto literal = node(K::STRING_LIT, line);
        literal->text = token.text;
        advance();
        return literal;
    }
    case T::KEYWORD: {
        std::string_view word = token.text->view();
        if (word == "true" || word == "false") {
            auto literal = node(K::BOOL_LIT, line);
            literal->text = token.text;
            advance();
            return literal;
        }
        if (word == "null" || word == "this") {
            // The kind is settled before advance(), because word is a view into the text of the
            // token about to be replaced.
            int32_t kind = word == "null" ? K::NULL_LIT : K::THIS;
            advance();
            return node(kind, line);
        }
        if (word == "new") {
            advance();
            auto made = node(K::NEW, line);
            // The type is the first child and the arguments follow it; a CALL has its arguments
            // alone.
            add(*made, parseTypeRef());
            parseCallArgsInto(*made);
            return made;
        }
        break;
    }
    case T::IDENT: {
        Ref<String> name = token.text;
        advance();
        if (peekKind() == T::LPAREN) {
            auto call = node(K::CALL, line);
            call->text = name;
            parseCallArgsInto(*call);
            return call;
        }
        auto named = node(K::NAME, line);
        named->text = name;
        return named;
    }
    case T::LPAREN: {
        // Parentheses leave no node of their own; the grouping shows in the shape of the tree.
        advance();
        auto e = parseExpression();
        expectKind(T::RPAREN, ")");
        return e;
    }
    default: break;
    }
    if (!tooDeep_) error("unexpected token '" + token.text->toStdString() + "'");
    // Skipping the token gives callers their progress: parseExpression consumes at least one token
    // unless it is at END.
    advance();
    return node(K::NULL_LIT, line);
}

void ScriptParser::parseCallArgsInto(ScriptNode& target) {
    expectKind(T::LPAREN, "(");
    // No check of pos is needed, since parseExpression moves on by itself. The comma is taken if
    // present, so a trailing one is accepted.
    while (peekKind() != T::RPAREN && peekKind() != T::END) {
        add(target, parseExpression());
        if (peekKind() == T::COMMA) advance();
    }
    expectKind(T::RPAREN, ")");
}

}  // namespace Vx::Script
