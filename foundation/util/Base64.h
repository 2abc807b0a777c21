// Vx::Util::Base64: the standard (RFC 4648) Base64 encoder, with "=" padding and no line
// breaks. There is no decoder.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"

namespace Vx::Util {

class Base64 : public Lang::Object {
    VX_OBJECT(Base64, "Vx.Util.Base64", Lang::Object)
public:
    // The first `length` bytes of `data`. Every byte is read through the array's own bounds
    // check, so a length past the array raises "Array index out of bounds".
    static Ref<Lang::String> encode(const Ref<Lang::Array<uint8_t>>& data, uint32_t length);
};

}  // namespace Vx::Util
