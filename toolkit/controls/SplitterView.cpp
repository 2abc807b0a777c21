/*
 * Turns a left press on the bar into a drag and reports each sideways offset to the owner's
 * callback. The press records its own x and captures the mouse, moves are measured against that x,
 * and the release ends the drag. The highlight follows `hovered` and `dragging` together.
 */
#include "toolkit/controls/SplitterView.h"

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

SplitterView::SplitterView() = default;

double SplitterView::minWidth() { return dividerWidth; }

double SplitterView::minHeight() { return 0.0; }

void SplitterView::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    g.setForegroundPen(hovered || dragging ? activePen : normalPen);
    g.fillRect(0.0, 0.0, width - 1.0, height - 1.0);
}

void SplitterView::onMouseEnter() {
    VX_FRAME();
    if (hovered) return;
    hovered = true;
    requestRepaint();
}

void SplitterView::onMouseExit() {
    VX_FRAME();
    // During a drag the pointer may leave the bar, so `hovered` is left alone until the release
    // works it out again.
    if (!hovered || dragging) return;
    hovered = false;
    requestRepaint();
}

bool SplitterView::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (type == MouseEventType::Move) {
        if (dragging) {
            // `dragStartX` stays fixed because px is relative to the bar: after a press at 1, a
            // move to 6 reports 5, and once the owner has shifted the bar by 5 the pointer is at 1
            // again.
            double step = px - dragStartX;
            if (step == 0.0) return true;
            if (onDrag) {
                Lang::Function<bool(double)> run = onDrag;
                run(step);
            }
            return true;
        }
        bool inside = contains(px, py);
        if (inside != hovered) {
            hovered = inside;
            requestRepaint();
        }
        return false;
    }
    if (type == MouseEventType::ButtonDown && button == MouseButton::Left && contains(px, py)) {
        dragging = true;
        dragStartX = px;
        if (Window* window = getWindow()) window->captureMouse(this);
        requestRepaint();
        return true;
    }
    if (type == MouseEventType::ButtonUp && dragging) {
        dragging = false;
        hovered = contains(px, py);
        requestRepaint();
        return true;
    }
    return View::onMouseEvent(type, button, px, py);
}

}  // namespace Vx::Uix
