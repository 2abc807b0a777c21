#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

// Kept for completeness of the class library; null checks raise plain exceptions instead.
class NullReferenceException : public Exception {
    VX_EXCEPTION(NullReferenceException, "Vx.Lang.NullReferenceException", Exception)
public:
    NullReferenceException();
};

}  // namespace Vx::Lang
