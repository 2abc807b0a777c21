// RiDir::Syntax::PascalTokenizer: the line tokenizer for Pascal.
//
// Pascal has two block comments, { } and (* *), and each is carried to the next line in a flag
// of its own: inBlockComment for braces, inSecondBlock for (* *); at most one is open at a time.
// A brace comment whose "{" is followed by "$" is a compiler directive, but only on the line it
// opens on. Braces are comment delimiters, never punctuation. Words ignore case: a word is
// lowered before its set is consulted, control keywords first.
#pragma once

#include <cstdint>

#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class PascalTokenizer : public SyntaxTokenizer {
    VX_OBJECT(PascalTokenizer, "RiDir.Syntax.PascalTokenizer", SyntaxTokenizer)
public:
    PascalTokenizer() = default;

    Vx::Ref<TokenizerState> defaultState() const override { return TokenizerState::initial(); }
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;
    // Every scope name this tokenizer gives a run.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // Fills the class-wide word sets on the first call; setsReady is set after the last word,
    // so a fill cut short by a failure is done again by the next call.
    static void ensureSets();

    static constexpr bool isIdentStart(uint16_t u) noexcept { return ScanSteps::isAsciiLetter(u) || u == '_'; }
    static constexpr bool isIdentCont(uint16_t u) noexcept { return isIdentStart(u) || ScanSteps::isDigit(u); }

private:
    static inline bool setsReady = false;
    static ScanSteps::WordSet& controlKeywords();
    static ScanSteps::WordSet& operatorKeywords();
    static ScanSteps::WordSet& languageConstants();
    static ScanSteps::WordSet& supportTypes();
};

}  // namespace RiDir::Syntax
