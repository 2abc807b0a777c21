/*
 * Turns one line of C-like source into scoped runs, steered by a language table.
 * classifyCharacters() finishes the table beforehand; scan() then uses its flags to stride over
 * units that start nothing and passes a token's first unit to a small method, which reads from
 * position, adds its run and leaves position just past it. The startsToken hook moves the same
 * position and gets only units the built-in cases decline. Two things outlive a token: pending_,
 * set by an introducing word and used up by the next word, and end_, which enters holding the
 * state the line starts in and leaves holding the state it ends in.
 */
#include "ide/syntax/CFamilyScanner.h"

#include <cstring>

namespace RiDir::Syntax {

using PendingName = CFamilyLanguage::PendingName;
using NumberSyntax = CFamilyLanguage::NumberSyntax;

CFamilyScanner::CFamilyScanner(const CFamilyLanguage& language, const Vx::Lang::String& line,
                               RunSink& runs, TokenizerState& end)
    : language_(language), text_(line), runs_(runs), end_(end) {
    // Without directives firstNonBlank_ stays 0 and is not consulted. For "  #if" it becomes 2.
    // The loop has no bound of its own, so on an all-blank line it relies on text_.at() giving a
    // non-blank unit past the end.
    if (language_.directives)
        while (text_.at(firstNonBlank_) == ' ' || text_.at(firstNonBlank_) == '\t') firstNonBlank_++;
}

void CFamilyScanner::addWords(CFamilyLanguage::WordSet& set, const char* const* words, size_t count) {
    for (size_t k = 0; k < count; k++)
        set.add(Vx::Lang::String::constant(words[k], static_cast<uint32_t>(std::strlen(words[k]))));
}

// The quote scopes, directives and hookStarts must be set before this runs: a quote scope assigned
// later leaves its character unflagged, and scan() would stride past it. Units from 128 up have no
// entry and hasFlag() answers false for them, so a non-ASCII letter ends a word.
void CFamilyScanner::classifyCharacters(CFamilyLanguage& language) {
    for (uint16_t c = 0; c < 128; c++) {
        uint8_t flags = 0;
        if (isIdentStart(c, language.dollarInWords)) flags |= CFamilyLanguage::WordStart;
        if (isIdentCont(c, language.dollarInWords)) flags |= CFamilyLanguage::WordPart;
        // strchr also matches the terminating zero of hookStarts, so without the c != 0 test unit
        // 0 would be flagged as a token start.
        const bool starts = (flags & CFamilyLanguage::WordStart) || isDigit(c) || c == '/' || c == '{' ||
                            c == '}' || (c == '"' && language.doubleQuoted) || (c == '\'' && language.singleQuoted) ||
                            (c == '`' && language.backQuoted) || (c == '#' && language.directives) ||
                            (c != 0 && std::strchr(language.hookStarts, c));
        if (starts) flags |= CFamilyLanguage::StartsToken;
        language.characterFlags[c] = flags;
    }
}

Vx::Ref<SyntaxTokenizer::ScopeNames> CFamilyScanner::scopeNamesOf(const CFamilyLanguage& language) {
    auto names = Vx::make<SyntaxTokenizer::ScopeNames>();
    // Scopes a language leaves null are skipped, and one that serves several kinds of token is
    // listed once.
    auto note = [&](const Vx::Ref<Vx::Lang::String>& scope) {
        if (scope && !names->contains(scope)) names->add(scope);
    };
    for (const auto* scope : {&language.blockComment, &language.lineComment, &language.directive,
                              &language.doubleQuoted, &language.singleQuoted, &language.backQuoted,
                              &language.number, &language.braces, &language.function, &language.namedTypeScope})
        note(*scope);
    for (const auto& scope : language.pendingScopes) note(scope);
    for (int k = 0; k < language.wordClassCount; k++) note(language.wordClasses[k].scope);
    for (const auto& scope : language.hookScopes) note(scope);
    return names;
}

void CFamilyScanner::scan() {
    const int32_t n = text_.length();
    // A carried comment is settled first, because quotes and words inside it are not tokens. If it
    // does not close, it covers the whole line and nothing is left to scan.
    if (end_.inBlockComment && !closeCarriedComment()) return;
    const uint16_t* units = text_.units();
    while (position < n) {
        // Blanks, operators and everything else that starts no token go in one stride.
        while (!hasFlag(units[position], CFamilyLanguage::StartsToken))
            if (++position == n) return;
        const uint16_t c = units[position];
        switch (c) {
            case '"':
                if (language_.doubleQuoted) {
                    literal(c, language_.doubleQuoted);
                    continue;
                }
                break;
            case '\'':
                if (language_.singleQuoted) {
                    literal(c, language_.singleQuoted);
                    continue;
                }
                break;
            case '`':
                if (language_.backQuoted) {
                    literal(c, language_.backQuoted);
                    continue;
                }
                break;
            case '/':
                slash();
                continue;
            case '{':
            case '}':
                add(position, 1, language_.braces);
                position++;
                continue;
            case '#':
                // A "#" after other text, as in "a # b", is no directive; it goes to the hook
                // below and, if declined there, is stepped over without a run.
                if (language_.directives && position == firstNonBlank_) {
                    directive();
                    continue;
                }
                break;
            default:
                if (isDigit(c)) {
                    number();
                    continue;
                }
                if (wordStart(c)) {
                    word();
                    continue;
                }
                break;
        }
        // A hook that returns true must have moved position itself, or the loop would meet the
        // same unit again.
        if (language_.startsToken && language_.startsToken(*this, c)) continue;
        position++;
    }
}

bool CFamilyScanner::closeCarriedComment() {
    const int32_t close = text_.find("*/", 0);
    if (close < 0) {
        add(0, text_.length(), language_.blockComment);
        position = text_.length();
        return false;
    }
    add(0, close + 2, language_.blockComment);
    end_.inBlockComment = false;
    position = close + 2;
    return true;
}

void CFamilyScanner::slash() {
    const int32_t p = position, n = text_.length();
    const uint16_t next = text_.at(p + 1);
    if (next == '/') {
        add(p, n - p, language_.lineComment);
        position = n;
    } else if (next == '*') {
        // The search starts after "/*", so "/*/" does not close itself.
        const int32_t close = text_.find("*/", p + 2);
        if (close >= 0) {
            add(p, close + 2 - p, language_.blockComment);
            position = close + 2;
        } else {
            add(p, n - p, language_.blockComment);
            end_.inBlockComment = true;
            position = n;
        }
    } else {
        // A lone "/" gets no run, but position must still move here, since scan() continues after
        // slash() without its own increment.
        position = p + 1;
    }
}

void CFamilyScanner::directive() {
    const int32_t p = position;
    int32_t e = p + 1;
    while (text_.at(e) == ' ' || text_.at(e) == '\t') e++;
    // In "#  include <a>" the blanks bring e to 3 and the word to 10, so a single run of 10 units
    // covers "#  include". A bare "#" gives a run of one.
    e = wordEnd(e);
    add(p, e - p, language_.directive);
    position = e;
}

int32_t CFamilyScanner::literalEnd(int32_t from, uint16_t quote) const noexcept {
    const int32_t n = text_.length();
    int32_t e = from;
    while (e < n) {
        const uint16_t ch = text_.at(e);
        // Jumping two units keeps an escaped quote from closing the literal. When the backslash is
        // the line's last unit, e passes n, which is why the return clamps it.
        if (ch == '\\') {
            e += 2;
            continue;
        }
        e++;
        if (ch == quote) break;
    }
    return e < n ? e : n;
}

void CFamilyScanner::literal(uint16_t quote, const Vx::Ref<Vx::Lang::String>& scope) {
    // The search starts after the opening quote; starting on it would match at once and give a run
    // of one unit.
    const int32_t e = literalEnd(position + 1, quote);
    add(position, e - position, scope);
    position = e;
}

int32_t CFamilyScanner::wordEnd(int32_t from) const noexcept {
    const uint16_t* units = text_.units();
    const int32_t n = text_.length();
    while (from < n && wordPart(units[from])) from++;
    return from;
}

int32_t CFamilyScanner::digitsEnd(int32_t from, bool separators) const noexcept {
    // With separators on, "_" is accepted wherever it stands, doubled or trailing ones included.
    for (uint16_t u = text_.at(from); isDigit(u) || (separators && u == '_'); u = text_.at(from)) from++;
    return from;
}

// An exponent letter at `at` belongs to the number only when a digit follows it (after one
// optional sign); otherwise the number ends before the letter.
int32_t CFamilyScanner::exponentEnd(int32_t at) const noexcept { return ScanSteps::exponentEnd(text_, at); }

// Plain "1.5e-3f" shows the steps: digits to 1, the fraction to 3, the exponent to 6, and the tail
// takes the "f" to 7.
void CFamilyScanner::number() {
    const int32_t p = position;
    const NumberSyntax syntax = language_.numbers;
    const bool separators = syntax == NumberSyntax::Separated;
    const uint16_t c = text_.at(p), next = text_.at(p + 1);
    // Velin has no radix forms, so there "0x1F" is the number 0 followed by the word x1F.
    const bool radixForms = syntax != NumberSyntax::Velin && c == '0';
    bool radix = true;
    int32_t e;
    if (radixForms && (next == 'x' || next == 'X')) {
        e = p + 2;
        for (uint16_t u = text_.at(e); isHexDigit(u) || (separators && u == '_'); u = text_.at(e)) e++;
    } else if (radixForms && (next == 'b' || next == 'B')) {
        e = p + 2;
        for (uint16_t u = text_.at(e); u == '0' || u == '1' || (separators && u == '_'); u = text_.at(e)) e++;
    } else {
        radix = false;
        e = digitsEnd(p + 1, separators);
        // Velin takes the dot only before a digit, so in "1..5" its number ends at 1; the other
        // syntaxes take "1." as the number.
        if (text_.at(e) == '.' && (syntax != NumberSyntax::Velin || isDigit(text_.at(e + 1))))
            e = digitsEnd(e + 1, separators);
        e = exponentEnd(e);
        if (syntax == NumberSyntax::Velin) {
            // Velin suffixes are matched exactly: "10UL" moves e from 2 to 4, while "10U" stops at
            // 2 and the U is scanned as a word.
            const uint16_t s = text_.at(e), after = text_.at(e + 1);
            if (s == 'B' || s == 'D' || s == 'F' || s == 'I' || s == 'L' || s == 'S')
                e++;
            else if (s == 'U' && (after == 'B' || after == 'I' || after == 'L' || after == 'S'))
                e += 2;
        }
    }
    // The tail sweeps up any word characters left, such as the "UL" of "10UL". Php does this only
    // after a radix prefix, so its "12ab" ends at 2.
    const bool tail = syntax == NumberSyntax::Plain || syntax == NumberSyntax::Separated ||
                      (syntax == NumberSyntax::Php && radix);
    if (tail) e = wordEnd(e);
    add(p, e - p, language_.number);
    position = e;
}

// The lowest matching index wins, so the order of wordClasses is their priority. Passing k + 1
// asks whether a later class holds the word too.
int CFamilyScanner::wordClassOf(int32_t start, int32_t count, int from) const {
    const uint16_t first = text_.at(start);
    for (int k = from; k < language_.wordClassCount; k++) {
        const CFamilyLanguage::WordClass& wordClass = language_.wordClasses[k];
        if (wordClass.filter->mayHold(first, count) && text_.inSet(*wordClass.words, start, count)) return k;
    }
    return -1;
}

bool CFamilyScanner::followedByParenthesis(int32_t from) const noexcept {
    while (text_.at(from) == ' ' || text_.at(from) == '\t') from++;
    return text_.at(from) == '(';
}

void CFamilyScanner::word() {
    const int32_t p = position, e = wordEnd(p + 1), count = e - p;
    position = e;
    const int found = wordClassOf(p, count, 0);

    // A pending declared name is this word unless one of the sets that end it holds the word;
    // then the word is classified as if nothing were pending (and may make a name pending again).
    if (pending_ != PendingName::None) {
        bool ends = false;
        // A word may be in several sets, and a later one may be the one that ends the pending
        // name, so the search goes on past the first match.
        for (int k = found; k >= 0; k = wordClassOf(p, count, k + 1))
            if (language_.wordClasses[k].endsPendingName) {
                ends = true;
                break;
            }
        const PendingName kind = pending_;
        // Cleared on both paths, so a pending name is used up by one word. Blanks and punctuation
        // before that word leave it set.
        pending_ = PendingName::None;
        if (!ends) {
            add(p, count, language_.pendingScopes[static_cast<int>(kind)]);
            return;
        }
    }

    if (found >= 0) {
        const CFamilyLanguage::WordClass& wordClass = language_.wordClasses[found];
        // Introducer sets are consulted only when the matched class is marked introduces, and the
        // first entry holding the word decides the kind.
        if (wordClass.introduces)
            for (int k = 0; k < language_.introducerCount; k++)
                if (text_.inSet(*language_.introducers[k].words, p, count)) {
                    pending_ = language_.introducers[k].kind;
                    break;
                }
        add(p, count, wordClass.scope);
        return;
    }
    // This test comes before the parenthesis test, so a word the hook accepts stays a type even in
    // "my_t(x)". A word that passes neither gets no run.
    if (language_.namesType && language_.namesType(text_, p, count)) {
        add(p, count, language_.namedTypeScope);
        return;
    }
    if (followedByParenthesis(e)) add(p, count, language_.function);
}

}  // namespace RiDir::Syntax
