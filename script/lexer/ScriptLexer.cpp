#include "script/lexer/ScriptLexer.h"

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/StringBuilder.h"
#include "script/lexer/ScriptTokenKind.h"

namespace Vx::Script {

using Lang::String;

ScriptLexer::ScriptLexer() {
    for (const char* word : {"namespace", "class", "fun", "var", "static", "new", "if", "else", "while", "each",
                             "return", "true", "false", "null", "this"})
        keywords.push_back(String::fromUtf8(word));
}

bool ScriptLexer::isKeyword(const Ref<String>& word) const {
    for (const auto& keyword : keywords)
        if (keyword->equals(word.get())) return true;
    return false;
}

namespace {

uint16_t unescape(uint16_t c) noexcept {
    switch (c) {
    case '0': return 0;
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
    }
}

// Names, numbers and suffixes are ASCII by the character classes, so their units are their bytes.
Ref<String> asciiRun(const String& source, int32_t from, int32_t to) {
    std::string text;
    text.reserve(static_cast<size_t>(to - from));
    for (int32_t i = from; i < to; i++) text.push_back(static_cast<char>(source.unitAt(static_cast<uint32_t>(i))));
    return String::fromUtf8(text);
}

}  // namespace

std::vector<Ref<ScriptToken>> ScriptLexer::tokenize(const Ref<String>& source) const {
    VX_FRAME();
    std::vector<Ref<ScriptToken>> tokens;
    int32_t line = 1;
    auto append = [&](int32_t kind, Ref<String> text) -> ScriptToken& {
        tokens.push_back(make<ScriptToken>(kind, std::move(text)));
        tokens.back()->line = line;
        return *tokens.back();
    };
    int32_t n = source ? source->length() : 0;
    if (n < 1) {
        append(ScriptTokenKind::END, String::empty());
        return tokens;
    }
    const String& s = *source;
    auto at = [&](int32_t i) -> int32_t { return i < n ? s.unitAt(static_cast<uint32_t>(i)) : -1; };
    int32_t i = 0;
    while (i < n) {
        int32_t c = at(i);
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
        } else if (c == '\n') {
            line++;
            i++;
        } else if (c == '/' && at(i + 1) == '/') {
            while (i < n && at(i) != '\n') i++;
        } else if (c == '/' && at(i + 1) == '*') {
            i += 2;
            while (i < n && !(at(i) == '*' && at(i + 1) == '/')) {
                if (at(i) == '\n') line++;
                i++;
            }
            i = i < n ? i + 2 : n;
        } else if (isIdStart(static_cast<uint16_t>(c))) {
            int32_t start = i;
            while (i < n && isIdCont(static_cast<uint16_t>(at(i)))) i++;
            Ref<String> word = asciiRun(s, start, i);
            bool keyword = isKeyword(word);
            append(keyword ? ScriptTokenKind::KEYWORD : ScriptTokenKind::IDENT, std::move(word));
        } else if (isDigit(static_cast<uint16_t>(c))) {
            int32_t start = i;
            while (i < n && isDigit(static_cast<uint16_t>(at(i)))) i++;
            int32_t kind = ScriptTokenKind::INT;
            if (at(i) == '.' && at(i + 1) >= 0 && isDigit(static_cast<uint16_t>(at(i + 1)))) {
                kind = ScriptTokenKind::DOUBLE;
                i++;
                while (i < n && isDigit(static_cast<uint16_t>(at(i)))) i++;
            }
            Ref<String> digits = asciiRun(s, start, i);
            int32_t suffixStart = i;
            while (i < n && isSuffixChar(static_cast<uint16_t>(at(i)))) i++;
            ScriptToken& token = append(kind, std::move(digits));
            if (i > suffixStart) token.suffix = asciiRun(s, suffixStart, i);
        } else if (c == '"') {
            Lang::StringBuilder text;
            i++;
            while (i < n && at(i) != '"') {
                int32_t u = at(i);
                if (u == '\\' && i + 1 < n) {
                    text.addChar(unescape(static_cast<uint16_t>(at(i + 1))));
                    i += 2;
                    continue;
                }
                if (u == '\n') line++;
                text.addChar(static_cast<uint16_t>(u));
                i++;
            }
            if (i < n) i++;
            append(ScriptTokenKind::STRING, text.toString());
        } else if (c == '\'') {
            i++;
            int32_t value = 0;
            if (i < n) {
                value = at(i);
                if (value == '\\' && i + 1 < n) {
                    value = unescape(static_cast<uint16_t>(at(i + 1)));
                    i += 2;
                } else {
                    i++;
                }
            }
            if (at(i) == '\'') i++;
            append(ScriptTokenKind::INT, Lang::Int::toString(value));
        } else {
            static const char punctuation[] = "(){}[],:?.";
            int32_t kind = -1;
            for (int32_t p = 0; punctuation[p]; p++)
                if (c == punctuation[p]) kind = ScriptTokenKind::LPAREN + p;
            if (kind >= 0) {
                char text[2] = {static_cast<char>(c), 0};
                append(kind, String::fromUtf8(text, 1));
                i++;
                continue;
            }
            int32_t next = at(i + 1);
            bool pair = (next == '=' && (c == '=' || c == '!' || c == '<' || c == '>')) || (c == '&' && next == '&') ||
                        (c == '|' && next == '|');
            if (pair) {
                char text[3] = {static_cast<char>(c), static_cast<char>(next), 0};
                append(ScriptTokenKind::OP, String::fromUtf8(text, 2));
                i += 2;
            } else if (c == '!' || c == '%' || c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' ||
                       c == '>') {
                char text[2] = {static_cast<char>(c), 0};
                append(ScriptTokenKind::OP, String::fromUtf8(text, 1));
                i++;
            } else {
                i++;
            }
        }
    }
    append(ScriptTokenKind::END, String::empty());
    return tokens;
}

}  // namespace Vx::Script
