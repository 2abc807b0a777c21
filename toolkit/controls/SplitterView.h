// Vx::Uix::SplitterView: a thin vertical bar that the user drags sideways.
//
// The splitter moves nothing itself: each move of a left-button drag reports the distance from
// the press point to `onDrag`, whose owner resizes the neighbouring view and lays out again,
// which brings the splitter back under the pointer. The press captures the mouse, so the
// drag follows the pointer outside the bar; the window ends the capture on the release. The
// toolkit never changes the cursor, so hovering and dragging show as `activePen`.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class SplitterView : public View {
    VX_OBJECT(SplitterView, "Vx.Uix.SplitterView", View)
public:
    static constexpr double dividerWidth = 2.0;

    SplitterView();

    uint8_t normalPen = 8;
    uint8_t activePen = 5;
    Lang::Function<bool(double)> onDrag;
    bool dragging = false;
    bool hovered = false;
    double dragStartX = 0.0;

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
};

}  // namespace Vx::Uix
