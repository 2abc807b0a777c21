// RiDir::Syntax::AsmTokenizer: the line tokenizer for assembler source.
//
// One scanner serves 68k, x86 and ARM alike and knows no mnemonics: the first word of a
// statement is its instruction or directive, a word followed by a colon is a label (and the word
// after a label still counts as the first), and a word of the one register set that covers the
// three families is a register. Only a "/*" comment crosses lines, in inBlockComment. A "#" is
// an immediate when a digit, "$" or sign follows it, and a line comment otherwise.
#pragma once

#include <cstdint>

#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class AsmTokenizer : public SyntaxTokenizer {
    VX_OBJECT(AsmTokenizer, "RiDir.Syntax.AsmTokenizer", SyntaxTokenizer)
public:
    AsmTokenizer() = default;

    Vx::Ref<TokenizerState> defaultState() const override { return TokenizerState::initial(); }
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;
    // Every scope name this tokenizer gives a run.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // Fills the class-wide register set on the first call; setsReady is set after the last name.
    static void ensureSets();
    // Adds prefix followed by the decimal text of every n from `from` to `to`, both included.
    static void addRange(ScanSteps::WordSet& set, const char* prefix, int32_t from, int32_t to);
    // Whether the first unit from `from` on that is not a blank, before `end`, is ":".
    static bool colonFollows(const LineText& text, int32_t from, int32_t end) noexcept;

    static constexpr bool isIdentStart(uint16_t u) noexcept { return ScanSteps::isAsciiLetter(u) || u == '_'; }
    static constexpr bool isIdentCont(uint16_t u) noexcept {
        return isIdentStart(u) || ScanSteps::isDigit(u) || u == '$' || u == '.';
    }

private:
    static inline bool setsReady = false;
    static ScanSteps::WordSet& registers();
};

}  // namespace RiDir::Syntax
