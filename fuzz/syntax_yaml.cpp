// Lines of any bytes through RiDir::Syntax::YamlTokenizer (see TokenizerFuzz.h).
#include "fuzz/TokenizerFuzz.h"
#include "ide/syntax/YamlTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return VxFuzz::fuzzTokenizer<RiDir::Syntax::YamlTokenizer>(data, size);
}
