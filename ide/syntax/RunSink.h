// RiDir::Syntax::RunSink: where a tokenizer puts the runs of one line as it finds them.
//
// A tokenizer's result is a TokenizedLine of run objects; a caller that keeps millions of runs
// in a form of its own (the editor's token cache) takes them through a sink instead, so no
// object is made per run. Runs arrive in the order the tokenizer gives them.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir::Syntax {

class RunSink {
public:
    virtual void addRun(int32_t start, int32_t length, const Vx::Ref<Vx::Lang::String>& scopeName) = 0;

protected:
    ~RunSink() = default;
};

}  // namespace RiDir::Syntax
