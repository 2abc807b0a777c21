// Vx::Uix::Panel: the single-child container with a background pen and a one-pixel frame.
//
// The child is stretched over the content area (the box less margin, border widths and
// padding); the panel fills everything inside its margin with `backgroundPen` and, when
// `drawBorder` is set, draws a bevel in `borderPens` along that area's edges. The border
// widths only reserve room; the frame is always one pixel wide. The panel never lays itself
// out: a new child or a new `preferredWidth` takes effect at the next layout of the tree.
#pragma once

#include <cstdint>

#include "toolkit/graphics/BorderPens.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class Panel : public View {
    VX_OBJECT(Panel, "Vx.Uix.Panel", View)
public:
    Panel();
    ~Panel() override;

    Ref<View> child;
    uint8_t backgroundPen = 0;
    bool drawBorder = true;
    Ref<BorderPens> borderPens;
    // At 0 or more it replaces the child's minimum width.
    double preferredWidth = -1.0;

    // The old child loses its parent link but stays attached: a caller that replaces the
    // child of an attached panel detaches the old one itself first. Null clears the child.
    void setChild(const Ref<View>& view);
    const Ref<View>& getChild() const noexcept { return child; }

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;
    void paint(Graphics& g) override;
    void paintAll(Graphics& g) override;
    void invalidateOverlapping(const Ref<Rectangle>& rect) override;
    void collectFocusable(const Ref<ViewList>& list) override;
    bool hasDirtyOverlapping(const Ref<Rectangle>& rect) override;
    void setRepaintFlagsTree() override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    bool buildHitTree(const Ref<ViewList>& list, double px, double py) override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseWheel(double delta, double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
};

}  // namespace Vx::Uix
