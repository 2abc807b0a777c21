#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

// The one out-of-memory exception, made before anything else and never freed; every failed
// allocation raises it with a site frame of its own. Its frames accumulate in room reserved when
// it is made, for at least maxFrames of them (maxItemFrames item frames): the rest are
// dropped, because growing a list while memory is out would fail inside the very raise, under
// the lock that guards the shared lists.
class OutOfMemoryException : public Exception {
    VX_EXCEPTION(OutOfMemoryException, "Vx.Lang.OutOfMemoryException", Exception)
public:
    static constexpr int32_t maxFrames = 256;
    static constexpr int32_t maxItemFrames = 64;

    static OutOfMemoryException& instance();

private:
    OutOfMemoryException();
};

}  // namespace Vx::Lang
