#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace Vx::Lang::Diagnostics {

// Formats exception sites for stack traces.
class Debug : public Object {
    VX_OBJECT(Debug, "Vx.Lang.Diagnostics.Debug", Object)
public:
    // "Exception thrown in class X on line N", "... in class X on line N" and the suffixes of
    // the asynchronous and allocation sites; "?" names a missing class.
    static Ref<String> formatExceptionSite(const ClassRecord* site, uint64_t encodedLine);
    static void setConditionalLogging(bool on);
    static bool conditionalLogging();
};

}  // namespace Vx::Lang::Diagnostics
