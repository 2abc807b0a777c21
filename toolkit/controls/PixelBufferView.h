// Vx::Uix::PixelBufferView: a rectangle of pixels that its users write directly.
//
// `create` makes the view with a buffer of the given size: `pixels` holds bufferWidth ×
// bufferHeight colours row by row (pixel (x, y) at y × bufferWidth + x), which writers store
// into and read back, then `flush` has the view repaint. Colours are 0xAARRGGBB as everywhere
// in the drawing interface: a top byte of 0 is opaque, any other is the pixel's alpha. The
// view places the picture in its content area by two alignments and draws it through an ARGB
// image of its own, which it refreshes from `pixels` at each paint. The size is fixed for the
// view's life and limited to 65,535 pixels a side, what one drawn image can hold.
#pragma once

#include <cstdint>

#include "foundation/imaging/Image.h"
#include "foundation/lang/Array.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class PixelBufferView : public View {
    VX_OBJECT(PixelBufferView, "Vx.Uix.PixelBufferView", View)
public:
    static constexpr double maxBufferSide = 65535.0;

    PixelBufferView() = default;

    // A view with a buffer of width × height pixels (whole pixels; negative or NaN sizes
    // give an empty buffer).
    static Ref<PixelBufferView> create(double width, double height);

    double bufferWidth = 0.0;
    double bufferHeight = 0.0;
    Ref<Lang::Array<uint32_t>> pixels;
    uint8_t horizontalAlignment = 2;
    uint8_t verticalAlignment = 2;

    void initBuffer(double width, double height);
    // Draws the picture with its top-left corner at (x, y) of g's origin.
    void writePixels(Graphics& g, double x, double y);
    void flush();

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;

private:
    // The image the picture is drawn through, of the buffer's size.
    Ref<Imaging::Image> canvas_;
};

}  // namespace Vx::Uix
