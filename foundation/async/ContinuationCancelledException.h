// Vx::Async::ContinuationCancelledException: what a paused awaitable method meets when the
// handle that was to continue it is dropped without resume.
#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Async {

class ContinuationCancelledException : public Lang::Exception {
    VX_EXCEPTION(ContinuationCancelledException, "Vx.Async.ContinuationCancelledException", Lang::Exception)
public:
    ContinuationCancelledException();
};

}  // namespace Vx::Async
