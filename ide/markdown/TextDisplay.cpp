/*
 * Replaces characters that a platform's fonts lack, after a cheap check of whether anything needs
 * replacing. Null, empty and pure ASCII texts come back as they are; the rest is decoded byte by
 * byte from UTF-8 and rebuilt. Three-byte sequences starting with 0xE2 go through a table of
 * look-alikes, which hands box drawing on to a table of its own.
 */
#include "ide/markdown/TextDisplay.h"

#include <string>
#include <string_view>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/lang/StringBuilder.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

bool TextDisplay::conversionNeededFor(const StringRef& platform) {
    if (!platform) return false;
    // Case-sensitive prefix test, so "amigaos4" matches; substr stops at the end of a shorter
    // name.
    for (const char* prefix : {"amigaos", "morphos", "aros"})
        if (platform->view().substr(0, std::char_traits<char>::length(prefix)) == prefix) return true;
    return false;
}

bool TextDisplay::conversionNeeded() {
    if (!conversionChecked) {
        conversionActive = conversionNeededFor(Vx::Lang::Runtime::getPlatform());
        conversionChecked = true;
    }
    return conversionActive;
}

TextDisplay::StringRef TextDisplay::forDisplay(const StringRef& text) {
    VX_FRAME();
    // Null and empty are tested first, so they never cause the platform lookup.
    if (!text || text->isEmpty() || !conversionNeeded()) return text;
    bool wide = false;
    for (char c : std::string_view(text->bytes(), static_cast<size_t>(text->byteLength())))
        if (static_cast<unsigned char>(c) >= 0x80) {
            wide = true;
            break;
        }
    if (!wide) return text;
    return convert(text, text->length());
}

TextDisplay::StringRef TextDisplay::convert(const StringRef& text, int32_t) {
    VX_FRAME();
    Vx::Lang::StringBuilder out;
    if (!text) return out.toString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text->bytes());
    const size_t n = static_cast<size_t>(text->byteLength());
    size_t i = 0;
    while (i < n) {
        unsigned char b = bytes[i];
        if (b < 0x80) {
            out.addChar(b);
            i++;
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < n) {
            out.addChar(static_cast<uint16_t>(((b & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu)));
            i += 2;
        } else if (b == 0xE2 && i + 2 < n) {
            uint32_t code = 0x2000u | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
            out.add(asciiFor(code));
            i += 3;
        } else {
            // Skipping the continuation bytes makes one "?" per character, so the four bytes F0 9F
            // 98 80 give a single one. A C2, C3 or E2 sequence cut off by the end of the text
            // lands here too.
            out.addChar('?');
            for (i++; i < n && bytes[i] >= 0x80 && bytes[i] <= 0xBF; i++) {
            }
        }
    }
    return out.toString();
}

TextDisplay::StringRef TextDisplay::asciiFor(uint32_t codePoint) {
    switch (codePoint) {
        case 0x2013: return VX_STR("-");
        case 0x2014: return VX_STR("--");
        case 0x2018:
        case 0x2019: return VX_STR("'");
        case 0x201C:
        case 0x201D: return VX_STR("\"");
        case 0x2022: return VX_STR("*");
        case 0x2026: return VX_STR("...");
        case 0x2122: return VX_STR("(tm)");
        case 0x2190: return VX_STR("<-");
        case 0x2191: return VX_STR("^");
        case 0x2192: return VX_STR("->");
        case 0x2193: return VX_STR("v");
        case 0x2260: return VX_STR("!=");
        case 0x2264: return VX_STR("<=");
        case 0x2265: return VX_STR(">=");
        default: break;
    }
    // Checked after the switch; what is in neither table, such as U+20AC, becomes "?".
    if (codePoint >= 0x2500 && codePoint <= 0x257F) return boxFor(codePoint);
    return VX_STR("?");
}

// Each answer is one character wide, so a drawn box keeps its columns: U+250C, U+2500, U+2510
// become "+-+". Whatever is not listed as a horizontal or vertical line becomes "+".
TextDisplay::StringRef TextDisplay::boxFor(uint32_t codePoint) {
    switch (codePoint) {
        case 0x2500:
        case 0x2501:
        case 0x2504:
        case 0x2505:
        case 0x2508:
        case 0x2509:
        case 0x2550: return VX_STR("-");
        case 0x2502:
        case 0x2503:
        case 0x2506:
        case 0x2507:
        case 0x250A:
        case 0x250B:
        case 0x2551: return VX_STR("|");
        default: return VX_STR("+");
    }
}

}  // namespace RiDir
