/*
 * Turns left-button presses and drags into single pixels of a child buffer view. A press inside
 * the view sets drawing and captures the mouse, moves draw while it is set, and a release ends it.
 * Both go through writePixel, which flushes the buffer and runs onChange only when a pixel's value
 * changes.
 */
#include "ide/forms/PixelCanvas.h"

#include "toolkit/window/Window.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "ide/forms/CanvasLimits.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Uix::MouseEventType;

// Gives every canvas a buffer from the start, because the size and layout methods use it without a
// null check; create then replaces it.
PixelCanvas::PixelCanvas() { setBuffer(Vx::Uix::PixelBufferView::create(64, 64)); }

Ref<PixelCanvas> PixelCanvas::create(double width, double height) {
    VX_FRAME();
    double w = CanvasLimits::side(width);
    // Takes the width already cut to its limit, so side has to run first.
    double h = CanvasLimits::heightFor(w, height);
    auto canvas = Vx::make<PixelCanvas>();
    canvas->setBuffer(Vx::Uix::PixelBufferView::create(w, h));
    return canvas;
}

void PixelCanvas::setBuffer(const Ref<Vx::Uix::PixelBufferView>& view) {
    if (buffer) removeChild(buffer);
    buffer = view;
    buffer->horizontalAlignment = 1;
    buffer->verticalAlignment = 1;
    addChild(buffer);
}

double PixelCanvas::minWidth() { return buffer->minWidth(); }

double PixelCanvas::minHeight() { return buffer->minHeight(); }

void PixelCanvas::layoutChildren() { buffer->layout(0, 0, std::max(0.0, width), std::max(0.0, height)); }

bool PixelCanvas::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // Tested before contains, so a release outside the view also ends the drag.
    if (type == MouseEventType::ButtonUp) {
        drawing = false;
        return false;
    }
    if (!contains(px, py)) return false;
    if (type == MouseEventType::ButtonDown && button == Vx::Uix::MouseButton::Left) {
        drawing = true;
        // The drag's moves would go to the buffer view under the press, which draws nothing.
        if (Vx::Uix::Window* window = getWindow()) window->captureMouse(this);
        writePixel(px, py);
        return true;
    }
    if (type == MouseEventType::Move && drawing) {
        writePixel(px, py);
        return true;
    }
    return false;
}

void PixelCanvas::writePixel(double px, double py) {
    VX_FRAME();
    if (!buffer->pixels) return;
    double bw = buffer->bufferWidth, bh = buffer->bufferHeight;
    if (px < 0 || py < 0 || px >= bw || py >= bh) return;
    // Fractions are dropped and rows lie one after another: in a buffer 64 wide, (3.7, 2.2) gives
    // 3 + 2 * 64 = 131. The range check comes first because converting a negative double to
    // unsigned is undefined.
    uint32_t index = static_cast<uint32_t>(px) + static_cast<uint32_t>(py) * static_cast<uint32_t>(bw);
    if (index >= buffer->pixels->length()) return;
    uint32_t& pixel = buffer->pixels->data()[index];
    // Moves within one pixel stop here, without a flush or an onChange.
    if (pixel == drawColor) return;
    pixel = drawColor;
    buffer->flush();
    if (onChange) onChange();
}

}  // namespace RiDir::Forms
