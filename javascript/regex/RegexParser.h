// Vx::Js::Regex::RegexParser: turns a pattern text into a tree of RegexNodes by recursive
// descent, loosest construct first (alternation, concatenation, quantifier, atom). A parser
// serves one pattern. Failures raise a plain exception whose message begins "SyntaxError: ".
//
// Groups may nest at most maxNesting deep, so that neither the parse nor any walk of the tree
// can exhaust the native stack.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "javascript/regex/RegexNode.h"

namespace Vx::Js::Regex {

class RegexParser : public Lang::Object {
    VX_OBJECT(RegexParser, "Vx.Js.Regex.RegexParser", Lang::Object)
public:
    static constexpr int32_t maxNesting = 500;

    RegexParser() = default;

    // The root of the whole pattern; a null pattern parses as the empty text. Sets groupCount.
    Ref<RegexNode> parse(const Ref<Lang::String>& pattern);

    // The capture number of the next capturing group, and the number found by parse.
    int32_t nextGroup = 1;
    int32_t groupCount = 0;

    static uint16_t decodeEscapeChar(uint16_t c) noexcept;

private:
    Ref<RegexNode> parseAlt(int32_t& pos);
    Ref<RegexNode> parseConcat(int32_t& pos);
    Ref<RegexNode> parseQuantified(int32_t& pos);
    Ref<RegexNode> parseAtom(int32_t& pos);
    Ref<RegexNode> parseCharClass(int32_t& pos);
    Ref<RegexNode> parseBackslash(int32_t& pos);
    // The unit at the position, or U+0000 at or past the end.
    uint16_t peek(int32_t pos) const noexcept { return pos < length_ ? pattern_->unitAt(static_cast<uint32_t>(pos)) : 0; }
    bool atEnd(int32_t pos) const noexcept { return pos >= length_; }
    // The value of the decimal digits at the position, consumed; -1 when there are none.
    int32_t readDecimal(int32_t& pos) const noexcept;
    static Ref<RegexNode> makeQuantifier(const Ref<RegexNode>& atom, int32_t min, int32_t max, bool greedy);
    [[noreturn]] static void fail(const char* message, int32_t position);

    Ref<Lang::String> pattern_;
    int32_t length_ = 0;
    int32_t depth_ = 0;
};

}  // namespace Vx::Js::Regex
