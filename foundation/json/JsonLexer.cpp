/*
 * Splits one line of JSON text into tokens, each a start, a length and a kind, counted in the
 * string's units. It goes left to right in a single pass and carries nothing over between lines,
 * so a string left open ends with its line. Bad input raises nothing: what fits no token is
 * stepped over and leaves a gap. Every branch of the loop must move i forward, or the loop would
 * not end.
 */
#include "foundation/json/JsonLexer.h"

#include <cstring>

namespace Vx::Json {

using Lang::String;
using TokenList = Collections::List<Ref<JsonToken>>;

Ref<TokenList> JsonLexer::lexLine(const Ref<String>& line) {
    auto tokens = make<TokenList>();
    if (!line || line->isEmpty()) return tokens;
    const String& text = *line;
    const int32_t n = text.length();
    auto unit = [&](int32_t k) { return text.unitAt(static_cast<uint32_t>(k)); };
    auto add = [&](int32_t start, int32_t length, int32_t kind) {
        tokens->add(make<JsonToken>(start, length, kind));
    };

    int32_t i = 0;
    while (i < n) {
        uint16_t c = unit(i);
        if (c == '"') {
            // Escapes are gathered aside (start and length in one Long), to follow the string
            // token that holds them.
            Collections::List<int64_t> escapes;
            int32_t j = i + 1;
            while (j < n) {
                uint16_t u = unit(j);
                if (u == '\\') {
                    int32_t length = 2;
                    // A backslash at the very end of the line has nothing to escape; length 1
                    // keeps the token within the text.
                    if (j + 1 >= n) {
                        length = 1;
                    } else if (unit(j + 1) == 'u' && j + 5 < n && isHexDigit(unit(j + 2)) &&
                               isHexDigit(unit(j + 3)) && isHexDigit(unit(j + 4)) && isHexDigit(unit(j + 5))) {
                        length = 6;
                    }
                    // Start in the upper half, length in the lower: an escape of 6 units at 5 is
                    // stored as (5 << 32) | 6 and taken apart again below.
                    escapes.add((static_cast<int64_t>(j) << 32) | static_cast<uint32_t>(length));
                    // Jumping over the whole escape keeps an escaped quote from ending the string.
                    j += length;
                    continue;
                }
                // Stepping on before the test takes the closing quote into the token: "ab" with
                // its quotes has length 4.
                j++;
                if (u == '"') break;
            }
            add(i, j - i, JsonTokenKind::STRING);
            for (int64_t e : escapes)
                add(static_cast<int32_t>(e >> 32), static_cast<int32_t>(e & 0xFFFFFFFF), JsonTokenKind::ESCAPE);
            i = j;
            continue;
        }
        // A minus with no digit after it gives no token.
        if (c == '-' && !(i + 1 < n && isDigit(unit(i + 1)))) {
            i++;
            continue;
        }
        if (c == '-' || isDigit(c)) {
            int32_t j = i;
            if (c == '-') j++;
            while (j < n && isDigit(unit(j))) j++;
            // Digits after the point are not required, so "1." is one number token.
            if (j < n && unit(j) == '.') {
                j++;
                while (j < n && isDigit(unit(j))) j++;
            }
            if (j < n && (unit(j) == 'e' || unit(j) == 'E')) {
                int32_t k = j + 1;
                if (k < n && (unit(k) == '+' || unit(k) == '-')) k++;
                // The exponent is taken only if a digit follows: "2e+5" is one token of length 4,
                // while "2e+" gives the number "2" and the scan resumes at the e.
                if (k < n && isDigit(unit(k))) {
                    while (k < n && isDigit(unit(k))) k++;
                    j = k;
                }
            }
            add(i, j - i, JsonTokenKind::NUMBER);
            i = j;
            continue;
        }
        if (isIdentStart(c)) {
            int32_t j = i + 1;
            while (j < n && isIdentCont(unit(j))) j++;
            int32_t length = j - i;
            // Words are ASCII, so their units are their bytes on either path of the string.
            char word[6] = {};
            // Five letters and the closing zero fill the buffer. Longer words are not copied and
            // match nothing, but they are still consumed whole, so "nullable" does not yield a
            // null.
            if (length <= 5)
                for (int32_t k = 0; k < length; k++) word[k] = static_cast<char>(unit(i + k));
            if ((length == 4 && std::strcmp(word, "true") == 0) || (length == 5 && std::strcmp(word, "false") == 0))
                add(i, length, JsonTokenKind::BOOL);
            else if (length == 4 && std::strcmp(word, "null") == 0)
                add(i, length, JsonTokenKind::NULL_);
            i = j;
            continue;
        }
        int32_t kind = -1;
        switch (c) {
            case '{': kind = JsonTokenKind::LEFT_BRACE; break;
            case '}': kind = JsonTokenKind::RIGHT_BRACE; break;
            case '[': kind = JsonTokenKind::LEFT_BRACKET; break;
            case ']': kind = JsonTokenKind::RIGHT_BRACKET; break;
            case ',': kind = JsonTokenKind::COMMA; break;
            case ':': kind = JsonTokenKind::COLON; break;
            default: break;
        }
        // Blanks and unknown characters keep the -1 and are skipped one unit at a time.
        if (kind >= 0) add(i, 1, kind);
        i++;
    }
    return tokens;
}

}  // namespace Vx::Json
