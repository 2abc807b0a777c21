/*
 * Passes one fixed message to the base, so creators supply no text.
 */
#include "foundation/async/ContinuationCancelledException.h"

namespace Vx::Async {

ContinuationCancelledException::ContinuationCancelledException()
    : Exception(VX_STR("Continuation cancelled — dropped without resume()")) {}

}  // namespace Vx::Async
