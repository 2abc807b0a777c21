// RiDir::Syntax::TokenRun: one coloured run of a tokenized line.
//
// Positions count UTF-16 units of the line. The constructor stores what it is given; the
// tokenizers keep runs inside their line, and the editor checks them again before painting.
#pragma once

#include <cstdint>

#include "foundation/lang/SmallBlockCache.h"
#include "foundation/lang/String.h"

namespace RiDir::Syntax {

class TokenRun : public Vx::Lang::Object, public Vx::Lang::SmallBlockAllocated<32> {
    VX_OBJECT(TokenRun, "RiDir.Syntax.TokenRun", Vx::Lang::Object)
public:
    TokenRun(int32_t start, int32_t length, Vx::Ref<Vx::Lang::String> scopeName)
        : start(start), length(length), scopeName(std::move(scopeName)) {}

    int32_t start = 0;
    int32_t length = 0;
    Vx::Ref<Vx::Lang::String> scopeName;
};

}  // namespace RiDir::Syntax
