// Vx::Uix::TooltipLabel: the label the shared tooltip shows.
//
// A plain label fills its background only once its text has changed since a paint, which
// suits labels laid on a panel that painted beneath them; a tooltip floats over whatever the
// content drew, so it fills its box in its background pen on every paint.
#pragma once

#include "toolkit/text/Label.h"

namespace Vx::Uix {

class TooltipLabel : public Label {
    VX_OBJECT(TooltipLabel, "Vx.Uix.TooltipLabel", Label)
public:
    explicit TooltipLabel(const Ref<Lang::String>& text);
    ~TooltipLabel() override;

    void paint(Graphics& g) override;
};

}  // namespace Vx::Uix
