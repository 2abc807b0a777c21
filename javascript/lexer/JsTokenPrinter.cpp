/*
 * Renders tokens as text. print walks the list and has line build each row, and line hands both
 * the token text and any flags to appendQuoted, so the two are escaped by the same rules. Rows are
 * gathered in one UTF-8 std::string and turned into a String at the end.
 */
#include "javascript/lexer/JsTokenPrinter.h"

#include <cstdio>
#include <string>

namespace Vx::Js {

using Lang::String;

void JsTokenPrinter::appendQuoted(std::string& out, const Ref<String>& text) {
    if (!text) {
        out += "null";
        return;
    }
    out += '"';
    const int32_t n = text->length();
    for (int32_t i = 0; i < n; i++) {
        uint16_t u = text->unitAt(static_cast<uint32_t>(i));
        // A valid surrogate pair becomes one code point: 0xD83D 0xDE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. The i + 1 < n test keeps the lookahead inside the text.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            uint16_t low = text->unitAt(static_cast<uint32_t>(i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                char bytes[4];
                uint32_t codePoint = 0x10000 + ((u - 0xD800u) << 10) + (low - 0xDC00u);
                out.append(bytes, static_cast<size_t>(Lang::Utf8::encode(codePoint, bytes)));
                i++;
                continue;
            }
        }
        switch (u) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                // A surrogate that gets this far has no partner and no UTF-8 form, so it is
                // escaped. The escape takes 7 of the 8 bytes, terminator included.
                if (u < 0x20 || (u >= 0xD800 && u <= 0xDFFF) || u == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", u);
                    out += escape;
                } else {
                    char bytes[4];
                    out.append(bytes, static_cast<size_t>(Lang::Utf8::encode(u, bytes)));
                }
        }
    }
    out += '"';
}

std::string JsTokenPrinter::line(const JsToken& token) {
    std::string out = JsTokenKind::nameOf(token.kind);
    out += ' ';
    appendQuoted(out, token.text);
    out += ' ';
    out += std::to_string(token.line);
    // Tests for null, not for emptiness, so a regular expression without flags still prints
    // flags="".
    if (token.regexFlags) {
        out += " flags=";
        appendQuoted(out, token.regexFlags);
    }
    return out;
}

Ref<String> JsTokenPrinter::print(const Collections::List<Ref<JsToken>>& tokens) {
    std::string out;
    for (const auto& token : tokens) {
        out += line(*token);
        out += '\n';
    }
    return String::fromUtf8(out);
}

}  // namespace Vx::Js
