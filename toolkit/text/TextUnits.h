// Vx::Uix::TextUnits: where the text widgets may cut a string.
//
// Positions in the text widgets count UTF-16 units, as Vx::Lang::String does, but a cut
// between the two units of a surrogate pair makes String::substring raise. Every caret,
// selection end, wrap point and measured prefix of the text widgets therefore goes through
// these steps, which treat a pair as one character: a position is a boundary unless it lies
// between a high and a low surrogate.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace Vx::Uix {

struct TextUnits {
    static bool isHighSurrogate(uint16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
    static bool isLowSurrogate(uint16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

    // Whether a cut at `position` keeps every character whole; 0 and the length are, and so is
    // every position outside the text.
    static bool isBoundary(const Lang::String& text, int32_t position) noexcept;
    // The position clamped to 0..length and, inside a pair, moved back to the pair's start.
    static int32_t floorBoundary(const Lang::String& text, int32_t position) noexcept;
    // The position clamped to 0..length and, inside a pair, moved on to the pair's end.
    static int32_t ceilBoundary(const Lang::String& text, int32_t position) noexcept;
    // The boundary one character after `position` (at most the length).
    static int32_t nextBoundary(const Lang::String& text, int32_t position) noexcept;
    // The boundary one character before `position` (at least 0).
    static int32_t prevBoundary(const Lang::String& text, int32_t position) noexcept;
    // The units of the characters that begin before `count`, cut at the floor boundary.
    static Ref<Lang::String> prefix(const Lang::String& text, int32_t count);
    // The characters from `start` to `end`, both moved to the floor boundary and clamped.
    static Ref<Lang::String> range(const Lang::String& text, int32_t start, int32_t end);
};

}  // namespace Vx::Uix
