// RiDir::Syntax::VelinTokenizer: the line scanner of Velin, the language the IDE is written in.
//
// Block and line comments, double- and single-quoted strings, numbers with their type suffixes
// (no hexadecimal form), keywords, language constants and variables, the built-in types, and
// braces. The word after "class", "interface", "enum", "struct" or "primitive" on the same line
// is a type name, after "fun" or "op" a function name, after "namespace" or "import" a
// namespace; any other word that begins with a capital letter is a type name, and a word
// followed by "(" a function. Only inBlockComment crosses lines.
#pragma once

#include "foundation/collections/HashSet.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class VelinTokenizer : public SyntaxTokenizer {
    VX_OBJECT(VelinTokenizer, "RiDir.Syntax.VelinTokenizer", SyntaxTokenizer)
public:
    using WordSet = Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>;

    VelinTokenizer() = default;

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
    static bool isUpper(uint16_t c) noexcept;

    static inline bool setsReady = false;
    static inline Vx::Ref<WordSet> controlKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> declarationKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageConstants = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageVariables = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> builtinTypes = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> typeIntroducers = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> functionIntroducers = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> namespaceIntroducers = Vx::make<WordSet>();
};

}  // namespace RiDir::Syntax
