// RiDir::Forms::PixelCanvas: the view of a form's "PixelBuffer" element: one pixel buffer in
// which the primary button draws single pixels in drawColor, and which extension code reads and
// writes. Pixels are 0xAARRGGBB values in the buffer's own storage, row after row.
#pragma once

#include "foundation/lang/Function.h"
#include "toolkit/controls/PixelBufferView.h"
#include "toolkit/view/ViewGroup.h"

namespace RiDir::Forms {

class PixelCanvas : public Vx::Uix::ViewGroup {
    VX_OBJECT(PixelCanvas, "RiDir.Forms.PixelCanvas", Vx::Uix::ViewGroup)
public:
    PixelCanvas();
    // Sizes beyond the canvas limits are cut to them before the storage is allocated.
    static Vx::Ref<PixelCanvas> create(double width, double height);

    Vx::Ref<Vx::Uix::PixelBufferView> buffer;
    uint32_t drawColor = 0xFFFFFFFFu;
    bool drawing = false;
    Vx::Lang::Function<void()> onChange;

    double minWidth() override;
    double minHeight() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    void layoutChildren() override;

    void writePixel(double px, double py);

private:
    void setBuffer(const Vx::Ref<Vx::Uix::PixelBufferView>& view);
};

}  // namespace RiDir::Forms
