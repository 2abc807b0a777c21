// RiDir::Forms::JsCanvas: the view of a form's "JsCanvas" element, drawn by extension code.
//
// It paints its plain background and then calls paintHook with the drawing area and the area
// to repaint: the union of the rectangles queued by flushRect since the last paint (clipped to
// the drawing area), or the whole area after flush, a repaint-all pass or an exposure. Mouse
// events go to mouseHook; a button release is delivered even outside the view, so a drag that
// ends off the canvas still reports it.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "toolkit/view/Rectangle.h"
#include "toolkit/view/View.h"

namespace RiDir::Forms {

class JsCanvas : public Vx::Uix::View {
    VX_OBJECT(JsCanvas, "RiDir.Forms.JsCanvas", Vx::Uix::View)
public:
    using PaintHook = Vx::Lang::Function<void(Vx::Uix::Graphics&, double, double, double, double, double, double)>;
    using MouseHook = Vx::Lang::Function<bool(int32_t, int32_t, double, double)>;

    JsCanvas() = default;
    // Sizes beyond the canvas limits are cut to them.
    static Vx::Ref<JsCanvas> create(double width, double height);

    double canvasWidth = 0.0;
    double canvasHeight = 0.0;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Uix::Rectangle>>> pendingDirty;
    PaintHook paintHook;
    MouseHook mouseHook;

    double minWidth() override;
    double minHeight() override;
    void paint(Vx::Uix::Graphics& g) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

    void flush();
    void flushRect(double rx, double ry, double rw, double rh);
};

}  // namespace RiDir::Forms
