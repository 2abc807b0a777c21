// Lines of any bytes through RiDir::Syntax::GrammarTokenizer over a fixed grammar that turns
// every rule on (see TokenizerFuzz.h).
#include "fuzz/TokenizerFuzz.h"
#include "ide/syntax/GrammarTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made on the first input and shared by the later ones, so only the lines vary between runs.
    // The word "if" is listed under two scopes, and one string kind uses its own quote as the
    // escape.
    static const Vx::Ref<RiDir::Syntax::GrammarTokenizer> grammar = RiDir::Syntax::GrammarTokenizer::fromText(VX_STR(
        R"g({"lineComment": "//", "blockComment": {"start": "/*", "end": "*/"},
            "strings": [{"start": "\"", "escape": "\\"}, {"start": "'", "escape": "'", "scope": "string.quoted"},
                        {"start": "`"}],
            "keywords": {"keyword": ["if", "else", "return"], "storage.type": ["int", "if"]},
            "annotationPrefix": "@", "number": true, "functionCall": true, "braces": true, "tags": true})g"));
    // The text is fixed, so a null here is a fault and never an outcome of the input.
    if (!grammar) std::abort();
    VxFuzz::tokenizeLines(*grammar, data, size, RiDir::Syntax::TokenRunCheck::Order::Ascending);
    return 0;
}
