// Vx::Lang::StringBuilder: growable UTF-8 text.
//
// The builder stores bytes, so getLength counts bytes. UTF-16 units that arrive one at a
// time through addChar are paired here: a high surrogate waits for its low half, and every
// surrogate left unpaired becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace Vx::Lang {

class StringBuilder : public Object {
    VX_OBJECT(StringBuilder, "Vx.Lang.StringBuilder", Object)
public:
    StringBuilder();

    StringBuilder& add(const Ref<String>& text);
    StringBuilder& add(std::string_view utf8);
    StringBuilder& addChar(uint16_t unit);
    StringBuilder& addCodePoint(uint32_t codePoint);
    void appendUtf8CodePoint(uint32_t codePoint);
    StringBuilder& addCharAt(uint32_t bytePosition, uint16_t unit);
    void clear();
    int32_t getLength() const noexcept { return bytes_->getSize(); }
    Ref<String> toString() const override;

    StringBuilder& operator+(const Ref<String>& text) { return add(text); }
    StringBuilder& operator+=(const Ref<String>& text) { return add(text); }

    Ref<String> encoding;

private:
    void appendBytes(const char* bytes, uint32_t count);
    Ref<Collections::List<uint8_t>> bytes_;
    mutable int32_t pendingHighSurrogate_ = 0;
};

}  // namespace Vx::Lang
