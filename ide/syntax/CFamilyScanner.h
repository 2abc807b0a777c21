// RiDir::Syntax::CFamilyScanner: one pass over one line for the C-family tokenizers.
//
// The scanner walks the line's UTF-16 units left to right, at most one token at a time, and
// appends the runs to the result in that order, so runs ascend and never overlap. A block
// comment left open at the end of the line sets the result's inBlockComment; a line that
// starts inside one first looks for its "*/". Everything else (the pending declared name,
// literals, directives) ends with the line. Characters that start no token are stepped over
// without a run, and every step advances at least one unit, so no input can stall it.
//
// A word is looked up in the language's word sets straight from the line's units (no string
// per word), and only in the sets whose filter says they may hold a word of its first
// character and length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ide/syntax/CFamilyLanguage.h"
#include "ide/syntax/LineText.h"
#include "ide/syntax/ScanSteps.h"
#include "ide/syntax/SyntaxTokenizer.h"
#include "ide/syntax/RunSink.h"
#include "ide/syntax/TokenizedLine.h"
#include "ide/syntax/TokenizerState.h"

namespace RiDir::Syntax {

class CFamilyScanner {
public:
    // The line must be non-empty and outlive the scanner; the runs go to `runs` and `end`, which
    // holds the start state, is updated to the state the line ends in.
    CFamilyScanner(const CFamilyLanguage& language, const Vx::Lang::String& line, RunSink& runs, TokenizerState& end);
    CFamilyScanner(const CFamilyScanner&) = delete;
    CFamilyScanner& operator=(const CFamilyScanner&) = delete;

    void scan();

    // For the language hooks: the line, the current position and the shared small steps.
    const LineText& text() const noexcept { return text_; }
    int32_t length() const noexcept { return text_.length(); }
    int32_t position = 0;
    void add(int32_t start, int32_t count, const Vx::Ref<Vx::Lang::String>& scope) {
        runs_.addRun(start, count, scope);
    }
    // The end (past the closing quote, or the line's end) of a literal whose text begins at
    // `from`, just after its opening quote; a backslash skips the unit after it.
    int32_t literalEnd(int32_t from, uint16_t quote) const noexcept;
    // The end of the word characters from `from` on.
    int32_t wordEnd(int32_t from) const noexcept;
    bool wordStart(uint16_t c) const noexcept { return hasFlag(c, CFamilyLanguage::WordStart); }
    bool wordPart(uint16_t c) const noexcept { return hasFlag(c, CFamilyLanguage::WordPart); }

    static bool isDigit(uint16_t c) noexcept { return ScanSteps::isDigit(c); }
    static bool isHexDigit(uint16_t c) noexcept { return ScanSteps::isHexDigit(c); }
    static bool isUpper(uint16_t c) noexcept { return c >= 'A' && c <= 'Z'; }
    static bool isLetter(uint16_t c) noexcept { return ScanSteps::isAsciiLetter(c); }
    static bool isIdentStart(uint16_t c, bool dollarInWords) noexcept {
        return isLetter(c) || c == '_' || (dollarInWords && c == '$');
    }
    static bool isIdentCont(uint16_t c, bool dollarInWords) noexcept {
        return isIdentStart(c, dollarInWords) || isDigit(c);
    }

    // Fills the language's characterFlags; the last step of making a language table.
    static void classifyCharacters(CFamilyLanguage& language);

    // Every scope of the language's table, each once, for the tokenizer's scopeNames().
    static Vx::Ref<SyntaxTokenizer::ScopeNames> scopeNamesOf(const CFamilyLanguage& language);

    // The words of a tokenizer's list into its set (each a constant over the list's text).
    static void addWords(CFamilyLanguage::WordSet& set, const char* const* words, size_t count);

private:
    bool hasFlag(uint16_t c, uint8_t flag) const noexcept { return c < 128 && (language_.characterFlags[c] & flag); }

    bool closeCarriedComment();
    void slash();
    void directive();
    void literal(uint16_t quote, const Vx::Ref<Vx::Lang::String>& scope);
    void number();
    int32_t digitsEnd(int32_t from, bool separators) const noexcept;
    int32_t exponentEnd(int32_t at) const noexcept;
    void word();
    // The first word class holding the units [start, start + count) from index `from` on, or -1.
    int wordClassOf(int32_t start, int32_t count, int from) const;
    bool followedByParenthesis(int32_t from) const noexcept;

    const CFamilyLanguage& language_;
    LineText text_;
    RunSink& runs_;
    TokenizerState& end_;
    CFamilyLanguage::PendingName pending_ = CFamilyLanguage::PendingName::None;
    // Where a directive's "#" may stand: the first unit that is no space or tab.
    int32_t firstNonBlank_ = 0;
};

}  // namespace RiDir::Syntax
