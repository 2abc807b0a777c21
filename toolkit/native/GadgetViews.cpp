/*
 * Supplies the step GadToolsBase::layout ends with; it does nothing here.
 */
#include "toolkit/native/GadgetViews.h"

namespace Vx::Uix {

void GadgetViews::layoutNative(GadToolsBase*) {}

}  // namespace Vx::Uix
