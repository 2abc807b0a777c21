// RiDir::Syntax::YamlTokenizer: the line tokenizer for YAML.
//
// Each line stands alone: nothing crosses lines, so block scalars, flow collections, anchors
// and tags are classified like any other text. A line may be a comment, a document marker,
// sequence dashes, a mapping key (up to the first ":" that ends the line or meets a blank,
// quotes respected) and a value, which is classified as a whole: a quoted string, a language
// constant, a number, or nothing. A "#" starts a comment only after a blank, and never as the
// first character of a value. Scope names carry no language segment.
#pragma once

#include <cstdint>

#include "ide/syntax/LineText.h"
#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class YamlTokenizer : public SyntaxTokenizer {
    VX_OBJECT(YamlTokenizer, "RiDir.Syntax.YamlTokenizer", SyntaxTokenizer)
public:
    YamlTokenizer() = default;

    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;
    // Every scope name this tokenizer gives a run.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    static constexpr bool isSpace(uint16_t u) noexcept { return ScanSteps::isBlank(u); }
    // "---" or "..." at pos, followed by a blank or ending at `end`.
    static bool isMarker(const LineText& text, int32_t pos, int32_t end) noexcept;
    // Adds the runs of the value that starts at `from`: the value's own run and a comment after it.
    static void tokenizeValue(const LineText& text, int32_t from, int32_t end, TokenizedLine& result);
    // Tests of the units [start, start + count).
    static bool isConst(const LineText& text, int32_t start, int32_t count) noexcept;
    static bool isNumber(const LineText& text, int32_t start, int32_t count) noexcept;
};

}  // namespace RiDir::Syntax
