// Vx::Script::ScriptToken: one token of a script, as the lexer made it.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/lang/String.h"

namespace Vx::Script {

class ScriptToken : public Lang::Object {
    VX_OBJECT(ScriptToken, "Vx.Script.ScriptToken", Lang::Object)
public:
    ScriptToken(int32_t kind, Ref<Lang::String> text) noexcept : kind(kind), text(std::move(text)) {}

    int32_t kind;
    Ref<Lang::String> text;
    // The line counter when the token was complete, so a literal over several lines carries
    // the line it ends on.
    int32_t line = 1;
    // The letters written after a numeric literal, unchecked ("UL", "UUL"); empty elsewhere.
    Ref<Lang::String> suffix = Lang::String::empty();
};

}  // namespace Vx::Script
