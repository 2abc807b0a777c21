// RiDir::Syntax::CsharpTokenizer: the line scanner of C#.
//
// Preprocessor directives, block and line comments (documentation comments among them),
// character literals, string literals plain, interpolated ("$" prefix) and verbatim (at-sign
// prefix, doubled quotes, no escapes), verbatim identifiers, numbers with "_" separators and
// suffixes, keywords with the query keywords, the built-in and common library types, and braces.
// The word after "class", "struct", "namespace" and their kin on the same line is a type or
// namespace name, and a word followed by "(" a function. Only inBlockComment crosses lines.
#pragma once

#include "foundation/collections/HashSet.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class CsharpTokenizer : public SyntaxTokenizer {
    VX_OBJECT(CsharpTokenizer, "RiDir.Syntax.CsharpTokenizer", SyntaxTokenizer)
public:
    using WordSet = Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>;

    CsharpTokenizer() = default;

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
    static inline Vx::Ref<WordSet> builtinTypes = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> typeIntroducers = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> namespaceIntroducers = Vx::make<WordSet>();
};

}  // namespace RiDir::Syntax
