// Vx::Uix::VStack: children one below the other.
//
// Along the vertical axis each visible child gets its minimum height plus a share of the free
// space in proportion to its `growY`, in whole pixels (the pixels that the truncated shares
// leave over stay empty below the last child); across it every child takes the full content
// width. Hidden children take no room and add no spacing. The stack paints nothing of its
// own, so it answers isOpaque with false and repaints reach the views behind it.
#pragma once

#include "toolkit/view/ViewGroup.h"

namespace Vx::Uix {

class VStack : public ViewGroup {
    VX_OBJECT(VStack, "Vx.Uix.VStack", ViewGroup)
public:
    explicit VStack(double spacing);

    double spacing;

    double minWidth() override;
    double minHeight() override;
    bool isOpaque() override;
    void layoutChildren() override;

    double sumGrowY();
    double innerMinHeight();
    double innerMinWidth();
};

}  // namespace Vx::Uix
