// Lines of any bytes through RiDir::Syntax::MakefileTokenizer (see TokenizerFuzz.h).
#include "fuzz/TokenizerFuzz.h"
#include "ide/syntax/MakefileTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return VxFuzz::fuzzTokenizer<RiDir::Syntax::MakefileTokenizer>(
        data, size, RiDir::Syntax::TokenRunCheck::Order::SharedStartAllowed);
}
