// RiDir::Syntax::ScanSteps: the small scanning steps that several line tokenizers share.
//
// The scanning steps read a LineText and answer a position, making no string. The steps that
// scan a token opening at p answer a position past p (or -1 when the line is done), so no
// scanner can stand still. Runs end at the line's end at the latest: an unclosed literal or
// block stops there. The two table helpers at the end fill a tokenizer's class-wide tables once.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "foundation/collections/HashSet.h"
#include "foundation/lang/String.h"
#include "ide/syntax/LineText.h"
#include "ide/syntax/SyntaxTokenizer.h"
#include "ide/syntax/TokenizedLine.h"

namespace RiDir::Syntax {

class ScanSteps {
public:
    using WordSet = Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>;

    enum class Escapes { None, Backslash };

    static constexpr bool isBlank(uint16_t u) noexcept { return u == ' ' || u == '\t'; }
    static constexpr bool isAsciiLetter(uint16_t u) noexcept {
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    }
    static constexpr bool isDigit(uint16_t u) noexcept { return u >= '0' && u <= '9'; }
    static constexpr bool isHexDigit(uint16_t u) noexcept {
        return isDigit(u) || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    }

    // The first position at or after from that is not a blank; the line's length when none.
    static int32_t skipBlanks(const LineText& text, int32_t from) noexcept {
        int32_t n = text.length();
        while (from < n && isBlank(text.at(from))) from++;
        return from;
    }

    // The end of the units from `from` on that all pass the test.
    template <class Test>
    static int32_t skipWhile(const LineText& text, int32_t from, Test test) noexcept {
        int32_t n = text.length();
        while (from < n && test(text.at(from))) from++;
        return from;
    }

    // An exponent whose letter ("e" or "E") stands at `at` belongs to a number only when a digit
    // follows it after one optional sign: the end of its digits then, otherwise `at`.
    static int32_t exponentEnd(const LineText& text, int32_t at) noexcept {
        uint16_t letter = text.at(at);
        if (letter != 'e' && letter != 'E') return at;
        int32_t digits = at + 1;
        if (text.at(digits) == '+' || text.at(digits) == '-') digits++;
        return isDigit(text.at(digits)) ? skipWhile(text, digits, isDigit) : at;
    }

    // The end of a quoted string whose opening quote stands at `open`: just past the first
    // closing quote of the same kind, or the line's end. With Backslash a backslash takes the
    // unit after it along, so an escaped quote does not close the string.
    static int32_t quotedEnd(const LineText& text, int32_t open, Escapes escapes) noexcept;

    // A block carried in from the line before, closed by `close`: searched from `from`. When
    // the line closes it, one run covers from..close, the flag is cleared and the answer is the
    // position after it; otherwise one run covers the rest of the line, the flag stays set and
    // the answer is -1 (nothing more to scan).
    static int32_t continueBlock(const LineText& text, int32_t from, const char* close, bool& openFlag,
                                 TokenizedLine& result, const Vx::Ref<Vx::Lang::String>& scope);

    // A block whose opener of openLength units stands at start: the close is searched after the
    // opener. Closed, the run covers opener, text and close and the answer is the position
    // after it; unclosed, the run goes to the end of the line, the flag is set and the answer is
    // the line's length.
    static int32_t openBlock(const LineText& text, int32_t start, int32_t openLength, const char* close,
                             bool& openFlag, TokenizedLine& result, const Vx::Ref<Vx::Lang::String>& scope);

    // Adds each word, in order, as a string of its own (words already present change nothing).
    static void addWords(WordSet& set, std::initializer_list<const char*> words);

    // A tokenizer's scopeNames() table from its scope constants, in the order given.
    static Vx::Ref<SyntaxTokenizer::ScopeNames> scopeList(
        std::initializer_list<const Vx::Ref<Vx::Lang::String>*> scopes);
};

}  // namespace RiDir::Syntax
