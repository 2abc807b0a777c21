// A grammar from the input, then lines through it. The input up to its first NUL byte is the
// grammar's JSON text; the rest (or, without a NUL, the grammar text itself) is the lines, cut
// as TokenizerFuzz.h cuts them. Loading must answer a tokenizer or null, never fail, and
// whatever it loads must keep the run rules on every line.
#include <cstring>

#include "fuzz/TokenizerFuzz.h"
#include "ide/syntax/GrammarTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const void* nul = std::memchr(data, 0, size);
    const size_t grammarSize = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    Vx::Ref<RiDir::Syntax::GrammarTokenizer> grammar = RiDir::Syntax::GrammarTokenizer::fromText(
        Vx::Lang::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<uint32_t>(grammarSize)));
    if (!grammar) return 0;
    if (nul)
        VxFuzz::tokenizeLines(*grammar, data + grammarSize + 1, size - grammarSize - 1,
                              RiDir::Syntax::TokenRunCheck::Order::Ascending);
    else
        VxFuzz::tokenizeLines(*grammar, data, size, RiDir::Syntax::TokenRunCheck::Order::Ascending);
    return 0;
}
