// RiDir::Syntax::JsonTokenizer: colours JSON, one line at a time.
//
// The scanning is the JSON library's line lexer; this class only gives each token a scope.
// Its one decision of its own is whether a string is an object key: it is when the next
// token of the same line, past the string's escapes, is a colon. A key whose colon stands on
// the next line is therefore coloured as a value. Escape runs follow their string's run and
// lie inside it. Nothing crosses lines, so both state flags pass through unchanged.
#pragma once

#include <cstdint>

#include "foundation/json/JsonToken.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class JsonTokenizer : public SyntaxTokenizer {
    VX_OBJECT(JsonTokenizer, "RiDir.Syntax.JsonTokenizer", SyntaxTokenizer)
public:
    using Tokens = Vx::Collections::List<Vx::Ref<Vx::Json::JsonToken>>;

    JsonTokenizer() = default;

    Vx::Ref<TokenizerState> defaultState() const override { return TokenizerState::initial(); }
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;

    // Whether the token at index (a string) is an object key.
    static bool isKeyAt(const Tokens& tokens, int32_t index);
    // The scope of a token kind other than a string, or null.
    static const Vx::Ref<Vx::Lang::String>& scopeOf(int32_t kind);

    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }
};

}  // namespace RiDir::Syntax
