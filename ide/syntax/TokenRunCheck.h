// RiDir::Syntax::TokenRunCheck: the rules every tokenizer's output keeps, checked on a line.
//
// The token tool's --check and the fuzz targets run a tokenizer through this, one line at a
// time along the chain of states. A line passes when: the result and its runs and end state
// exist; each run has a scope name, lies inside the line and is at least one unit long; the
// runs go left to right without overlapping (two tokenizers are allowed one exception each,
// named by Order); every scope is one the tokenizer lists (when it lists any); the given
// state is not written and the end state is a new object; and tokenizing the same line from
// the same state again gives the same runs and end state.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class TokenRunCheck {
public:
    enum class Order {
        // Each run starts at or after the end of the one before.
        Ascending,
        // JSON: escape runs follow their string's run and lie inside it.
        InsideAllowed,
        // Makefiles: a run may start where the one before starts (a directive that also
        // opens a rule's targets).
        SharedStartAllowed,
    };

    // Tokenizes line from state and checks the result. Answers the result, and sets violation
    // to "<rule>: <detail>" for the first rule broken (null when every rule holds).
    static Vx::Ref<TokenizedLine> check(const SyntaxTokenizer& tokenizer, const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state, Order order,
                                        Vx::Ref<Vx::Lang::String>& violation);

    // Whether both results hold the same runs (start, length, scope text) and end flags.
    static bool sameResult(const TokenizedLine& a, const TokenizedLine& b);

private:
    TokenRunCheck() = delete;
};

}  // namespace RiDir::Syntax
