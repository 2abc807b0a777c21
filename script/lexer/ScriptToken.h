// Vx::Script::ScriptToken: one token of a script, as the lexer made it.
//
// A token is a record held by value, never counted: the lexer's list of them is one block,
// freed together when the list goes, and a reader hands them out one at a time. Texts are
// shared: every token of one spelling in a source holds the same string.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/lang/String.h"

namespace Vx::Script {

class ScriptToken : public Lang::Object {
    VX_OBJECT(ScriptToken, "Vx.Script.ScriptToken", Lang::Object)
public:
    ScriptToken(int32_t kind, Ref<Lang::String> text, int32_t line = 1) noexcept
        : kind(kind), line(line), text(std::move(text)) {}

    int32_t kind;
    // The line counter when the token was complete, so a literal over several lines carries
    // the line it ends on.
    int32_t line = 1;
    Ref<Lang::String> text;
    // The letters written after a numeric literal, unchecked ("UL", "UUL"); empty elsewhere.
    Ref<Lang::String> suffix = Lang::String::empty();
};

}  // namespace Vx::Script
