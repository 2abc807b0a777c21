/*
 * Finds where quoted strings and blocks end on a line, and builds the word and scope tables. The
 * block steps also add their run and maintain the caller's open flag, which is how a block left
 * open by openBlock on one line reaches continueBlock on the next.
 */
#include "ide/syntax/ScanSteps.h"

#include <cstring>

namespace RiDir::Syntax {

int32_t ScanSteps::quotedEnd(const LineText& text, int32_t open, Escapes escapes) noexcept {
    int32_t n = text.length();
    uint16_t quote = text.at(open);
    int32_t e = open + 1;
    while (e < n) {
        uint16_t u = text.at(e);
        if (escapes == Escapes::Backslash && u == '\\') {
            e += 2;
            continue;
        }
        e++;
        // The quote is tested after the step forward, so the answer already lies past it.
        if (u == quote) return e;
    }
    // A backslash as the last unit would step past the end; the string stops at the line's end.
    return n;
}

int32_t ScanSteps::continueBlock(const LineText& text, int32_t from, const char* close, bool& openFlag,
                                 TokenizedLine& result, const Vx::Ref<Vx::Lang::String>& scope) {
    int32_t n = text.length();
    int32_t at = text.find(close, from);
    if (at < 0) {
        // When nothing is left from here on, no run of length zero is added.
        if (n > from) result.add(from, n - from, scope);
        return -1;
    }
    int32_t end = at + static_cast<int32_t>(std::strlen(close));
    result.add(from, end - from, scope);
    openFlag = false;
    return end;
}

int32_t ScanSteps::openBlock(const LineText& text, int32_t start, int32_t openLength, const char* close,
                             bool& openFlag, TokenizedLine& result, const Vx::Ref<Vx::Lang::String>& scope) {
    int32_t n = text.length();
    int32_t at = text.find(close, start + openLength);
    if (at < 0) {
        result.add(start, n - start, scope);
        openFlag = true;
        return n;
    }
    int32_t end = at + static_cast<int32_t>(std::strlen(close));
    result.add(start, end - start, scope);
    // The flag is not touched here, so the caller must come in with it cleared.
    return end;
}

void ScanSteps::addWords(WordSet& set, std::initializer_list<const char*> words) {
    for (const char* word : words)
        set.add(Vx::Lang::String::constant(word, static_cast<uint32_t>(std::strlen(word))));
}

Vx::Ref<SyntaxTokenizer::ScopeNames> ScanSteps::scopeList(
    std::initializer_list<const Vx::Ref<Vx::Lang::String>*> scopes) {
    auto list = Vx::make<SyntaxTokenizer::ScopeNames>();
    for (const Vx::Ref<Vx::Lang::String>* scope : scopes) list->add(*scope);
    return list;
}

}  // namespace RiDir::Syntax
