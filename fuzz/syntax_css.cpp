// Lines of any bytes through RiDir::Syntax::CssTokenizer (see TokenizerFuzz.h).
#include "fuzz/TokenizerFuzz.h"
#include "ide/syntax/CssTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return VxFuzz::fuzzTokenizer<RiDir::Syntax::CssTokenizer>(data, size);
}
