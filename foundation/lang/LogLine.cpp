/*
 * Turns text into a form that is harmless to a terminal and prints it. escape walks the text one
 * UTF-8 sequence at a time, as sequenceAt decodes it, and copies it or writes a visible escape;
 * the print functions pass the result to String::println.
 */
#include "foundation/lang/LogLine.h"

#include <cstdint>

namespace Vx::Lang {

namespace {

const char hexDigits[] = "0123456789abcdef";

// Highest digit first, padded with zeros: value 0x1b with 2 digits shifts by 4, then 0, and gives
// "1b".
void addHex(std::string& out, const char* prefix, uint32_t value, int digits) {
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hexDigits[(value >> shift) & 15];
}

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF) and its code point; 0 when the bytes there form none.
size_t sequenceAt(std::string_view text, size_t at, uint32_t& code) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(at);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // Keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Smallest code point for each length. C0 8A decodes to 0x0A, below 0x80, so it is refused as
    // an overlong line feed.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string LogLine::escape(std::string_view text, Breaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        size_t length = sequenceAt(text, at, code);
        // Only one byte is skipped, so a valid sequence right after a bad byte is still kept.
        if (length == 0) {
            addHex(out, "\\x", static_cast<uint8_t>(text[at]), 2);
            at++;
            continue;
        }
        if (code == '\n')
            out += breaks == Breaks::Keep ? "\n" : "\\n";
        else if (code == '\r')
            out += "\\r";
        else if ((code < 0x20 && code != '\t') || code == 0x7F)
            addHex(out, "\\x", code, 2);
        else if (code >= 0x80 && code <= 0x9F)
            addHex(out, "\\u", code, 4);
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

Ref<String> LogLine::escape(const Ref<String>& text, Breaks breaks) {
    if (!text) return String::empty();
    std::string escaped = escape(text->view(), breaks);
    // Unchanged text returns the same String object, with no new one made.
    if (escaped.size() == static_cast<size_t>(text->byteLength()) && escaped == text->view()) return text;
    return String::fromUtf8(escaped);
}

void LogLine::print(std::string_view line) { String::fromUtf8(escape(line))->println(); }

void LogLine::print(const Ref<String>& line) { escape(line)->println(); }

void LogLine::printLines(const Ref<String>& text) { escape(text, Breaks::Keep)->println(); }

}  // namespace Vx::Lang
