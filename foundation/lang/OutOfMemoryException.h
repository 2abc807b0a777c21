#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

// The one out-of-memory exception, made before anything else and never freed; every failed
// allocation raises it with a site frame of its own, so its frames accumulate.
class OutOfMemoryException : public Exception {
    VX_EXCEPTION(OutOfMemoryException, "Vx.Lang.OutOfMemoryException", Exception)
public:
    static OutOfMemoryException& instance();

private:
    OutOfMemoryException();
};

}  // namespace Vx::Lang
