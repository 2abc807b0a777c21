// The body of the tokenizer fuzz targets: the input's first byte picks the start state (its
// two low bits are the two flags), the rest is cut into lines at line feeds (a seed file starts with "0" for the default
// state), and the lines are
// tokenized one after another along the chain of states. Every line must keep the run rules
// of TokenRunCheck; the first that does not is printed and aborts the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ide/syntax/SyntaxTokenizer.h"
#include "ide/syntax/TokenRunCheck.h"

namespace VxFuzz {

inline void tokenizeLines(const RiDir::Syntax::SyntaxTokenizer& tokenizer, const uint8_t* data, size_t size,
                          RiDir::Syntax::TokenRunCheck::Order order) {
    using namespace RiDir::Syntax;
    if (size == 0) return;
    Vx::Ref<TokenizerState> state = tokenizer.defaultState();
    state->inBlockComment = (data[0] & 1) != 0;
    state->inSecondBlock = (data[0] & 2) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    size_t start = 0;
    size_t number = 1;
    for (size_t i = 0; i <= n; i++) {
        if (i < n && text[i] != '\n') continue;
        Vx::Ref<Vx::Lang::String> line = Vx::Lang::String::fromUtf8(text + start, static_cast<uint32_t>(i - start));
        Vx::Ref<Vx::Lang::String> violation;
        Vx::Ref<TokenizedLine> result = TokenRunCheck::check(tokenizer, line, state, order, violation);
        if (violation) {
            std::fprintf(stderr, "run rule broken on line %zu: %s\n", number, violation->cString());
            std::abort();
        }
        state = result->endState;
        start = i + 1;
        number++;
    }
}

template <class Tokenizer>
int fuzzTokenizer(const uint8_t* data, size_t size,
                  RiDir::Syntax::TokenRunCheck::Order order = RiDir::Syntax::TokenRunCheck::Order::Ascending) {
    static const Vx::Ref<Tokenizer> tokenizer = Vx::make<Tokenizer>();
    tokenizeLines(*tokenizer, data, size, order);
    return 0;
}

}  // namespace VxFuzz
