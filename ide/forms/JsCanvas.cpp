/*
 * A canvas view that leaves its drawing and mouse handling to hooks. flushRect collects changed
 * rectangles and asks for a repaint; the next paint with a hook set merges them into one area,
 * clears the list and hands the area to paintHook.
 */
#include "ide/forms/JsCanvas.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "ide/forms/CanvasLimits.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Uix::Rectangle;

Ref<JsCanvas> JsCanvas::create(double width, double height) {
    auto canvas = Vx::make<JsCanvas>();
    canvas->canvasWidth = CanvasLimits::side(width);
    canvas->canvasHeight = CanvasLimits::side(height);
    return canvas;
}

double JsCanvas::minWidth() { return canvasWidth + View::minWidth(); }

double JsCanvas::minHeight() { return canvasHeight + View::minHeight(); }

// A full repaint covers the collected rectangles, so they are dropped.
void JsCanvas::flush() {
    pendingDirty = nullptr;
    requestRepaint();
}

void JsCanvas::flushRect(double rx, double ry, double rw, double rh) {
    if (!pendingDirty) pendingDirty = Vx::make<Vx::Collections::List<Ref<Rectangle>>>();
    pendingDirty->add(Vx::make<Rectangle>(rx, ry, rw, rh));
    requestRepaint(rx, ry, rw, rh);
}

void JsCanvas::paint(Vx::Uix::Graphics& g) {
    VX_FRAME();
    View::paint(g);
    if (!paintHook) return;
    double w = innerWidth(), h = innerHeight();
    double rx = 0.0, ry = 0.0, rw = w, rh = h;
    if (g.shouldRepaintAll()) {
        pendingDirty = nullptr;
    } else if (pendingDirty && !pendingDirty->isEmpty()) {
        // Takes the smallest box around all the rectangles, then cuts it to the view. In a 100 by
        // 100 view, (-5, 10, 20, 10) and (30, 5, 10, 10) give left -5, top 5, right 40 and bottom
        // 20, so the hook gets 0, 5, 40, 15.
        double left = pendingDirty->get(0)->x, top = pendingDirty->get(0)->y;
        double right = left + pendingDirty->get(0)->width, bottom = top + pendingDirty->get(0)->height;
        for (int32_t i = 1; i < pendingDirty->getSize(); i++) {
            const Ref<Rectangle>& r = pendingDirty->get(i);
            left = std::min(left, r->x);
            top = std::min(top, r->y);
            right = std::max(right, r->x + r->width);
            bottom = std::max(bottom, r->y + r->height);
        }
        pendingDirty = nullptr;
        rx = std::max(left, 0.0);
        ry = std::max(top, 0.0);
        rw = std::min(w, right) - rx;
        rh = std::min(h, bottom) - ry;
    }
    paintHook(g, w, h, rx, ry, rw, rh);
}

bool JsCanvas::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // A button release is let through from outside, so that a press begun inside the canvas still
    // sees its end.
    if (!contains(px, py) && type != Vx::Uix::MouseEventType::ButtonUp) return false;
    if (mouseHook) return mouseHook(type, button, px, py);
    return View::onMouseEvent(type, button, px, py);
}

}  // namespace RiDir::Forms
