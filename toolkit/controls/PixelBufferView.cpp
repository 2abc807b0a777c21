/*
 * Keeps a buffer of colours and copies it into an ARGB image each time it is painted. initBuffer
 * fixes the whole-pixel size and allocates the array, paint finds the aligned position, and
 * writePixels converts and draws. Writes to `pixels` alone do not request a repaint; flush does.
 */
#include "toolkit/controls/PixelBufferView.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

namespace {

double wholeSide(double side) {
    // The negated test also catches NaN, for which each comparison is false.
    if (!(side > 0.0)) return 0.0;
    return std::min(std::trunc(side), PixelBufferView::maxBufferSide);
}

// Where a picture of `size` pixels starts in `room` pixels for an alignment value.
double aligned(double room, uint16_t size, uint8_t alignment) {
    // The difference is made whole before it is halved, so 15 pixels of room for a picture of 10
    // gives 2.5 when centred.
    double offset = 0.0;
    if (alignment == 2)
        offset = std::trunc(room - size) / 2.0;
    else if (alignment == 3)
        offset = std::trunc(room - size);
    // A picture larger than its room starts at 0, so its top-left part stays in place.
    return offset < 0.0 ? 0.0 : offset;
}

}  // namespace

Ref<PixelBufferView> PixelBufferView::create(double width, double height) {
    VX_FRAME();
    auto view = make<PixelBufferView>();
    view->initBuffer(width, height);
    return view;
}

void PixelBufferView::initBuffer(double width, double height) {
    VX_FRAME();
    bufferWidth = wholeSide(width);
    bufferHeight = wholeSide(height);
    // The side limit keeps this product in range: 65,535 × 65,535 is 4,294,836,225, just below the
    // 32-bit maximum.
    uint32_t count = static_cast<uint32_t>(bufferWidth) * static_cast<uint32_t>(bufferHeight);
    pixels = make<Lang::Array<uint32_t>>(count);
    canvas_ = nullptr;
}

void PixelBufferView::writePixels(Graphics& g, double x, double y) {
    VX_FRAME();
    if (!pixels) return;
    uint16_t w = static_cast<uint16_t>(Lang::Double::toInt(bufferWidth));
    uint16_t h = static_cast<uint16_t>(Lang::Double::toInt(bufferHeight));
    if (w == 0 || h == 0) return;
    if (!canvas_ || canvas_->getWidth() != w || canvas_->getHeight() != h)
        canvas_ = Imaging::Image::createARGB(w, h);
    uint32_t* out = canvas_->getPixelColors()->data();
    const uint32_t* in = pixels->data();
    // The array and the sizes are public fields that can be changed separately, so the copy stops
    // at the smaller count.
    uint32_t n = std::min(pixels->length(), static_cast<uint32_t>(w) * h);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t c = in[i];
        // 0x00336699 becomes 0xFF336699, while 0x80336699 passes unchanged.
        out[i] = (c >> 24) == 0 ? c | 0xFF000000u : c;
    }
    g.drawImage(canvas_, x, y, w, h);
}

void PixelBufferView::flush() {
    VX_FRAME();
    requestRepaint();
}

double PixelBufferView::minWidth() { return bufferWidth + View::minWidth(); }

double PixelBufferView::minHeight() { return bufferHeight + View::minHeight(); }

void PixelBufferView::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    if (!pixels) return;
    double iw = innerWidth(), ih = innerHeight();
    if (iw <= 0.0 || ih <= 0.0) return;
    int32_t bw = Lang::Double::toInt(bufferWidth), bh = Lang::Double::toInt(bufferHeight);
    if (bw < 1 || bh < 1) return;
    double px = aligned(iw, static_cast<uint16_t>(bw), horizontalAlignment);
    double py = aligned(ih, static_cast<uint16_t>(bh), verticalAlignment);
    writePixels(g, px, py);
}

}  // namespace Vx::Uix
