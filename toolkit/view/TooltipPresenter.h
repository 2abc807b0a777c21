// Vx::Uix::TooltipPresenter: the one place that shows and hides the process's tooltip.
//
// The tooltip is a label layered into a pane, both of which sit above the view tree, so the
// views reach it through this interface: the area that owns the tooltip installs its
// presenter once in View::tooltipPresenter. Without a presenter no tooltip is ever shown.
#pragma once

#include "foundation/lang/AnyInterface.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

class View;

class TooltipPresenter : public Lang::AnyInterface {
public:
    // Shows `text` at (x, y) in the host pane's coordinates, owned by `owner`. The presenter
    // does nothing without a host or a text, or when `owner` already has its tooltip up;
    // otherwise it hides the current one and sets View::tooltipOwner to `owner`.
    virtual void showTooltipText(View* owner, const Ref<Lang::String>& text, double x,
                                 double y) = 0;
    // Takes the shown tooltip, if any, out of its host. View::hideTooltip clears the owner.
    virtual void hideTooltip() = 0;

protected:
    ~TooltipPresenter() = default;
};

}  // namespace Vx::Uix
