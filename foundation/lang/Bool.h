// Vx::Lang::Bool: the boolean value type.
//
// Its text is one of two shared constants, and parse is strict: after trimming, only the
// exact words "true" and "false" are accepted.
#pragma once

#include <cstdint>

#include "foundation/lang/ValueTypePattern.h"

namespace Vx::Lang {

class Bool {
    VX_VALUE_TYPE("Vx.Lang.Bool")
public:
    using Value = bool;
    static Ref<String> toString(bool v);
    static constexpr int32_t hash(bool v) noexcept { return v ? 1 : 0; }
    // Raises "Invalid boolean value: '<text>'. Expected 'true' or 'false'." for anything else.
    static bool parse(const Ref<String>& text);
};

}  // namespace Vx::Lang
