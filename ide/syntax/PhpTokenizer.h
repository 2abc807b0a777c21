// RiDir::Syntax::PhpTokenizer: the line scanner of PHP.
//
// The whole file is read as PHP: the opening tags ("<?" with "=" or a word) and the closing
// "?>" are coloured where they stand, and text outside them is scanned by the same rules.
// Block comments, "//" and "#" line comments, variables ("$" and a name; "$this" apart),
// double-quoted, single-quoted and backquoted strings (the backslash escapes in all three),
// numbers, keywords, language constants, type names, braces, and a word followed by "(" as a
// function. Only inBlockComment crosses lines; being inside the tags is not tracked.
#pragma once

#include "foundation/collections/HashSet.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class PhpTokenizer : public SyntaxTokenizer {
    VX_OBJECT(PhpTokenizer, "RiDir.Syntax.PhpTokenizer", SyntaxTokenizer)
public:
    using WordSet = Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>;

    PhpTokenizer() = default;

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
    static inline Vx::Ref<WordSet> supportTypes = Vx::make<WordSet>();
};

}  // namespace RiDir::Syntax
