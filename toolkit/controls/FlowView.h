// Vx::Uix::FlowView: children laid out like words in a paragraph.
//
// Left to right at their minimum sizes, a new row when the next child would pass the right
// edge of the content area; rows are as tall as their tallest child, children are top-aligned
// and nothing is stretched. The height the last layout needed becomes the view's minimum
// height, so a container laid out again afterwards gives the flow the room its rows take.
#pragma once

#include "toolkit/view/ViewGroup.h"

namespace Vx::Uix {

class FlowView : public ViewGroup {
    VX_OBJECT(FlowView, "Vx.Uix.FlowView", ViewGroup)
public:
    FlowView(double hSpacing, double vSpacing) : hSpacing(hSpacing), vSpacing(vSpacing) {}

    double hSpacing;
    double vSpacing;
    // The height of the last complete layout, insets included; 0 before the first.
    double measuredHeight = 0.0;

    double minWidth() override;
    double minHeight() override;
    void layoutChildren() override;
};

}  // namespace Vx::Uix
