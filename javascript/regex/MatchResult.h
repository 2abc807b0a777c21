// Vx::Js::Regex::MatchSpan and MatchResult: where one search matched. Positions are UTF-16
// indexes into the input, ends exclusive; a span of -1, -1 took no part in the match.
#pragma once

#include <cstdint>
#include <vector>

namespace Vx::Js::Regex {

struct MatchSpan {
    int32_t start = -1;
    int32_t end = -1;
};

struct MatchResult {
    int32_t index = 0;
    int32_t end = 0;
    // Entry 0 is the whole match, entry i capture number i.
    std::vector<MatchSpan> groups;
};

}  // namespace Vx::Js::Regex
