/*
 * Colours one line of YAML by finding its parts in order: a comment or document marker, list
 * dashes, a key up to its colon, then a value with an optional comment after it. tokenizeLine
 * handles the front of the line and leaves the rest to tokenizeValue. Both step through the text
 * with a QuoteTracker, so that colons and "#" inside quotes are passed over. The code here sets no
 * state flag, so each line is read on its own.
 */
#include "ide/syntax/YamlTokenizer.h"

#include <cstring>

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

const Ref<String>& comment() { return VX_STR("comment"); }
const Ref<String>& keyword() { return VX_STR("keyword"); }
const Ref<String>& key() { return VX_STR("support.type.property-name"); }
const Ref<String>& stringScope() { return VX_STR("string"); }
const Ref<String>& constantWord() { return VX_STR("constant.language"); }
const Ref<String>& number() { return VX_STR("constant.numeric"); }

constexpr const char* languageConstants[] = {"true", "false", "null", "yes", "no", "on", "off", "~"};

// Quote tracking shared by the key search and the comment search: inside double quotes a
// backslash skips the next unit; inside single quotes only a single quote ends the part.
struct QuoteTracker {
    // Zero outside quotes, otherwise the quote unit that will close the part.
    uint16_t open = 0;

    // Steps over the unit at i; answers the position to look at next and whether the unit at i
    // stood outside every quoted part (and opened none).
    int32_t step(const LineText& text, int32_t i, bool& outside) {
        uint16_t u = text.at(i);
        outside = false;
        if (open == '"') {
            // The answer can lie one past the end when the backslash is the last unit, so callers
            // must loop with "<" and not test for equality.
            if (u == '\\') return i + 2;
            if (u == '"') open = 0;
            return i + 1;
        }
        if (open == '\'') {
            // A doubled quote needs no case of its own: in 'it''s' the second quote closes the
            // part and the third opens it again at once.
            if (u == '\'') open = 0;
            return i + 1;
        }
        if (u == '"' || u == '\'') {
            open = u;
            return i + 1;
        }
        outside = true;
        return i + 1;
    }
};

// Whether the unit at i starts a comment of a text that began at `first`.
bool commentAt(const LineText& text, int32_t i, int32_t first) {
    // The "#" needs a blank before it, so "a#b" stays whole. Testing i > first beforehand keeps
    // the look back inside the text.
    return text.at(i) == '#' && i > first && ScanSteps::isBlank(text.at(i - 1));
}

}  // namespace

bool YamlTokenizer::isMarker(const LineText& text, int32_t pos, int32_t end) noexcept {
    if (!text.matches(pos, "---") && !text.matches(pos, "...")) return false;
    // The fourth unit decides: "--- a" holds a marker, "----" does not.
    return pos + 3 == end || isSpace(text.at(pos + 3));
}

bool YamlTokenizer::isConst(const LineText& text, int32_t start, int32_t count) noexcept {
    // The lengths are compared as well because the text match alone would accept a longer word
    // that starts alike, such as "nullable" for "null".
    for (const char* word : languageConstants)
        if (static_cast<int32_t>(std::strlen(word)) == count && text.matchesIgnoringCase(start, word)) return true;
    return false;
}

// Checks which units occur, not their order, and asks for at least one digit. "-1.5e3" passes, and
// so do "1.2.3" and "2024-01-02"; "e" and "-" fail for want of a digit.
bool YamlTokenizer::isNumber(const LineText& text, int32_t start, int32_t count) noexcept {
    int32_t k = start;
    int32_t end = start + count;
    if (k < end && (text.at(k) == '+' || text.at(k) == '-')) k++;
    bool digit = false;
    for (; k < end; k++) {
        uint16_t u = text.at(k);
        if (ScanSteps::isDigit(u))
            digit = true;
        else if (u != 'e' && u != 'E' && u != '+' && u != '-' && u != '.')
            return false;
    }
    return digit;
}

void YamlTokenizer::tokenizeValue(const LineText& text, int32_t from, int32_t end, TokenizedLine& result) {
    int32_t a = from;
    while (a < end && isSpace(text.at(a))) a++;
    if (a >= end) return;
    // Where the comment starts, or end if there is none. For "key: 12 # n", from is 4, a becomes
    // 5, g 8 and valueEnd 7, which gives the number run (5, 2) and the comment run (8, 3).
    int32_t g = end;
    QuoteTracker quotes;
    for (int32_t i = a; i < end;) {
        bool outside = false;
        int32_t nextIndex = quotes.step(text, i, outside);
        if (outside && commentAt(text, i, a)) {
            g = i;
            break;
        }
        i = nextIndex;
    }
    int32_t valueEnd = g;
    while (valueEnd > a && isSpace(text.at(valueEnd - 1))) valueEnd--;
    if (valueEnd > a) {
        int32_t count = valueEnd - a;
        uint16_t first = text.at(a);
        // The quote is tested first, so "true" in quotes is a string and not a constant. A plain
        // text value matches none of the cases and gets no run.
        if (first == '"' || first == '\'')
            result.add(a, count, stringScope());
        else if (isConst(text, a, count))
            result.add(a, count, constantWord());
        else if (isNumber(text, a, count))
            result.add(a, count, number());
    }
    if (g < end) result.add(g, end - g, comment());
}

const SyntaxTokenizer::ScopeNames& YamlTokenizer::scopeNames() {
    static const Ref<ScopeNames> names = ScanSteps::scopeList({
        &comment(), &keyword(), &key(), &stringScope(), &constantWord(), &number()});
    return *names;
}

Ref<TokenizedLine> YamlTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    LineText text(*line);
    int32_t n = text.length();
    int32_t i = ScanSteps::skipBlanks(text, 0);
    if (i == n) return result;
    if (text.at(i) == '#') {
        result->add(i, n - i, comment());
        return result;
    }
    if (isMarker(text, i, n)) {
        result->add(i, 3, keyword());
        tokenizeValue(text, i + 3, n, *result);
        return result;
    }
    // Nested list items can share a line: "- - a: 1" gives dashes at 0 and 2, and the key search
    // starts at 4. The dash of "-5" has no space after it and stays part of the value.
    while (text.at(i) == '-' && (i + 1 == n || isSpace(text.at(i + 1)))) {
        result->add(i, 1, keyword());
        i = ScanSteps::skipBlanks(text, i + 1);
    }
    if (i == n) return result;

    int32_t colon = -1;
    QuoteTracker quotes;
    for (int32_t j = i; j < n;) {
        bool outside = false;
        int32_t nextIndex = quotes.step(text, j, outside);
        if (outside) {
            // A colon inside a comment makes no key, so "a # b: c" is read as a value.
            if (commentAt(text, j, i)) break;
            // The space or line end after the colon keeps "12:30" from being split. In "a: b": 1,
            // with its key quoted, the colon at 2 is passed over and the one at 6 is taken.
            if (text.at(j) == ':' && (j + 1 == n || isSpace(text.at(j + 1)))) {
                colon = j;
                break;
            }
        }
        j = nextIndex;
    }
    if (colon < 0) {
        tokenizeValue(text, i, n, *result);
        return result;
    }
    int32_t keyEnd = colon;
    while (keyEnd > i && isSpace(text.at(keyEnd - 1))) keyEnd--;
    // Blanks before the colon are left out of the key, and a line that starts with its colon gets
    // no key run, as that would be empty.
    if (keyEnd > i) result->add(i, keyEnd - i, key());
    tokenizeValue(text, colon + 1, n, *result);
    return result;
}

}  // namespace RiDir::Syntax
