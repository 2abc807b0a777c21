// Vx::Uix::GadToolsBase: the base of views that stand for gadgets the system lays out.
//
// After the view's own layout the native gadget is moved to the new bounds; on this host there
// is no native gadget, so the view lays out, paints and takes input as a plain View.
#pragma once

#include "toolkit/view/View.h"

namespace Vx::Uix {

class GadToolsBase : public View {
    VX_OBJECT(GadToolsBase, "Vx.Uix.GadToolsBase", View)
public:
    GadToolsBase();

    void layout(double newX, double newY, double newWidth, double newHeight) override;
};

}  // namespace Vx::Uix
