// Vx::Uix::ListView: a framed host for one content view.
//
// It fills its box inside the margin with pen 0, puts its insets around `child`, stretches the
// child over the content area and passes attaching, repaint flags, painting, hit testing and
// mouse events on to it. Unlike the panel it passes neither keys nor wheel events to the
// child, draws no frame and never sets the child's parent link: `child` is assigned directly.
#pragma once

#include "toolkit/view/View.h"

namespace Vx::Uix {

class ListView : public View {
    VX_OBJECT(ListView, "Vx.Uix.ListView", View)
public:
    ListView() = default;

    Ref<View> child;

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;
    void paint(Graphics& g) override;
    void paintAll(Graphics& g) override;
    void setRepaintFlagsTree() override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    bool buildHitTree(const Ref<ViewList>& list, double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
};

}  // namespace Vx::Uix
