// Vx::Uix::HStack: children one beside the other; the VStack's design across the other axis.
//
// Along the horizontal axis each visible child gets its minimum width plus a share of the
// free space in proportion to its `growX`, in whole pixels (leftovers stay right of the last
// child); across it every child takes the full content height.
#pragma once

#include "toolkit/view/ViewGroup.h"

namespace Vx::Uix {

class HStack : public ViewGroup {
    VX_OBJECT(HStack, "Vx.Uix.HStack", ViewGroup)
public:
    explicit HStack(double spacing);

    double spacing;

    double minWidth() override;
    double minHeight() override;
    bool isOpaque() override;
    void layoutChildren() override;

    double sumGrowX();
    double innerMinWidth();
    double innerMinHeight();
};

}  // namespace Vx::Uix
