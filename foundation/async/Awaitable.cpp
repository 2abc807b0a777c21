/*
 * Re-raises a coroutine's stored failure after adding the waiting method's site to its stack
 * trace.
 */
#include "foundation/async/Awaitable.h"

namespace Vx::Async::Detail {

void raiseAtSite(const Ref<Lang::Exception>& failure, const Lang::ClassRecord& cls, int line, Lang::SiteKind kind,
                 const Lang::FrameGuard* raiser) {
    failure->addStackTraceSite(&cls, Lang::encodeSiteLine(static_cast<uint64_t>(line), kind));
    // The raiser is null when that method has no frame guard.
    failure->vxThrow(raiser);
    __builtin_unreachable();
}

}  // namespace Vx::Async::Detail
