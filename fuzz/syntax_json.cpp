// Lines of any bytes through RiDir::Syntax::JsonTokenizer (see TokenizerFuzz.h).
#include "fuzz/TokenizerFuzz.h"
#include "ide/syntax/JsonTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return VxFuzz::fuzzTokenizer<RiDir::Syntax::JsonTokenizer>(data, size,
                                                              RiDir::Syntax::TokenRunCheck::Order::InsideAllowed);
}
