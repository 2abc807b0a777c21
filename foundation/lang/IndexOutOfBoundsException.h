#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

// "Index out of bounds <index> for length <length>": string indexing and array copies.
class IndexOutOfBoundsException : public Exception {
    VX_EXCEPTION(IndexOutOfBoundsException, "Vx.Lang.IndexOutOfBoundsException", Exception)
public:
    IndexOutOfBoundsException(int32_t index, uint32_t length);
    int32_t index;
    uint32_t length;
};

}  // namespace Vx::Lang
