// RiDir::Syntax::CssTokenizer: the line tokenizer for style sheets, CSS and the SCSS additions.
//
// It keeps no word lists and classifies by shape: "@" at-rules, "$" variables, "!" flags, "#"
// words (a colour when the word is 3, 4, 6 or 8 hex digits, an id selector otherwise), "."
// class names, numbers with their unit, and identifiers by what follows them (":" makes a
// property name, "(" a function). Only a "/*" comment crosses lines, in inBlockComment.
#pragma once

#include <cstdint>

#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class CssTokenizer : public SyntaxTokenizer {
    VX_OBJECT(CssTokenizer, "RiDir.Syntax.CssTokenizer", SyntaxTokenizer)
public:
    CssTokenizer() = default;

    Vx::Ref<TokenizerState> defaultState() const override { return TokenizerState::initial(); }
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;
    // Every scope name this tokenizer gives a run.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // The hex-colour test on the units [start, start + count): 3, 4, 6 or 8 hex digits.
    static bool isColorHex(const LineText& text, int32_t start, int32_t count) noexcept;

    static constexpr bool isIdentStart(uint16_t u) noexcept {
        return ScanSteps::isAsciiLetter(u) || u == '_' || u == '-';
    }
    static constexpr bool isIdentCont(uint16_t u) noexcept { return isIdentStart(u) || ScanSteps::isDigit(u); }
};

}  // namespace RiDir::Syntax
