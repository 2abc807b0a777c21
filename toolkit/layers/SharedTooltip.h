// Vx::Uix::SharedTooltip: the one tooltip of the process, a label layered into a pane.
//
// Views show and hide it through View's tooltip operations, which reach this presenter; the
// application names the pane that hosts it (setHost, usually the layered pane at the root of
// its window) and its pens. Showing a tooltip for another view replaces the one that is up;
// showing it again for the view that has it up leaves it where it is. The label is floating
// (the pane keeps it at its point, pushed back inside the right and bottom edges) and
// mouse-transparent (it never takes the pointer from the views under it).
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "toolkit/view/TooltipPresenter.h"

namespace Vx::Uix {

class Label;
class LayeredPane;
class View;

class SharedTooltip : public Lang::Object, public TooltipPresenter {
    VX_OBJECT(SharedTooltip, "Vx.Uix.SharedTooltip", Lang::Object)
    VX_IMPLEMENTS()
public:
    // The pane into which tooltips are added; null: no tooltip is ever shown.
    static Ref<LayeredPane> tooltipHost;
    static int32_t tooltipLayerZ;
    static uint8_t tooltipTextPen;
    static uint8_t tooltipBackgroundPen;
    // The label that is up, or null.
    static Ref<Label> activeTooltip;

    // Names the host pane (null for none) and makes this presenter the one views reach.
    static void setHost(const Ref<LayeredPane>& host);
    // The presenter installed in View::tooltipPresenter by setHost.
    static SharedTooltip& instance();

    void showTooltipText(View* owner, const Ref<Lang::String>& text, double x,
                         double y) override;
    void hideTooltip() override;
};

}  // namespace Vx::Uix
