/*
 * Moves one position through a string. The run operations advance it until the stop predicate
 * accepts a unit or the text ends, while the peeks leave it alone.
 */
#include "foundation/util/TextParser.h"

#include "foundation/lang/Exception.h"

namespace Vx::Util::Parsers::Text {

using Lang::String;

TextParser::TextParser(Ref<String> text) : text(std::move(text)), buffer(make<Lang::StringBuilder>()) {
    VX_FRAME();
    // The parameter was moved from and hides the member, hence this->.
    if (!this->text) VX_FAIL("Null reference: text");
}

Ref<String> TextParser::parseUntil(const StopPredicate& stop) {
    VX_FRAME();
    // One buffer serves all calls, so the previous run is cleared first.
    buffer->clear();
    while (position < text->length()) {
        uint16_t unit = text->characterAt(static_cast<uint32_t>(position));
        // The stopping unit is not consumed: the next peekChar returns it, and the caller must
        // skip it.
        if (stop(unit)) break;
        buffer->addChar(unit);
        position++;
    }
    return buffer->toString();
}

bool TextParser::skipUntil(const StopPredicate& stop) {
    VX_FRAME();
    while (position < text->length()) {
        if (stop(text->characterAt(static_cast<uint32_t>(position)))) return true;
        position++;
    }
    return false;
}

Ref<String> TextParser::peek(uint32_t count) const {
    VX_FRAME();
    uint32_t remaining = static_cast<uint32_t>(text->length()) - static_cast<uint32_t>(position);
    // Clamped to what is left: at position 3 of 5 units, a count of 10 gives 2.
    return text->substring(static_cast<uint32_t>(position), count < remaining ? count : remaining);
}

uint16_t TextParser::peekChar() const {
    VX_FRAME();
    return text->characterAt(static_cast<uint32_t>(position));
}

}  // namespace Vx::Util::Parsers::Text
