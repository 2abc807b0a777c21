// Vx::Script::ScriptParser: recursive descent from tokens to a PROGRAM tree.
//
// A syntax error never stops the parse: it is recorded as "line N: message" and a best-effort
// node stands in for the faulty construct, so one run reports every error. Nesting is bounded
// by what is left of the thread's stack (Lang::StackFloor), checked at every recursive step:
// once the floor is reached the rest of the input is dropped with one error. A chain of binary
// operators or of member accesses is read by a loop, so its length takes no stack; it becomes
// a left-deep spine that the compiler and the node destructor also walk by loops. Binary
// operators are read by their binding levels (parseBinary), one call per level an operand
// actually meets rather than one per level of the grammar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/lang/String.h"
#include "script/lexer/ScriptLexer.h"
#include "script/lexer/ScriptToken.h"
#include "script/parser/ScriptNode.h"

namespace Vx::Script {

class ScriptParser : public Lang::Object {
    VX_OBJECT(ScriptParser, "Vx.Script.ScriptParser", Lang::Object)
public:
    ScriptParser() = default;
    ~ScriptParser() override;

    // The tree of a token list as tokenize gives it (an END token ends it; one is added when
    // missing).
    Ref<ScriptNode> parse(std::vector<ScriptToken> tokens);
    // The tree of a source, whose tokens are read one at a time as the parse goes, so the
    // parse never holds the whole list.
    Ref<ScriptNode> parse(const Ref<Lang::String>& source);
    // The input nested deeper than the stack allows and the parse stopped there: the tree is
    // cut short.
    bool abandoned() const { return tooDeep_; }

    // The tokens the parse has moved past: the current token is the pos-th, from 0.
    int32_t pos = 0;
    std::vector<Ref<Lang::String>> errors;

private:
    class Nest;

    Ref<ScriptNode> parseProgram(size_t expectedTokens);
    const ScriptToken& peek() const { return current_; }
    // The token after the current one, from the list or the reader.
    ScriptToken fetch();
    // Drops the rest of the input: the current token becomes the END token.
    void skipToEnd();
    int32_t peekKind() const { return peek().kind; }
    bool peekIsKeyword(std::string_view word) const;
    bool peekIsOp(std::string_view op) const;
    void advance();
    Ref<Lang::String> expectIdentifier(std::string_view what);
    void expectColon();
    void expectKind(int32_t kind, std::string_view spelled);
    void error(const std::string& message);
    Ref<ScriptNode> node(int32_t kind, int32_t line);
    // Appends a child, growing the parent's list in the slab.
    void add(ScriptNode& parent, Ref<ScriptNode> child);
    // `bytes` from the current slab, opening another when it is full, and their offset in it;
    // null for a size that no slab takes.
    void* place(size_t bytes, uint32_t& offset);

    Ref<ScriptNode> parseClassDecl();
    Ref<ScriptNode> parseMethodDecl();
    Ref<ScriptNode> parseTypeRef();
    Ref<ScriptNode> parseBlock();
    Ref<ScriptNode> parseStatement();
    Ref<ScriptNode> parseIf();
    Ref<ScriptNode> parseExpression();
    Ref<ScriptNode> parseUnary();
    Ref<ScriptNode> parsePostfix();
    Ref<ScriptNode> parsePrimary();
    void parseCallArgsInto(ScriptNode& target);
    // The binary operators of `lowest` binding level and tighter, over unary operands.
    Ref<ScriptNode> parseBinary(int32_t lowest);

    // Where the tokens come from: the rest of a list, or a reader of the source.
    ScriptLexer lexer_;
    std::vector<ScriptToken> list_;
    size_t listAt_ = 0;
    std::optional<ScriptLexer::Reader> reader_;
    ScriptToken current_{0, Lang::String::empty()};
    bool ended_ = false;
    // The slab the nodes are placed in now; nodes too large for a slab come from malloc.
    Json::JsonSlab* slab_ = nullptr;
    size_t nextSlabSize_ = 0;
    size_t expectedTokens_ = 0;

    // Once a step finds the stack at its floor the parse is abandoned (tooDeep_).
    uintptr_t stackFloor_ = 0;
    bool tooDeep_ = false;
};

}  // namespace Vx::Script
