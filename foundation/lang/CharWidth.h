// Vx::Lang::CharWidth: how many columns of a character grid a code point takes.
//
// East Asian wide and fullwidth characters and the emoji shown in emoji style take two
// columns, combining marks, zero-width spaces and joiners, variation selectors and other
// format characters take none, and everything else takes one. The ranges follow the Unicode
// character database's East Asian width and general category properties.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Lang {

class CharWidth : public Object {
    VX_OBJECT(CharWidth, "Vx.Lang.CharWidth", Object)
public:
    // 0, 1 or 2; control characters answer 1 (whoever shows them decides what they do).
    static int32_t of(char32_t c) noexcept;
};

}  // namespace Vx::Lang
