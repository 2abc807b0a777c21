// RiDir::Syntax::RexxTokenizer: the line tokenizer for REXX and ARexx scripts.
//
// Symbols may hold "." (stem names such as list.i are one word) and ignore case: a symbol is
// lowered before the instruction keywords and then the sub-keywords are consulted. A symbol
// followed by "(" or ":" is a call or a label. Strings have no escape: a doubled quote closes
// the string and opens the next. Comments do not nest; only a "/*" comment crosses lines,
// in inBlockComment.
#pragma once

#include <cstdint>

#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class RexxTokenizer : public SyntaxTokenizer {
    VX_OBJECT(RexxTokenizer, "RiDir.Syntax.RexxTokenizer", SyntaxTokenizer)
public:
    RexxTokenizer() = default;

    Vx::Ref<TokenizerState> defaultState() const override { return TokenizerState::initial(); }
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;
    // Every scope name this tokenizer gives a run.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // Fills the class-wide word sets on the first call; setsReady is set after the last word.
    static void ensureSets();

    static constexpr bool isIdentStart(uint16_t u) noexcept {
        return ScanSteps::isAsciiLetter(u) || u == '_' || u == '!' || u == '?' || u == '@';
    }
    static constexpr bool isIdentCont(uint16_t u) noexcept {
        return isIdentStart(u) || ScanSteps::isDigit(u) || u == '.';
    }

private:
    static inline bool setsReady = false;
    static ScanSteps::WordSet& controlKeywords();
    static ScanSteps::WordSet& languageConstants();
};

}  // namespace RiDir::Syntax
