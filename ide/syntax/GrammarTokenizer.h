// RiDir::Syntax::GrammarTokenizer: a line tokenizer driven by a small JSON grammar.
//
// A grammar names comment delimiters, string rules, keyword lists by scope and switches for
// numbers, function calls, annotations, tags and braces. Each position of a line is tried
// against those in a fixed order (block comment, line comment, string, annotation, number,
// identifier, tag, brace); the first that matches makes a run and the scan goes on after it.
// Only a block comment crosses lines, through the state's inBlockComment; strings end at the
// line end. Every step advances by at least one unit, whatever the grammar: empty block
// comment delimiters and empty string starts count as absent (an empty delimiter would match
// everywhere without consuming anything). A grammar is used whole or not at all: load answers
// null for any file it cannot take completely, and the tokenizer is not changed after it.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "ide/syntax/GrammarStringRule.h"
#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class LineText;

class GrammarTokenizer : public SyntaxTokenizer {
    VX_OBJECT(GrammarTokenizer, "RiDir.Syntax.GrammarTokenizer", SyntaxTokenizer)
public:
    GrammarTokenizer() = default;

    // The grammar in the file at path, or null when the file is missing, a folder, empty,
    // unreadable or not a grammar. Prints nothing: the caller reports.
    static Vx::Ref<GrammarTokenizer> load(const Vx::Ref<Vx::Lang::String>& path);
    // The grammar in a JSON text, or null when it is not one (load's reading, after the file).
    static Vx::Ref<GrammarTokenizer> fromText(const Vx::Ref<Vx::Lang::String>& text);

    Vx::Ref<TokenizerState> defaultState() const override { return TokenizerState::initial(); }
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;
    // The fixed scopes and those the grammar's string rules and keyword lists name.
    const ScopeNames& emittedScopes() const override;

    // Whether the line holds text at position (an empty text matches at 0 to the length).
    static bool matchesAt(const Vx::Ref<Vx::Lang::String>& line, int32_t position,
                          const Vx::Ref<Vx::Lang::String>& text);

    static constexpr bool isIdentStart(uint16_t c) noexcept {
        return ScanSteps::isAsciiLetter(c) || c == '_' || c == '$';
    }
    static constexpr bool isDigit(uint16_t c) noexcept { return ScanSteps::isDigit(c); }
    static constexpr bool isIdentCont(uint16_t c) noexcept { return isIdentStart(c) || isDigit(c); }
    static constexpr bool isHexDigit(uint16_t c) noexcept { return ScanSteps::isHexDigit(c); }
    static constexpr bool isTagNameChar(uint16_t c) noexcept {
        return ScanSteps::isAsciiLetter(c) || isDigit(c) || c == '-' || c == ':' || c == '_';
    }

    Vx::Ref<Vx::Lang::String> lineComment;
    Vx::Ref<Vx::Lang::String> blockCommentStart;
    Vx::Ref<Vx::Lang::String> blockCommentEnd;
    const Vx::Ref<Vx::Collections::List<Vx::Ref<GrammarStringRule>>> strings =
        Vx::make<Vx::Collections::List<Vx::Ref<GrammarStringRule>>>();
    // Word to scope.
    const Vx::Ref<Vx::Collections::HashMap<Vx::Ref<Vx::Lang::String>, Vx::Ref<Vx::Lang::String>>> keywords =
        Vx::make<Vx::Collections::HashMap<Vx::Ref<Vx::Lang::String>, Vx::Ref<Vx::Lang::String>>>();
    bool annotationEnabled = false;
    uint16_t annotationPrefix = 0;
    bool number = false;
    bool functionCall = false;
    bool braces = false;
    bool tags = false;

private:
    // The end of the number at p (numbers are on and p starts one), past its suffix.
    static int32_t numberEnd(const LineText& text, int32_t p);
    // Made on first use; the grammar does not change after load.
    mutable Vx::Ref<ScopeNames> scopes_;
};

}  // namespace RiDir::Syntax
