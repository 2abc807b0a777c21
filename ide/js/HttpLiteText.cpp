/*
 * Converts the web server's text between strings, UTF-16 units and raw bytes, and reads lenient
 * integers. units and fromUnits are the two directions for code working on UTF-16, fromBytes and
 * toBytes the pair for raw bytes. No state is kept, and null text gives an empty result.
 */
#include "ide/js/HttpLiteText.h"

#include "foundation/lang/StringBuilder.h"

namespace RiDir {

using Vx::Lang::String;

std::u16string HttpLiteText::units(const StringRef& text) {
    std::u16string out;
    if (!text) return out;
    out.reserve(text->unitCount());
    for (uint32_t i = 0; i < text->unitCount(); i++) out.push_back(static_cast<char16_t>(text->unitAt(i)));
    return out;
}

HttpLiteText::StringRef HttpLiteText::fromUnits(const std::u16string& units) {
    auto builder = Vx::make<Vx::Lang::StringBuilder>();
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t unit = units[i];
        // A high half followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. An unpaired half is passed on as it is.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        }
        builder->appendUtf8CodePoint(unit);
    }
    return builder->toString();
}

HttpLiteText::StringRef HttpLiteText::fromBytes(const uint8_t* bytes, size_t count) {
    if (count == 0) return String::empty();
    return String::fromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

std::vector<uint8_t> HttpLiteText::toBytes(const StringRef& text) {
    if (!text) return {};
    std::string_view bytes = text->view();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

int32_t HttpLiteText::leadingInt(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; i++) {
        value = value * 10 + (text[i] - u'0');
        // Clamping after each digit keeps the 64-bit value from overflowing however long the
        // number is; "-99999999999" yields -2147483647.
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace RiDir
