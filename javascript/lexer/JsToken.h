// Vx::Js::JsToken: one token of a script, as the lexer made it.
//
// A plain record: the lexer fills it when it makes it and nothing changes it afterwards.
// Texts of punctuators and keywords are shared between tokens; strings never change, so
// sharing them is invisible.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/lang/SmallBlockCache.h"
#include "foundation/lang/String.h"
#include "javascript/lexer/JsTokenKind.h"

namespace Vx::Js {

class JsToken : public Lang::Object, public Lang::SmallBlockAllocated<40> {
    VX_OBJECT(JsToken, "Vx.Js.JsToken", Lang::Object)
public:
    JsToken(int32_t kind, Ref<Lang::String> text) noexcept : kind(kind), text(std::move(text)) {}

    int32_t kind;
    Ref<Lang::String> text;
    // 1-based, counted in UTF-16 units like every position of the engine.
    int32_t line = 1;
    int32_t column = 1;
    // The flag letters after a regular-expression literal ("" when none); null elsewhere.
    Ref<Lang::String> regexFlags;
};

}  // namespace Vx::Js
