// Vx::Uix::GadgetViews: places the native gadget of a gadget view at the view's bounds.
//
// Native gadgets exist on the Amiga-family hosts only; here a gadget view is an ordinary view
// and there is nothing to place.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class GadToolsBase;

class GadgetViews : public Lang::Object {
    VX_OBJECT(GadgetViews, "Vx.Uix.GadgetViews", Lang::Object)
public:
    static void layoutNative(GadToolsBase* gadget);
};

}  // namespace Vx::Uix
