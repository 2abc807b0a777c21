// Vx::Util::Parsers::Text::TextParser: a forward-only cursor over one string.
//
// It knows no grammar: it hands out UTF-16 code units and collects or skips runs of them
// until a caller's stop predicate answers true for a unit. The position is never checked
// against the text: past the end it reads as the end for the run operations, while the
// single-unit reads raise the string's bounds errors.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/StringBuilder.h"

namespace Vx::Util::Parsers::Text {

class TextParser : public Lang::Object {
    VX_OBJECT(TextParser, "Vx.Util.Parsers.Text.TextParser", Lang::Object)
public:
    // True for the unit that ends a run.
    using StopPredicate = Lang::Function<bool(uint16_t)>;

    explicit TextParser(Ref<Lang::String> text);

    Ref<Lang::String> parseUntil(const StopPredicate& stop);
    // True when it stopped on a unit for which `stop` is true, false at the end.
    bool skipUntil(const StopPredicate& stop);
    bool hasMore() const noexcept { return position < text->length(); }
    Ref<Lang::String> peek(uint32_t count) const;
    uint16_t peekChar() const;
    void skip(uint32_t count) noexcept {
        position = static_cast<int32_t>(static_cast<uint32_t>(position) + count);
    }

    // The stop predicates of the JSON reader.
    static bool isNotJsonWhitespace(uint16_t unit) noexcept {
        return unit != 9 && unit != 10 && unit != 13 && unit != 32;
    }
    static bool isQuoteOrBackslash(uint16_t unit) noexcept { return unit == 34 || unit == 92; }
    static bool isBareValueEnd(uint16_t unit) noexcept {
        return unit == 9 || unit == 10 || unit == 13 || unit == 32 || unit == 44 || unit == 93 || unit == 125;
    }

    const Ref<Lang::String> text;
    int32_t position = 0;

private:
    Ref<Lang::StringBuilder> buffer;
};

}  // namespace Vx::Util::Parsers::Text
