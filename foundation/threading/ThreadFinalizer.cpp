/*
 * Runs the kept clean-up callback inside a frame of its own.
 */
#include "foundation/threading/ThreadFinalizer.h"

#include "foundation/lang/Exception.h"

namespace Vx::Threading {

void ThreadFinalizer::invoke() {
    VX_FRAME();
    callback();
}

}  // namespace Vx::Threading
