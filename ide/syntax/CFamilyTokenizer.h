// RiDir::Syntax::CFamilyTokenizer<Derived>: what every C-family tokenizer class is, once.
//
// A language class derives from CFamilyTokenizer<itself> and brings only its own data: its
// word sets, the table `setWords` of (set, word list) pairs that fills them, its language()
// table for CFamilyScanner and, when "$" belongs to its words, dollarInWords = true. The base
// gives tokenizeLine, the scope list, the word-set filling and the character predicates.
//
// The members are defined below the class, not in it, and each language header declares the
// instantiation extern: the code of a language is made once, in the language's own source file
// (which instantiates it after its tables), so the scanner's table is reached there without a
// virtual call and no other file needs the language's word lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ide/syntax/CFamilyLanguage.h"
#include "ide/syntax/CFamilyScanner.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

template <typename Derived>
class CFamilyTokenizer : public SyntaxTokenizer {
public:
    using WordSet = CFamilyLanguage::WordSet;

    // One set of the language and the list that fills it.
    struct SetWords {
        Vx::Ref<WordSet>* set;
        const char* const* words;
        size_t count;

        template <size_t N>
        constexpr SetWords(Vx::Ref<WordSet>& into, const char* const (&list)[N]) noexcept
            : set(&into), words(list), count(N) {}
    };

    // Whether "$" belongs to words; a language where it does says so.
    static constexpr bool dollarInWords = false;

    // Both scan with the same CFamilyScanner, into a result or straight into a sink.
    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const final;
    void tokenizeLineInto(const Vx::Ref<Vx::Lang::String>& line, const Vx::Ref<TokenizerState>& state, RunSink& runs,
                          TokenizerState& end) const final;

    // Every scope a run of this tokenizer can carry.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // Fills the word sets on the first call of any instance.
    static void ensureSets();

    static bool isIdentStart(uint16_t c) noexcept;
    static bool isIdentCont(uint16_t c) noexcept;
    static bool isDigit(uint16_t c) noexcept;
    static bool isHexDigit(uint16_t c) noexcept;

    static inline bool setsReady = false;
};

template <typename Derived>
Vx::Ref<TokenizedLine> CFamilyTokenizer<Derived>::tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                                               const Vx::Ref<TokenizerState>& state) const {
    ensureSets();
    bool nothingToScan = false;
    Vx::Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    struct IntoResult final : RunSink {
        TokenizedLine& line;
        explicit IntoResult(TokenizedLine& line) : line(line) {}
        void addRun(int32_t start, int32_t length, const Vx::Ref<Vx::Lang::String>& scopeName) override {
            line.add(start, length, scopeName);
        }
    } into(*result);
    CFamilyScanner(Derived::language(), *line, into, *result->endState).scan();
    return result;
}

template <typename Derived>
void CFamilyTokenizer<Derived>::tokenizeLineInto(const Vx::Ref<Vx::Lang::String>& line,
                                                 const Vx::Ref<TokenizerState>& state, RunSink& runs,
                                                 TokenizerState& end) const {
    ensureSets();
    end.inBlockComment = state && state->inBlockComment;
    end.inSecondBlock = state && state->inSecondBlock;
    if (line && !line->isEmpty()) CFamilyScanner(Derived::language(), *line, runs, end).scan();
}

template <typename Derived>
const SyntaxTokenizer::ScopeNames& CFamilyTokenizer<Derived>::scopeNames() {
    static const Vx::Ref<ScopeNames> names = CFamilyScanner::scopeNamesOf(Derived::language());
    return *names;
}

template <typename Derived>
void CFamilyTokenizer<Derived>::ensureSets() {
    if (setsReady) return;
    for (const SetWords& entry : Derived::setWords) CFamilyScanner::addWords(**entry.set, entry.words, entry.count);
    setsReady = true;
}

template <typename Derived>
bool CFamilyTokenizer<Derived>::isIdentStart(uint16_t c) noexcept {
    return CFamilyScanner::isIdentStart(c, Derived::dollarInWords);
}
template <typename Derived>
bool CFamilyTokenizer<Derived>::isIdentCont(uint16_t c) noexcept {
    return CFamilyScanner::isIdentCont(c, Derived::dollarInWords);
}
template <typename Derived>
bool CFamilyTokenizer<Derived>::isDigit(uint16_t c) noexcept {
    return CFamilyScanner::isDigit(c);
}
template <typename Derived>
bool CFamilyTokenizer<Derived>::isHexDigit(uint16_t c) noexcept {
    return CFamilyScanner::isHexDigit(c);
}

}  // namespace RiDir::Syntax
