// Vx::Lang::Diagnostics::Arc: the allocation counters of the reference-counting runtime.
//
// The allocation count is the number of live objects (strings, arrays and exceptions
// included). This runtime makes no alias wrappers around objects, so their live count is 0,
// and it offers no resident-memory figure on this platform.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Lang::Diagnostics {

class Arc : public Object {
    VX_OBJECT(Arc, "Vx.Lang.Diagnostics.Arc", Object)
public:
    // The runtime's printer of the objects still allocated prints nothing.
    static void printAllocatedObjects() noexcept {}
    static int64_t getAllocationCount() noexcept {
        return Detail::liveObjects.load(std::memory_order_relaxed);
    }
    static int64_t getLiveWrapperCount() noexcept { return 0; }
    static int64_t getResidentMemoryKb() noexcept { return 0; }
};

}  // namespace Vx::Lang::Diagnostics
