/*
 * Turns JavaScript source text into a list of tokens ending in an end-of-input token, each
 * carrying the line and column where it starts. `tokenize` resets the template stack and hands the
 * source to a `Pass`, whose `run` looks at the next unit and sends it to one reader per token
 * family; each reader adds its tokens and moves the position on. Two pieces of state decide how
 * the same unit is read: the last token tells a regular expression from a division, and the top of
 * the lexer's `templateStack` tells template text from code. Because that stack belongs to the
 * lexer and not to the pass, one lexer can read only one source at a time.
 */
#include "javascript/lexer/JsLexer.h"

#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "foundation/lang/StringBuilder.h"

namespace Vx::Js {

using Lang::String;
using Lang::StringBuilder;

namespace {

// Operators, longest first; the lexer tries a length only when enough units follow.
constexpr const char* threeCharOperators[] = {"===", "!==", ">>>"};
// The order within one length does not matter, but position does: entry i here must be text i in
// `OperatorTexts`. Adding an operator means changing the array size there and the loop bounds in
// the constructor and in `readOperator`.
constexpr const char* twoCharOperators[] = {"==", "!=", "<=", ">=", "<<", ">>", "&&", "||",
                                            "++", "--", "+=", "-=", "*=", "/=", "=>"};
// The string literal holds 13 operators and a terminating zero; the loops stop at 13 so that the
// zero never becomes an operator.
constexpr const char oneCharOperators[] = "=+-*/%<>!&|^~";

// Holds a ready-made string for each operator, index for index with the character tables, so that
// a match in `readOperator` yields the token text without building a string.
struct OperatorTexts {
    Ref<String> three[3];
    Ref<String> two[15];
    Ref<String> one[13];
    OperatorTexts() {
        for (int i = 0; i < 3; i++) three[i] = String::fromUtf8(threeCharOperators[i]);
        for (int i = 0; i < 15; i++) two[i] = String::fromUtf8(twoCharOperators[i]);
        for (int i = 0; i < 13; i++) one[i] = String::fromUtf8(std::string_view(&oneCharOperators[i], 1));
    }
};

// The texts every token of a fixed spelling shares.
struct FixedTexts {
    OperatorTexts operators;
    Ref<String> backtick = JsLexer::backtickLiteral();
    Ref<String> lparen = String::fromUtf8("("), rparen = String::fromUtf8(")"), lbrace = String::fromUtf8("{"),
                rbrace = String::fromUtf8("}"), lbracket = String::fromUtf8("["), rbracket = String::fromUtf8("]"),
                comma = String::fromUtf8(","), semicolon = String::fromUtf8(";"), colon = String::fromUtf8(":"),
                dot = String::fromUtf8("."), question = String::fromUtf8("?"), ellipsis = String::fromUtf8("..."),
                optionalDot = String::fromUtf8("?."), nullish = String::fromUtf8("??"),
                exprStart = String::fromUtf8("${");
};

// The texts are built on the first call and then kept for the rest of the process, so references
// into them, such as `Pass::fixed`, stay valid.
const FixedTexts& fixedTexts() {
    static const FixedTexts texts;
    return texts;
}

}  // namespace

// The keyword list is built once per lexer and reused by later calls of `tokenize`; the stack is
// only created here and is emptied at the start of each call.
JsLexer::JsLexer() : keywords(buildKeywords()), templateStack(make<Collections::List<int32_t>>()) {}

// Words in this list become KEYWORD tokens wherever they stand. One that can end an expression, as
// `this` or `null` can, must also be named in `isInRegexContext`, or a slash after it would start
// a regular expression instead of a division.
Ref<Collections::List<Ref<String>>> JsLexer::buildKeywords() {
    static constexpr const char* words[] = {
        "var",  "let",      "const",   "function", "return", "if",    "else",   "while",
        "for",  "do",       "break",   "continue", "true",   "false", "null",   "undefined",
        "new",  "typeof",   "in",      "of",       "this",   "try",   "catch",  "finally",
        "throw", "switch",  "case",    "default",  "class",  "extends", "super", "static"};
    auto list = make<Collections::List<Ref<String>>>();
    for (const char* word : words) list->add(String::fromUtf8(word));
    return list;
}

bool JsLexer::isKeyword(const Ref<String>& word) const {
    if (!word) return false;
    for (const auto& keyword : *keywords)
        if (keyword->equals(word.get())) return true;
    return false;
}

// Compares the units in place, lengths first, so that no string is made for a word just to look it
// up. The range must lie inside the source. The result is the address of the list's own entry, so
// the list must not change while it is held; null means the word is a plain name.
const Ref<String>* JsLexer::keywordAt(const String& source, int32_t start, int32_t length) const {
    for (const auto& keyword : *keywords) {
        if (keyword->length() != length) continue;
        int32_t k = 0;
        while (k < length && keyword->unitAt(static_cast<uint32_t>(k)) == source.unitAt(static_cast<uint32_t>(start + k)))
            k++;
        if (k == length) return &keyword;
    }
    return nullptr;
}

// Decides from the last token whether a slash can start a regular expression. After something that
// ends a value it is a division: `a / 2` and `x[0] / 2` see IDENTIFIER and RBRACKET. At the start
// of the source and after other tokens, such as `=` or `(`, it opens a literal. Comments add no
// token, so they do not affect the answer.
bool JsLexer::isInRegexContext(const TokenList& tokens) const {
    if (tokens.isEmpty()) return true;
    const JsToken& last = *tokens.getLast();
    switch (last.kind) {
        case JsTokenKind::NUMBER:
        case JsTokenKind::STRING:
        case JsTokenKind::IDENTIFIER:
        case JsTokenKind::RPAREN:
        case JsTokenKind::RBRACKET:
        case JsTokenKind::TEMPLATE_END:
            return false;
        // Keywords fall on both sides: after `return` a slash opens a literal, while `this / 2`
        // divides because `this` is itself a value.
        case JsTokenKind::KEYWORD: {
            std::string_view word = last.text->view();
            return !(word == "true" || word == "false" || word == "null" || word == "undefined" ||
                     word == "this" || word == "super");
        }
        default:
            return true;
    }
}

Ref<JsToken> JsLexer::makeToken(int32_t kind, Ref<String> text, int32_t line, int32_t column) {
    auto token = make<JsToken>(kind, std::move(text));
    token->line = line;
    token->column = column;
    return token;
}

Ref<String> JsLexer::backtickLiteral() { return String::fromUtf8("`"); }

// What one call of tokenize keeps while it reads: the position with its line and column, the
// tokens so far, the shared texts of names and numbers and the literal text being put
// together. Each family of tokens has its reader; `run` picks the reader by the first unit.
namespace {

struct Pass {
    using TokenList = JsLexer::TokenList;
    static constexpr bool isDigit(int32_t unit) noexcept { return JsLexer::isDigit(unit); }
    static constexpr bool isIdStart(int32_t unit) noexcept { return JsLexer::isIdStart(unit); }
    static constexpr bool isIdCont(int32_t unit) noexcept { return JsLexer::isIdCont(unit); }

    // The pass keeps references to the lexer, the source and the caller's token list and owns none
    // of them, so it must not outlive the call of `tokenize` that made it.
    Pass(JsLexer& lexer, const String& text, const Ref<TokenList>& tokens)
        : lexer(lexer), text(text), n(text.length()), tokens(tokens) {}

    JsLexer& lexer;
    const String& text;
    const int32_t n;
    const Ref<TokenList>& tokens;
    const FixedTexts& fixed = fixedTexts();
    int32_t pos = 0;
    int32_t line = 1;
    int32_t column = 1;
    // Names and numbers repeat through a script: each distinct text is made once per source
    // and shared by its tokens (an open-addressing table, kept at most half full).
    std::vector<Ref<String>> interned = std::vector<Ref<String>>(1024);
    size_t internedCount = 0;
    // Literal text of a string or template: runs of source copied whole, with the decoded
    // escapes between them. Runs end only at ASCII units, so a cut never splits a character.
    Ref<StringBuilder> pieces;
    int32_t runStart = 0;

    // Every read goes through here: past the end there is no unit (-1).
    int32_t at(int32_t k) const { return k < n ? text.unitAt(static_cast<uint32_t>(k)) : -1; }

    // A range of no units gives the shared empty string, as for the flags of a regular expression
    // that has none.
    Ref<String> cut(int32_t start, int32_t count) const {
        return count == 0 ? String::empty() : text.substring(static_cast<uint32_t>(start), static_cast<uint32_t>(count));
    }

    // The position is passed in because a token is placed at its start: readers either call this
    // before moving `line` and `column` or save the starting values first.
    void emit(int32_t kind, Ref<String> tokenText, int32_t tokenLine, int32_t tokenColumn) {
        tokens->add(JsLexer::makeToken(kind, std::move(tokenText), tokenLine, tokenColumn));
    }

    // The same units must hash alike whether they lie in the source or in a stored string, since
    // `internCut` looks up by the former and rehashes by the latter. The 32-bit multiplication
    // wraps by design of unsigned arithmetic.
    static uint32_t unitsHash(const String& in, int32_t start, int32_t length) {
        uint32_t h = 2166136261u;
        for (int32_t k = 0; k < length; k++) h = (h ^ in.unitAt(static_cast<uint32_t>(start + k))) * 16777619u;
        return h;
    }

    // Returns the stored text equal to this range of the source, cutting a new string only when
    // there is none. A hash hit is not enough: length and units are compared, and on a difference
    // the probe moves to the next slot, wrapping at the end, until it meets an equal text or an
    // empty slot.
    Ref<String> internCut(int32_t start, int32_t length) {
        // Growing before the search keeps empty slots in the table, without which the probe loop
        // could run forever. With 1024 slots the table doubles to 2048 on the first call that
        // finds 512 texts stored. Doubling also keeps the size a power of two, which the masks in
        // place of a remainder rely on.
        if (internedCount * 2 >= interned.size()) {
            std::vector<Ref<String>> bigger(interned.size() * 2);
            for (Ref<String>& entry : interned) {
                if (!entry) continue;
                // Each slot must be worked out again because the wider mask uses one more bit of
                // the hash. The stored texts are all different, so looking for an empty slot is
                // enough and nothing is compared.
                size_t slot = unitsHash(*entry, 0, entry->length()) & (bigger.size() - 1);
                while (bigger[slot]) slot = (slot + 1) & (bigger.size() - 1);
                bigger[slot] = std::move(entry);
            }
            interned.swap(bigger);
        }
        const size_t mask = interned.size() - 1;
        size_t slot = unitsHash(text, start, length) & mask;
        while (const Ref<String>& entry = interned[slot]) {
            if (entry->length() == length) {
                int32_t k = 0;
                while (k < length && entry->unitAt(static_cast<uint32_t>(k)) == text.unitAt(static_cast<uint32_t>(start + k))) k++;
                if (k == length) return entry;
            }
            slot = (slot + 1) & mask;
        }
        interned[slot] = cut(start, length);
        internedCount++;
        return interned[slot];
    }

    // Copies the pending run into `pieces` but leaves `runStart` alone; the caller must move it
    // afterwards, or the same units would be added a second time.
    void flushRun(int32_t end) {
        if (end > runStart) {
            if (!pieces) pieces = make<StringBuilder>();
            pieces->add(cut(runStart, end - runStart));
        }
    }

    void addDecoded(uint16_t unit) {
        if (!pieces) pieces = make<StringBuilder>();
        pieces->addChar(unit);
    }

    // Without a builder the literal is one unbroken run and is cut straight from the source.
    // Otherwise the last run is added and the builder dropped, so that the next literal does not
    // begin with this one's text. For the source characters `a\nb` the builder receives `a`, unit
    // 10 and then `b`.
    Ref<String> finishText(int32_t end) {
        if (!pieces) return cut(runStart, end - runStart);
        flushRun(end);
        Ref<String> result = pieces->toString();
        pieces = nullptr;
        return result;
    }

    // The unit a backslash and `e` stand for in literal text; -1 when `e` stands for itself.
    static int32_t decodedEscape(int32_t e) {
        return e == 'n' ? 10 : e == 't' ? 9 : e == 'r' ? 13 : e == 'b' ? 8 : e == 'f' ? 12 : -1;
    }

    // The escape at `pos` after the run before it was flushed: its decoded unit, or the escaped
    // unit itself starting the next run.
    void takeEscape(int32_t decoded) {
        // Zero is a real decoded unit, so only a negative value means that nothing was decoded. In
        // that case the run restarts on the escaped unit itself: `a\qb` flushes `a`, restarts at
        // `q` and ends as `aqb`. The caller still has to move `pos` past both units.
        if (decoded >= 0) {
            addDecoded(static_cast<uint16_t>(decoded));
            runStart = pos + 2;
        } else {
            runStart = pos + 1;
        }
    }

    // Past one unit of literal text; a line end starts the next line.
    void advance(int32_t unit) {
        if (unit == '\n') {
            line++;
            column = 1;
        } else {
            column++;
        }
        pos++;
    }

    void run();
    void skipLineComment();
    void skipBlockComment();
    void readTemplateText();
    void readRegex();
    void readString(int32_t quote);
    void readNumber(int32_t first);
    void readWord();
    bool readPunctuator(int32_t c);
    void readOperator(int32_t c);
};

}  // namespace

Ref<JsLexer::TokenList> JsLexer::tokenize(const Ref<String>& source) {
    VX_FRAME();
    // A source that ended inside a template leaves its entries behind; without this the next
    // source would be read as template text from its first unit.
    templateStack->clear();
    auto tokens = make<TokenList>();
    if (!source || source->isEmpty()) {
        tokens->add(makeToken(JsTokenKind::EOF_, String::empty(), 1, 1));
        return tokens;
    }
    Pass pass(*this, *source, tokens);
    pass.run();
    return tokens;
}

void Pass::run() {
    // One entry per open template, innermost last: 0 while its literal text is being read,
    // otherwise the number of braces open in its current interpolation, counting the one of `${`.
    const Ref<Collections::List<int32_t>>& templates = lexer.templateStack;
    while (pos < n) {
        // This test has to come first, because in template text spaces, quotes and slashes are
        // content and must not reach the readers below.
        if (!templates->isEmpty() && templates->getLast() == 0) {
            readTemplateText();
            continue;
        }
        const int32_t c = at(pos);
        if (c == '\t' || c == ' ' || c == '\r') {
            pos++;
            column++;
            continue;
        }
        if (c == '\n') {
            pos++;
            line++;
            column = 1;
            continue;
        }
        if (c == '/') {
            const int32_t next = at(pos + 1);
            if (next == '/') {
                skipLineComment();
                continue;
            }
            if (next == '*') {
                skipBlockComment();
                continue;
            }
            if (lexer.isInRegexContext(*tokens)) {
                readRegex();
                continue;
            }
            // Otherwise a division operator, below.
        } else if (c == '"' || c == '\'') {
            readString(c);
            continue;
        } else if (isDigit(c)) {
            readNumber(c);
            continue;
        } else if (isIdStart(c)) {
            readWord();
            continue;
        } else if (readPunctuator(c)) {
            continue;
        }
        readOperator(c);
    }
    // The end token is added even when the input stops inside a template, so a reader of the list
    // can rely on finding it last.
    emit(JsTokenKind::EOF_, String::empty(), line, column);
}

void Pass::skipLineComment() {
    // The line end is left for `run`, which counts the line and resets the column there.
    pos += 2;
    while (pos < n && at(pos) != '\n') pos++;
}

void Pass::skipBlockComment() {
    pos += 2;
    while (pos < n) {
        int32_t u = at(pos);
        if (u == '*' && at(pos + 1) == '/') {
            pos += 2;
            break;
        }
        if (u == '\n') {
            line++;
            column = 1;
        }
        pos++;
    }
}

// Template text up to an interpolation, the closing backtick or the end of input.
void Pass::readTemplateText() {
    // Literal text may span lines, so its starting place is saved for the token, while the closing
    // backtick or `${` is reported where it stands.
    const int32_t startLine = line, startColumn = column;
    runStart = pos;
    while (pos < n) {
        int32_t c = at(pos);
        if (c == '`') {
            // The text token is added even when it is empty, so literal parts and interpolations
            // alternate: a template holding only `${a}` gives an empty text, the interpolation and
            // another empty text before its end token.
            emit(JsTokenKind::TEMPLATE_STRING, finishText(pos), startLine, startColumn);
            emit(JsTokenKind::TEMPLATE_END, fixed.backtick, line, column);
            pos++;
            column++;
            // Removing the entry brings back the state of the enclosing template, if there is one,
            // with its brace count as it was when this one opened.
            lexer.templateStack->removeLast();
            return;
        }
        if (c == '$' && at(pos + 1) == '{') {
            emit(JsTokenKind::TEMPLATE_STRING, finishText(pos), startLine, startColumn);
            emit(JsTokenKind::TEMPLATE_EXPR_START, fixed.exprStart, line, column);
            pos += 2;
            column += 2;
            // The 1 stands for the brace of `${` itself. It makes `run` read code again, until
            // `readPunctuator` meets the matching brace and sets the entry back to 0.
            lexer.templateStack->set(lexer.templateStack->getSize() - 1, 1);
            return;
        }
        if (c == '\\' && pos + 1 < n) {
            int32_t e = at(pos + 1);
            // The run must be flushed before `takeEscape` moves `runStart`, and both use `pos`
            // while it is still on the backslash. Taking the escaped unit here also keeps an
            // escaped backtick or dollar sign from ending the text.
            flushRun(pos);
            takeEscape(decodedEscape(e));
            // An escaped line end in a template does start a new line.
            pos += 2;
            if (e == '\n') {
                line++;
                column = 1;
            } else {
                column += 2;
            }
            continue;
        }
        advance(c);
    }
    emit(JsTokenKind::TEMPLATE_STRING, finishText(pos), startLine, startColumn);
}

// A regular-expression literal from its opening slash: the pattern and the flags.
void Pass::readRegex() {
    const int32_t startColumn = column;
    pos++;
    column++;
    const int32_t patternStart = pos;
    // Inside square brackets a slash is an ordinary member, so it must not close the literal. In
    // `/[/]\//` the first inner slash is passed over because of the class, the second because of
    // its backslash, and the last one ends the pattern `[/]\/`.
    bool inClass = false;
    for (;;) {
        int32_t u = at(pos);
        if (u == -1 || u == '\n')
            VX_FAIL(VX_STR("SyntaxError: unterminated regex literal at line ") + Lang::Int::toString(line));
        if (u == '\\') {
            // The escaped unit goes with its backslash; a line end after it still ends the
            // literal in error on the next pass.
            int32_t escaped = at(pos + 1);
            // A step of 1 leaves a line end or the end of input to be seen by the check at the top
            // of the loop; a step of 2 would jump over it.
            int32_t step = (escaped == -1 || escaped == '\n') ? 1 : 2;
            pos += step;
            column += step;
            continue;
        }
        if (u == '[') inClass = true;
        else if (u == ']') inClass = false;
        else if (u == '/' && !inClass) break;
        pos++;
        column++;
    }
    // The pattern is kept as written, backslashes included, unlike string text, whose escapes are
    // decoded.
    Ref<String> pattern = cut(patternStart, pos - patternStart);
    pos++;
    column++;
    const int32_t flagStart = pos;
    // Any run of ASCII letters is taken as flags; which letters have a meaning is not checked
    // here.
    while (pos < n && ((at(pos) >= 'A' && at(pos) <= 'Z') || (at(pos) >= 'a' && at(pos) <= 'z'))) {
        pos++;
        column++;
    }
    // The token is built here rather than through `emit` because the flags must be set on it. The
    // current line is also the starting one, since a literal cannot cross a line end.
    auto token = JsLexer::makeToken(JsTokenKind::REGEX, std::move(pattern), line, startColumn);
    token->regexFlags = cut(flagStart, pos - flagStart);
    tokens->add(std::move(token));
}

// A string in single or double quotes, its escapes decoded.
void Pass::readString(int32_t quote) {
    const int32_t startLine = line, startColumn = column;
    pos++;
    column++;
    runStart = pos;
    while (pos < n) {
        int32_t u = at(pos);
        if (u == quote) break;
        if (u == '\\') {
            // Flushed before either branch moves `runStart`; otherwise the text ahead of the
            // backslash would be lost.
            flushRun(pos);
            if (pos + 1 >= n) {
                // A backslash that ends the input is dropped.
                runStart = pos + 1;
                pos++;
                column++;
                break;
            }
            int32_t e = at(pos + 1);
            takeEscape(e == '0' ? 0 : decodedEscape(e));
            // An escaped line end is content and does not count as a new line.
            pos += 2;
            column += 2;
            continue;
        }
        advance(u);
    }
    // The text ends before the closing quote, so it is taken before the quote is stepped over. If
    // the input ran out first there is no quote to skip, and what was read still becomes a STRING
    // token.
    Ref<String> content = finishText(pos);
    if (pos < n) {
        pos++;
        column++;
    }
    emit(JsTokenKind::STRING, std::move(content), startLine, startColumn);
}

// A decimal number with an optional fraction, or a hexadecimal one (given as its decimal text).
void Pass::readNumber(int32_t first) {
    // The start is kept because the width in the source can differ from the length of the token
    // text: `0x1F` is worked out as 1 * 16 + 15 and gives the text `31`, yet the column moves by
    // 4.
    const int32_t start = pos;
    if (first == '0' && (at(pos + 1) == 'x' || at(pos + 1) == 'X')) {
        pos += 2;
        uint64_t value = 0;
        for (;;) {
            int32_t u = at(pos);
            int32_t digit = isDigit(u) ? u - '0' : (u >= 'A' && u <= 'F') ? u - 'A' + 10 : (u >= 'a' && u <= 'f') ? u - 'a' + 10 : -1;
            if (digit < 0) break;
            value = value * 16 + static_cast<uint64_t>(digit);
            pos++;
        }
        emit(JsTokenKind::NUMBER, Lang::Long::toString(static_cast<int64_t>(value)), line, column);
    } else {
        while (isDigit(at(pos))) pos++;
        // The dot belongs to the number only when a digit follows, so in `1.toFixed` the number is
        // `1` and the dot becomes a token of its own.
        if (at(pos) == '.' && isDigit(at(pos + 1))) {
            pos++;
            while (isDigit(at(pos))) pos++;
        }
        emit(JsTokenKind::NUMBER, internCut(start, pos - start), line, column);
    }
    column += pos - start;
}

// A keyword or a name.
void Pass::readWord() {
    const int32_t start = pos;
    while (isIdCont(at(pos))) pos++;
    const int32_t length = pos - start;
    // A keyword token shares the string of the keyword list, so only names and numbers take room
    // in the table of distinct texts.
    if (const Ref<String>* keyword = lexer.keywordAt(text, start, length))
        emit(JsTokenKind::KEYWORD, *keyword, line, column);
    else
        emit(JsTokenKind::IDENTIFIER, internCut(start, length), line, column);
    column += length;
}

// Brackets, separators, "...", "?.", "??", "?" and a template's backtick; the braces keep the
// count of the open interpolation. False when the unit starts none of them.
bool Pass::readPunctuator(int32_t c) {
    const Ref<Collections::List<int32_t>>& templates = lexer.templateStack;
    const Ref<String>* single = nullptr;
    int32_t kind = 0;
    int32_t width = 1;
    switch (c) {
        case '(': kind = JsTokenKind::LPAREN; single = &fixed.lparen; break;
        case ')': kind = JsTokenKind::RPAREN; single = &fixed.rparen; break;
        case '[': kind = JsTokenKind::LBRACKET; single = &fixed.lbracket; break;
        case ']': kind = JsTokenKind::RBRACKET; single = &fixed.rbracket; break;
        case ',': kind = JsTokenKind::COMMA; single = &fixed.comma; break;
        case ';': kind = JsTokenKind::SEMICOLON; single = &fixed.semicolon; break;
        case ':': kind = JsTokenKind::COLON; single = &fixed.colon; break;
        case '.':
            if (at(pos + 1) == '.' && at(pos + 2) == '.') {
                kind = JsTokenKind::OPERATOR;
                single = &fixed.ellipsis;
                width = 3;
            } else {
                kind = JsTokenKind::DOT;
                single = &fixed.dot;
            }
            break;
        case '?':
            // `a?.b` is an optional access, but with a digit after the dot, as in `a?.5:b`, the
            // question mark belongs to a conditional and is taken alone.
            if (at(pos + 1) == '.' && !isDigit(at(pos + 2))) {
                kind = JsTokenKind::OPERATOR;
                single = &fixed.optionalDot;
                width = 2;
            } else if (at(pos + 1) == '?') {
                kind = JsTokenKind::OPERATOR;
                single = &fixed.nullish;
                width = 2;
            } else {
                kind = JsTokenKind::QUESTION;
                single = &fixed.question;
            }
            break;
        case '{':
            // Braces inside an interpolation are counted so that its end can be told from the end
            // of an object or block. In `${ {a:1} }` the count goes 1, 2, 1, 0, and only the last
            // closing brace ends the interpolation.
            if (!templates->isEmpty()) templates->set(templates->getSize() - 1, templates->getLast() + 1);
            kind = JsTokenKind::LBRACE;
            single = &fixed.lbrace;
            break;
        case '}':
            kind = JsTokenKind::RBRACE;
            single = &fixed.rbrace;
            if (!templates->isEmpty()) {
                int32_t open = templates->getLast();
                // At a count of 1 this brace matches `${`. The entry then drops to 0, which sends
                // `run` back to template text. The count cannot go below 0, because `run` does not
                // call this reader while the entry is 0.
                if (open == 1) kind = JsTokenKind::TEMPLATE_EXPR_END;
                templates->set(templates->getSize() - 1, open - 1);
            }
            break;
        case '`':
            kind = JsTokenKind::TEMPLATE_START;
            single = &fixed.backtick;
            // A backtick met here opens a template, nested or not, since the closing one is
            // consumed by `readTemplateText`. The 0 makes `run` read literal text next.
            templates->add(0);
            break;
        default:
            return false;
    }
    emit(kind, *single, line, column);
    pos += width;
    column += width;
    return true;
}

// An operator, longest first; a unit that starts no token is skipped.
void Pass::readOperator(int32_t c) {
    auto matches = [&](const char* op, int32_t length) {
        for (int32_t k = 0; k < length; k++)
            if (at(pos + k) != static_cast<unsigned char>(op[k])) return false;
        return true;
    };
    const OperatorTexts& ops = fixed.operators;
    const Ref<String>* op = nullptr;
    int32_t width = 0;
    // Longer operators are tried first, or `===` would come out as `==` and `=`. The search stops
    // at the first match, and shorter lengths are tried only when no longer one fitted.
    if (pos + 2 < n) {
        for (int i = 0; i < 3 && !op; i++)
            if (matches(threeCharOperators[i], 3)) op = &ops.three[i], width = 3;
    }
    if (!op && pos + 1 < n) {
        for (int i = 0; i < 15 && !op; i++)
            if (matches(twoCharOperators[i], 2)) op = &ops.two[i], width = 2;
    }
    if (!op) {
        for (int i = 0; i < 13 && !op; i++)
            if (c == static_cast<unsigned char>(oneCharOperators[i])) op = &ops.one[i], width = 1;
    }
    if (op) {
        emit(JsTokenKind::OPERATOR, *op, line, column);
        pos += width;
        column += width;
    } else {
        // The position must move even though no token is added, or `run` would meet the same unit
        // forever.
        pos++;
        column++;
    }
}

}  // namespace Vx::Js
