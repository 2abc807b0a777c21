// Vx::Js::JsLexer: cuts the source text of a script into the flat token list that the parser
// reads by index.
//
// One forward pass over the UTF-16 units of the source with at most two units of lookahead;
// every read is checked against the length, so nothing past the end is ever looked at. The
// lexer forgives: characters it has no rule for are skipped, and strings, templates and
// comments left open run to the end of the input. The one failure is a regular-expression
// literal that meets a line end or the end of the input before its closing slash.
//
// Template literals nest through `templateStack`: one entry per open literal, 0 while the
// lexer is in the literal's text, n >= 1 while it is inside an interpolation where n - 1
// braces are open, so the "}" that closes the interpolation is told from an object's.
//
// Whether a "/" starts a regular expression or divides is decided by the last token alone.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "javascript/lexer/JsToken.h"

namespace Vx::Js {

class JsLexer : public Lang::Object {
    VX_OBJECT(JsLexer, "Vx.Js.JsLexer", Lang::Object)
public:
    using TokenList = Collections::List<Ref<JsToken>>;

    JsLexer();

    // The tokens of the source, always ending in exactly one EOF token; a null or empty source
    // gives only that token, at line 1, column 1. Raises for an unterminated regular expression.
    Ref<TokenList> tokenize(const Ref<Lang::String>& source);

    // The 32 reserved words, in their fixed order.
    static Ref<Collections::List<Ref<Lang::String>>> buildKeywords();
    bool isKeyword(const Ref<Lang::String>& word) const;
    // Whether a "/" after these tokens begins a regular-expression literal.
    bool isInRegexContext(const TokenList& tokens) const;

    static constexpr bool isDigit(int32_t unit) noexcept { return unit >= '0' && unit <= '9'; }
    static constexpr bool isIdStart(int32_t unit) noexcept {
        return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || unit == '_' || unit == '$';
    }
    static constexpr bool isIdCont(int32_t unit) noexcept { return isIdStart(unit) || isDigit(unit); }

    static Ref<JsToken> makeToken(int32_t kind, Ref<Lang::String> text, int32_t line, int32_t column);
    static Ref<Lang::String> backtickLiteral();

    // The keyword that the `length` units of `source` from `start` spell, or null.
    const Ref<Lang::String>* keywordAt(const Lang::String& source, int32_t start, int32_t length) const;

    Ref<Collections::List<Ref<Lang::String>>> keywords;
    Ref<Collections::List<int32_t>> templateStack;
};

}  // namespace Vx::Js
