// Lines of any bytes through RiDir::Syntax::PascalTokenizer (see TokenizerFuzz.h).
#include "fuzz/TokenizerFuzz.h"
#include "ide/syntax/PascalTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return VxFuzz::fuzzTokenizer<RiDir::Syntax::PascalTokenizer>(data, size);
}
