// RiDir::Syntax::MakefileTokenizer: the line tokenizer for makefiles.
//
// A line is read by its start: a tab starts a recipe line, marked whole; otherwise the line may
// start with a comment, a directive word and a rule's targets (up to the rule's colon, which
// an assignment's ":=" is not), and the rest is scanned for variable references, assignment
// operators, colons, braces and a trailing comment. Nothing crosses lines. A directive line
// that also holds a rule colon gets a directive run and a target run from the same position,
// the one case of overlapping runs: the editor's forward walk paints the directive word in its
// own colour and the rest of the targets in the target colour.
#pragma once

#include <cstdint>

#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class MakefileTokenizer : public SyntaxTokenizer {
    VX_OBJECT(MakefileTokenizer, "RiDir.Syntax.MakefileTokenizer", SyntaxTokenizer)
public:
    MakefileTokenizer() = default;

    Vx::Ref<TokenizerState> defaultState() const override { return TokenizerState::initial(); }
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;
    // Every scope name this tokenizer gives a run.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // Fills the class-wide directive set on the first call; setsReady is set after the last word.
    static void ensureSets();
    // The position of the rule's colon searched from `from`, or -1: a comment or an
    // assignment's ":=" ends the search, and variable references are passed over whole.
    static int32_t findTargetColon(const LineText& text, int32_t from) noexcept;

    static constexpr bool isIdentStart(uint16_t u) noexcept { return ScanSteps::isAsciiLetter(u) || u == '_'; }
    static constexpr bool isIdentCont(uint16_t u) noexcept {
        return isIdentStart(u) || ScanSteps::isDigit(u) || u == '-' || u == '.';
    }

private:
    static inline bool setsReady = false;
    static ScanSteps::WordSet& directives();
};

}  // namespace RiDir::Syntax
