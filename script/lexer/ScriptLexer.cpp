/*
 * Scans source text on demand: each call of a reader's next() goes on from the position and line
 * the last one left, and returns at the first complete token. The state picks bytes or UTF-16
 * units once, when it is built, and the same scanning template serves both. Words, numbers,
 * punctuation and operators get their text from a table of spellings, which also remembers whether
 * a word is a keyword. Tokenizing a whole source is a loop over such a reader.
 */
#include "script/lexer/ScriptLexer.h"

#include <string>
#include <string_view>
#include <unordered_map>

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

// Compares contents with each keyword in turn. The scanner pays for this once per new spelling,
// since the spellings table keeps the answer.
bool ScriptLexer::isKeyword(const Ref<String>& word) const {
    for (const auto& keyword : keywords)
        if (keyword->equals(word.get())) return true;
    return false;
}

namespace {

// A character without a case here stands for itself, which is how an escaped quote or backslash
// gets into a literal.
uint16_t unescape(uint16_t c) noexcept {
    switch (c) {
    case '0': return 0;
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
    }
}

}  // namespace

// What a reader keeps between tokens: where it is in the source and the spellings so far.
struct ScriptLexer::Reader::State {
    // The texts of one pass: each spelling is made once, and whether a word is a keyword is
    // decided then. The keys view the texts' own bytes.
    class Spellings {
    public:
        explicit Spellings(const ScriptLexer& lexer) : lexer_(lexer) {}

        struct Entry {
            Ref<String> text;
            bool keyword = false;
        };

        // The reference stays good while later spellings are added: the singles are a fixed array,
        // and an unordered_map does not move its elements when it rehashes.
        const Entry& of(std::string_view bytes) {
            // One-character spellings (punctuation, most operators, short names) skip the table.
            if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 128) [[likely]] {
                Entry& single = singles_[static_cast<unsigned char>(bytes[0])];
                // A null text marks a slot not filled yet.
                if (!single.text) single = make(bytes);
                return single;
            }
            auto found = table_.find(bytes);
            if (found != table_.end()) return found->second;
            Entry entry = make(bytes);
            // The key must view the new text and not the argument, whose bytes may lie in the run
            // buffer that the next token overwrites. It is taken before the move empties the
            // entry.
            std::string_view key = entry.text->view();
            return table_.emplace(key, std::move(entry)).first->second;
        }

    private:
        Entry make(std::string_view bytes) const {
            Ref<String> text = String::fromUtf8(bytes);
            bool keyword = lexer_.isKeyword(text);
            return Entry{std::move(text), keyword};
        }

        const ScriptLexer& lexer_;
        std::unordered_map<std::string_view, Entry> table_;
        Entry singles_[128];
    };

    State(const ScriptLexer& lexer, const Ref<String>& source) : source(source), spellings(lexer) {
        // A null source counts as length 0, so its first token is already END.
        n = source ? source->length() : 0;
        if (n > 0 && !source->isBytePath()) wide = source->getChars();
    }

    ScriptToken next() {
        if (wide) return scan(wide->data());
        return scan(reinterpret_cast<const uint8_t*>(source ? source->bytes() : ""));
    }

    // The next token from the source's units: its bytes when every byte is one unit, else its
    // UTF-16 units. Names, numbers, operators and punctuation are ASCII by the character
    // classes, so their units are their bytes.
    template <class Unit>
    ScriptToken scan(const Unit* units);

    Ref<String> source;
    Ref<Lang::Array<uint16_t>> wide;
    Spellings spellings;
    int32_t n = 0;
    int32_t i = 0;
    int32_t line = 1;
    std::string run;
};

// Skips blanks and comments until a token is complete. Each branch that does not return moves i
// forward, so the loop ends on any input.
template <class Unit>
ScriptToken ScriptLexer::Reader::State::scan(const Unit* units) {
    // For bytes the result is a view into the source; for wider units it is a view of run, good
    // only until the next call. Callers therefore pass it straight to the spellings table.
    auto ascii = [&](int32_t from, int32_t to) -> std::string_view {
        if constexpr (sizeof(Unit) == 1) {
            return std::string_view(reinterpret_cast<const char*>(units) + from, static_cast<size_t>(to - from));
        } else {
            run.clear();
            for (int32_t k = from; k < to; k++) run.push_back(static_cast<char>(units[k]));
            return run;
        }
    };
    auto token = [&](int32_t kind, Ref<String> text) { return ScriptToken(kind, std::move(text), line); };
    // Gives -1 past the end, which equals no character, so lookahead needs no bounds check of its
    // own.
    auto at = [&](int32_t k) -> int32_t { return k < n ? units[k] : -1; };
    while (i < n) {
        int32_t c = units[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
        } else if (c == '\n') {
            line++;
            i++;
        } else if (c == '/' && at(i + 1) == '/') {
            while (i < n && units[i] != '\n') i++;
        } else if (c == '/' && at(i + 1) == '*') {
            i += 2;
            while (i < n && !(units[i] == '*' && at(i + 1) == '/')) {
                if (units[i] == '\n') line++;
                i++;
            }
            // At the closing pair i skips its two characters; without one it stays at n rather
            // than running past the end.
            i = i < n ? i + 2 : n;
        } else if (isIdStart(static_cast<uint16_t>(c))) {
            int32_t start = i;
            while (i < n && isIdCont(units[i])) i++;
            const Spellings::Entry& word = spellings.of(ascii(start, i));
            return token(word.keyword ? ScriptTokenKind::KEYWORD : ScriptTokenKind::IDENT, word.text);
        } else if (isDigit(static_cast<uint16_t>(c))) {
            int32_t start = i;
            while (i < n && isDigit(units[i])) i++;
            int32_t kind = ScriptTokenKind::INT;
            // The point belongs to the number only when a digit follows. "1.5" is one DOUBLE,
            // while "1.x" gives INT, DOT and IDENT.
            if (at(i) == '.' && at(i + 1) >= 0 && isDigit(static_cast<uint16_t>(at(i + 1)))) {
                kind = ScriptTokenKind::DOUBLE;
                i++;
                while (i < n && isDigit(units[i])) i++;
            }
            // Made before the suffix is read, so the text holds the number alone: "10UL" has text
            // "10" and suffix "UL".
            ScriptToken number = token(kind, spellings.of(ascii(start, i)).text);
            int32_t suffixStart = i;
            while (i < n && isSuffixChar(units[i])) i++;
            if (i > suffixStart) number.suffix = spellings.of(ascii(suffixStart, i)).text;
            return number;
        } else if (c == '"') {
            i++;
            // A literal of plain printable ASCII without escapes is its own bytes.
            int32_t start = i;
            while (i < n && units[i] != '"' && units[i] != '\\' && units[i] >= 0x20 && units[i] < 0x7F) i++;
            // Stopping at the closing quote or at the end means the whole literal was plain. Any
            // other stop falls through to the slower path.
            if (i >= n || units[i] == '"') {
                Ref<String> text = spellings.of(ascii(start, i)).text;
                if (i < n) i++;
                return token(ScriptTokenKind::STRING, std::move(text));
            }
            Lang::StringBuilder text;
            // Keeps the plain part already passed over; the loop below goes on from i.
            for (int32_t k = start; k < i; k++) text.addChar(units[k]);
            while (i < n && units[i] != '"') {
                int32_t u = units[i];
                // A backslash that is the last unit of the source has nothing to escape and is
                // kept as an ordinary character.
                if (u == '\\' && i + 1 < n) {
                    text.addChar(unescape(units[i + 1]));
                    i += 2;
                    continue;
                }
                if (u == '\n') line++;
                text.addChar(static_cast<uint16_t>(u));
                i++;
            }
            if (i < n) i++;
            return token(ScriptTokenKind::STRING, text.toString());
        } else if (c == '\'') {
            // A character literal becomes an INT token whose text is the unit's value in decimal:
            // 'A' gives "65" and '\n' gives "10".
            i++;
            int32_t value = 0;
            if (i < n) {
                value = units[i];
                if (value == '\\' && i + 1 < n) {
                    value = unescape(units[i + 1]);
                    i += 2;
                } else {
                    i++;
                }
            }
            // The closing quote is skipped if it is there and not required.
            if (at(i) == '\'') i++;
            return token(ScriptTokenKind::INT, spellings.of(Lang::Int::toString(value)->view()).text);
        } else {
            static const char punctuation[] = "(){}[],:?.";
            int32_t kind = -1;
            // The string lists its characters in the order of the kinds from LPAREN to DOT, so the
            // index is the distance from LPAREN: ']' is at 5, and 7 + 5 is RBRACKET.
            for (int32_t p = 0; punctuation[p]; p++)
                if (c == punctuation[p]) kind = ScriptTokenKind::LPAREN + p;
            if (kind >= 0) {
                i++;
                return token(kind, spellings.of(ascii(i - 1, i)).text);
            }
            int32_t next = at(i + 1);
            // Pairs are tried before single characters, so "<=" is one operator, and "===" splits
            // into "==" and "=".
            bool pair = (next == '=' && (c == '=' || c == '!' || c == '<' || c == '>')) || (c == '&' && next == '&') ||
                        (c == '|' && next == '|');
            if (pair) {
                i += 2;
                return token(ScriptTokenKind::OP, spellings.of(ascii(i - 2, i)).text);
            }
            // Advancing before the test is what drops a character that starts no token, including
            // a lone '&' or '|'.
            i++;
            if (c == '!' || c == '%' || c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' || c == '>')
                return token(ScriptTokenKind::OP, spellings.of(ascii(i - 1, i)).text);
        }
    }
    return token(ScriptTokenKind::END, String::empty());
}

// The state refers to the lexer without owning it, so the lexer must outlive the reader. The
// source is kept by a counted reference.
ScriptLexer::Reader::Reader(const ScriptLexer& lexer, const Ref<String>& source)
    : state_(std::make_unique<State>(lexer, source)) {}
// Defined here because destroying or moving the unique_ptr needs the complete State.
ScriptLexer::Reader::~Reader() = default;
ScriptLexer::Reader::Reader(Reader&&) noexcept = default;
ScriptLexer::Reader& ScriptLexer::Reader::operator=(Reader&&) noexcept = default;

// A reader that has been moved from has no state, so this must not be called on it.
ScriptToken ScriptLexer::Reader::next() { return state_->next(); }

std::vector<ScriptToken> ScriptLexer::tokenize(const Ref<String>& source) const {
    VX_FRAME();
    std::vector<ScriptToken> tokens;
    Reader reader(*this, source);
    // END is appended before the test, so it is in the list even for an empty source.
    do tokens.push_back(reader.next());
    while (tokens.back().kind != ScriptTokenKind::END);
    return tokens;
}

}  // namespace Vx::Script
