// RiDir::Syntax::TokenizedLine: the runs of one line and the state it ends in.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/SmallBlockCache.h"
#include "ide/syntax/TokenRun.h"
#include "ide/syntax/TokenizerState.h"

namespace RiDir::Syntax {

class TokenizedLine : public Vx::Lang::Object, public Vx::Lang::SmallBlockAllocated<32> {
    VX_OBJECT(TokenizedLine, "RiDir.Syntax.TokenizedLine", Vx::Lang::Object)
public:
    TokenizedLine() = default;
    // A result that ends in the given state (the tokenizers pass the copy of their start state,
    // so no throw-away state is made per line).
    explicit TokenizedLine(Vx::Ref<TokenizerState> endState) : endState(std::move(endState)) {}

    // Appends a run; the built-in scanners add them left to right.
    void add(int32_t start, int32_t length, const Vx::Ref<Vx::Lang::String>& scopeName) {
        runs->add(Vx::make<TokenRun>(start, length, scopeName));
    }

    Vx::Ref<Vx::Collections::List<Vx::Ref<TokenRun>>> runs =
        Vx::make<Vx::Collections::List<Vx::Ref<TokenRun>>>();
    Vx::Ref<TokenizerState> endState = Vx::make<TokenizerState>();
};

}  // namespace RiDir::Syntax
