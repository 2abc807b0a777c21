/*
 * Gathers text as UTF-8 bytes in a list and copies them into a String on request. Whole strings go
 * in byte for byte, while single UTF-16 units pass through addChar, which holds a high surrogate
 * back until the next unit shows whether it has a partner. The held half lives outside the byte
 * list, so getLength does not count it until it is written.
 */
#include "foundation/lang/StringBuilder.h"

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

StringBuilder::StringBuilder() : encoding(VX_STR("UTF-8")), bytes_(make<Collections::List<uint8_t>>()) {}

void StringBuilder::appendBytes(const char* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) bytes_->add(static_cast<uint8_t>(bytes[i]));
}

StringBuilder& StringBuilder::add(const Ref<String>& text) {
    VX_FRAME();
    if (!text) VX_FAIL("Null reference: text");
    appendBytes(text->bytes(), static_cast<uint32_t>(text->byteLength()));
    return *this;
}

StringBuilder& StringBuilder::add(std::string_view utf8) {
    appendBytes(utf8.data(), static_cast<uint32_t>(utf8.size()));
    return *this;
}

void StringBuilder::appendUtf8CodePoint(uint32_t codePoint) {
    char out[4];
    int n = Utf8::encode(codePoint, out);
    appendBytes(out, static_cast<uint32_t>(n));
}

StringBuilder& StringBuilder::addChar(uint16_t unit) {
    if (pendingHighSurrogate_) {
        int32_t high = pendingHighSurrogate_;
        pendingHighSurrogate_ = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // D83D then DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
            appendUtf8CodePoint(static_cast<uint32_t>((high - 0xD800) * 0x400 + (unit - 0xDC00) + 0x10000));
            return *this;
        }
        // The new unit still needs handling below: it may itself be a high half that starts
        // waiting.
        appendUtf8CodePoint(0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
        pendingHighSurrogate_ = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF)
        appendUtf8CodePoint(0xFFFD);
    else
        appendUtf8CodePoint(unit);
    return *this;
}

StringBuilder& StringBuilder::addCodePoint(uint32_t codePoint) {
    if (pendingHighSurrogate_) {
        pendingHighSurrogate_ = 0;
        appendUtf8CodePoint(0xFFFD);
    }
    appendUtf8CodePoint(codePoint >= 0xD800 && codePoint <= 0xDFFF ? 0xFFFD : codePoint);
    return *this;
}

StringBuilder& StringBuilder::addCharAt(uint32_t bytePosition, uint16_t unit) {
    VX_FRAME();
    if (bytePosition < static_cast<uint32_t>(bytes_->getSize())) {
        // One list insert adds one byte, and from 128 up a character takes several in UTF-8.
        if (unit >= 128) VX_FAIL("addCharAt can only insert ASCII; use addChar to append");
        bytes_->insertAt(static_cast<int32_t>(bytePosition), static_cast<uint8_t>(unit));
        return *this;
    }
    return addChar(unit);
}

void StringBuilder::clear() {
    bytes_->clear();
    pendingHighSurrogate_ = 0;
}

Ref<String> StringBuilder::toString() const {
    try {
        if (pendingHighSurrogate_) {
            // This changes the builder even though the method is const: a low half added
            // afterwards finds no partner and becomes a second U+FFFD.
            pendingHighSurrogate_ = 0;
            const_cast<StringBuilder*>(this)->appendUtf8CodePoint(0xFFFD);
        }
        return String::fromByteRange(bytes_->begin(), static_cast<uint32_t>(bytes_->getSize()));
    } catch (RaisedBase&) {
        return String::empty();
    }
}

}  // namespace Vx::Lang
