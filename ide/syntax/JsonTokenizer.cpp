/*
 * Turns the tokens of the JSON line lexer into scoped runs. tokenizeLine lets beginLine set up the
 * result, lexes the line and picks a scope per token: strings go through isKeyAt, other kinds
 * through a table indexed by kind. The scope strings of that table are built on first use and
 * shared from then on, and scopeNames reports the same scopes as a list.
 */
#include "ide/syntax/JsonTokenizer.h"

#include "foundation/json/JsonLexer.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Json::JsonTokenKind;
using Vx::Lang::String;

namespace {

const Ref<String>& keyScope() { return VX_STR("support.type.property-name.json"); }
const Ref<String>& stringScope() { return VX_STR("string.quoted.double.json"); }

// By token kind; the string's scope depends on whether it is a key.
const char* const kindScopes[] = {
    nullptr,                              // STRING
    "constant.character.escape.json",     // ESCAPE
    "constant.numeric.json",              // NUMBER
    "constant.language.json",             // BOOL
    "constant.language.json",             // NULL_
    "punctuation.section.braces.json",    // LEFT_BRACE
    "punctuation.section.braces.json",    // RIGHT_BRACE
    "punctuation.section.brackets.json",  // LEFT_BRACKET
    "punctuation.section.brackets.json",  // RIGHT_BRACKET
    "punctuation.separator.json",         // COMMA
    "punctuation.separator.json",         // COLON
};
constexpr int32_t kindCount = static_cast<int32_t>(sizeof kindScopes / sizeof kindScopes[0]);

// The scope strings of kindScopes, made once.
const Ref<String>* kindScopeStrings() {
    static const auto strings = [] {
        // A plain array cannot be returned from the lambda by value; a struct around it can.
        struct Table {
            Ref<String> scopes[kindCount];
        } table;
        for (int32_t k = 0; k < kindCount; k++)
            if (kindScopes[k]) table.scopes[k] = String::fromUtf8(kindScopes[k]);
        return table;
    }();
    return strings.scopes;
}

}  // namespace

const Ref<String>& JsonTokenizer::scopeOf(int32_t kind) {
    static const Ref<String> none;
    // STRING is turned away too, since its scope depends on the tokens after it. A kind past the
    // table's end must not be used as an index.
    if (kind <= JsonTokenKind::STRING || kind >= kindCount) return none;
    return kindScopeStrings()[kind];
}

bool JsonTokenizer::isKeyAt(const Tokens& tokens, int32_t index) {
    // The line "a\n": 1 gives string, escape, colon, number: from index 0 the escape is skipped
    // and the colon makes the string a key. In ["a", 1] the comma answers no, and so does the end
    // of the line.
    for (int32_t i = index + 1; i < tokens.getSize(); i++) {
        int32_t kind = tokens.get(i)->kind;
        if (kind == JsonTokenKind::ESCAPE) continue;
        return kind == JsonTokenKind::COLON;
    }
    return false;
}

Ref<TokenizedLine> JsonTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    Ref<Tokens> tokens = Vx::Json::JsonLexer::lexLine(line);
    for (int32_t i = 0; i < tokens->getSize(); i++) {
        const Vx::Json::JsonToken& token = *tokens->get(i);
        const Ref<String>& scope = token.kind == JsonTokenKind::STRING
                                       ? (isKeyAt(*tokens, i) ? keyScope() : stringScope())
                                       : scopeOf(token.kind);
        // A kind without a scope comes back as null and gets no run.
        if (scope) result->add(token.start, token.length, scope);
    }
    return result;
}

const SyntaxTokenizer::ScopeNames& JsonTokenizer::scopeNames() {
    static const Ref<ScopeNames> names = [] {
        auto list = Vx::make<ScopeNames>();
        // Added by hand because the string's slot in the table is null and the loop below passes
        // over it.
        list->add(keyScope());
        list->add(stringScope());
        for (int32_t k = 0; k < kindCount; k++)
            if (kindScopeStrings()[k] && !list->contains(kindScopeStrings()[k])) list->add(kindScopeStrings()[k]);
        return list;
    }();
    return *names;
}

}  // namespace RiDir::Syntax
