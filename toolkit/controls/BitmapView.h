// Vx::Uix::BitmapView: a passive view that shows a native bitmap (drawn with drawBitmap),
// scaled to the box keeping its proportions by default. The picture is placed in the box from
// the painted box's corner; nothing is cached.
#pragma once

#include "toolkit/graphics/Bitmap.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class BitmapView : public View {
    VX_OBJECT(BitmapView, "Vx.Uix.BitmapView", View)
public:
    explicit BitmapView(const Ref<Bitmap>& bitmap) : bitmap(bitmap) {}

    Ref<Bitmap> bitmap;
    bool scaleToFit = true;
    bool maintainAspectRatio = true;
    double preferredWidth = -1.0;
    double preferredHeight = -1.0;

    void setBitmap(const Ref<Bitmap>& newBitmap);

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;
};

}  // namespace Vx::Uix
