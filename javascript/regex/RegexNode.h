// Vx::Js::Regex::RegexNode: one node of a parsed regular expression; `kind` says which of the
// other fields matter. A parsed tree is never changed and may be shared by every search.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/String.h"

namespace Vx::Js::Regex {

class RegexNodeKind {
public:
    static constexpr int32_t CHAR = 1;
    static constexpr int32_t DOT = 2;
    // \d \D \w \W \s \S, and the word-boundary assertions \b \B.
    static constexpr int32_t SHORTHAND = 3;
    static constexpr int32_t CLASS = 4;
    static constexpr int32_t ANCHOR = 5;
    static constexpr int32_t SEQUENCE = 6;
    static constexpr int32_t ALTERNATION = 7;
    static constexpr int32_t QUANTIFIER = 8;
    static constexpr int32_t GROUP = 9;
    static constexpr int32_t NON_CAPTURING_GROUP = 10;
    // Never parsed: closes a capture in the matcher's continuation.
    static constexpr int32_t GROUP_END = 11;

    RegexNodeKind() = delete;
};

class RegexNode : public Lang::Object {
    VX_OBJECT(RegexNode, "Vx.Js.Regex.RegexNode", Lang::Object)
public:
    explicit RegexNode(int32_t kind) noexcept : kind(kind) {}

    int32_t kind = 0;
    uint16_t ch = 0;
    // "d", "w", "s" or "b", always lower case.
    Ref<Lang::String> shorthand;
    // The upper-case letter was written.
    bool negated = false;
    bool classNegated = false;
    // Inclusive ranges as a flat list lo, hi, lo, hi, ...
    std::vector<uint16_t> ranges;
    // The shorthand letters written inside a class, in the case written.
    std::vector<uint16_t> classShorthands;
    // "^" or "$".
    Ref<Lang::String> anchor;
    // The parts of a sequence or the alternatives of an alternation, in order.
    std::vector<Ref<RegexNode>> children;
    Ref<RegexNode> child;
    int32_t min = 0;
    // -1: no limit.
    int32_t max = -1;
    bool greedy = true;
    int32_t groupIndex = 0;
};

}  // namespace Vx::Js::Regex
