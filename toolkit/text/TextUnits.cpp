/*
 * Moves positions in UTF-16 text off the middle of surrogate pairs and cuts strings at the result.
 * floorBoundary and ceilBoundary clamp first and then step by at most one unit, which is enough
 * because a pair has two. The other steps build on these two, so prefix and range pass substring
 * only cuts that keep pairs whole.
 */
#include "toolkit/text/TextUnits.h"

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

using Lang::String;

VX_FILE_CLASS("Vx.Uix.TextUnits")

bool TextUnits::isBoundary(const String& text, int32_t position) noexcept {
    if (position <= 0 || position >= text.length()) return true;
    return !(isHighSurrogate(text.unitAt(static_cast<uint32_t>(position - 1))) &&
             isLowSurrogate(text.unitAt(static_cast<uint32_t>(position))));
}

int32_t TextUnits::floorBoundary(const String& text, int32_t position) noexcept {
    if (position <= 0) return 0;
    if (position >= text.length()) return text.length();
    return isBoundary(text, position) ? position : position - 1;
}

int32_t TextUnits::ceilBoundary(const String& text, int32_t position) noexcept {
    if (position <= 0) return 0;
    if (position >= text.length()) return text.length();
    return isBoundary(text, position) ? position : position + 1;
}

int32_t TextUnits::nextBoundary(const String& text, int32_t position) noexcept {
    // Flooring first makes a position inside a pair count as the pair's start: with a pair at
    // 0..2, position 1 goes to 0, then 1, then up to 2.
    return ceilBoundary(text, floorBoundary(text, position) + 1);
}

int32_t TextUnits::prevBoundary(const String& text, int32_t position) noexcept {
    return floorBoundary(text, ceilBoundary(text, position) - 1);
}

Ref<String> TextUnits::prefix(const String& text, int32_t count) {
    VX_FRAME();
    int32_t end = floorBoundary(text, count);
    // A prefix that covers the whole text is the same string object, not a copy.
    if (end >= text.length()) return Ref<String>(const_cast<String*>(&text));
    return text.substring(0, static_cast<uint32_t>(end));
}

Ref<String> TextUnits::range(const String& text, int32_t start, int32_t end) {
    VX_FRAME();
    int32_t from = floorBoundary(text, start);
    int32_t to = floorBoundary(text, end);
    if (to <= from) return String::empty();
    return text.substring(static_cast<uint32_t>(from), static_cast<uint32_t>(to - from));
}

}  // namespace Vx::Uix
