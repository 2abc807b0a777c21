// RiDir::Syntax::TokenizerState: the state a line ends in, handed to the next line.
//
// What the two flags mean belongs to each tokenizer: inBlockComment is the language's main
// multi-line construct, inSecondBlock its second kind (Pascal's (* *) comments, XML's CDATA).
// A state that has been returned is never written again, so the editor can keep it.
#pragma once

#include "foundation/lang/SmallBlockCache.h"
#include "foundation/lang/Object.h"

namespace RiDir::Syntax {

class TokenizerState : public Vx::Lang::Object, public Vx::Lang::SmallBlockAllocated<16> {
    VX_OBJECT(TokenizerState, "RiDir.Syntax.TokenizerState", Vx::Lang::Object)
public:
    TokenizerState() = default;

    static Vx::Ref<TokenizerState> initial() { return Vx::make<TokenizerState>(); }

    Vx::Ref<TokenizerState> copy() const {
        auto state = Vx::make<TokenizerState>();
        state->inBlockComment = inBlockComment;
        state->inSecondBlock = inSecondBlock;
        return state;
    }

    // False for null, otherwise whether both flags agree.
    bool equalsState(const TokenizerState* other) const {
        return other && other->inBlockComment == inBlockComment && other->inSecondBlock == inSecondBlock;
    }
    bool equalsState(const Vx::Ref<TokenizerState>& other) const { return equalsState(other.get()); }

    bool inBlockComment = false;
    bool inSecondBlock = false;
};

}  // namespace RiDir::Syntax
