/*
 * Lays a gadget view out as a View first, then passes it to GadgetViews, which thus sees the new
 * bounds.
 */
#include "toolkit/native/GadToolsBase.h"

#include "foundation/lang/Exception.h"
#include "toolkit/native/GadgetViews.h"

namespace Vx::Uix {

GadToolsBase::GadToolsBase() = default;

void GadToolsBase::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    GadgetViews::layoutNative(this);
}

}  // namespace Vx::Uix
