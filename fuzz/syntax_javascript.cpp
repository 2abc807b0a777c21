// Lines of any bytes through RiDir::Syntax::JsTokenizer (see TokenizerFuzz.h).
#include "fuzz/TokenizerFuzz.h"
#include "ide/syntax/JsTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return VxFuzz::fuzzTokenizer<RiDir::Syntax::JsTokenizer>(data, size);
}
