// RiDir::Syntax::XmlTokenizer: the line tokenizer for XML.
//
// Comments and CDATA sections cross lines, in inBlockComment and inSecondBlock. Within a line
// an in-tag flag runs from a start or end tag's name to its ">": there attribute names and
// quoted values are marked; outside, only references ("&...;") are, and text gets no run. A tag
// that goes on on the next line is not followed there: that line starts outside any tag.
// Declarations and processing instructions are marked to their close or the line's end.
#pragma once

#include <cstdint>

#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class XmlTokenizer : public SyntaxTokenizer {
    VX_OBJECT(XmlTokenizer, "RiDir.Syntax.XmlTokenizer", SyntaxTokenizer)
public:
    XmlTokenizer() = default;

    Vx::Ref<TokenizerState> defaultState() const override { return TokenizerState::initial(); }
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;
    // Every scope name this tokenizer gives a run.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // Whether the line holds the ASCII text at pos, unit for unit.
    static bool matchesAt(const LineText& text, int32_t pos, const char* ascii) noexcept {
        return text.matches(pos, ascii);
    }

    static constexpr bool isNameStart(uint16_t u) noexcept {
        return ScanSteps::isAsciiLetter(u) || u == '_' || u == ':';
    }
    static constexpr bool isNameCont(uint16_t u) noexcept {
        return isNameStart(u) || ScanSteps::isDigit(u) || u == '-' || u == '.';
    }
};

}  // namespace RiDir::Syntax
