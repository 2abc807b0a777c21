// RiDir::Syntax::JsTokenizer: the line scanner of JavaScript.
//
// Block and line comments, double-quoted, single-quoted and template strings (interpolations
// stay inside the template's run), numbers, keywords, language constants and variables, the
// built-in globals with the extension host object "dovra", braces, and a word followed by "("
// as a function. "$" belongs to words. There is no notion of operators or regular-expression
// literals: a slash that opens no comment is stepped over. Only inBlockComment crosses lines.
#pragma once

#include "foundation/collections/HashSet.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class JsTokenizer : public SyntaxTokenizer {
    VX_OBJECT(JsTokenizer, "RiDir.Syntax.JsTokenizer", SyntaxTokenizer)
public:
    using WordSet = Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>;

    JsTokenizer() = default;

    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;

    // Every scope a run of this tokenizer can carry.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // Fills the word sets on the first call of any instance.
    static void ensureSets();

    static bool isIdentStart(uint16_t c) noexcept;
    static bool isIdentCont(uint16_t c) noexcept;
    static bool isDigit(uint16_t c) noexcept;
    static bool isHexDigit(uint16_t c) noexcept;

    static inline bool setsReady = false;
    static inline Vx::Ref<WordSet> controlKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> declarationKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageConstants = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageVariables = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> supportTypes = Vx::make<WordSet>();
};

}  // namespace RiDir::Syntax
