/*
 * Measures a view from its preferred size or its bitmap, and draws the bitmap where
 * PicturePlacement puts it within the inner size.
 */
#include "toolkit/controls/BitmapView.h"

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "toolkit/controls/PicturePlacement.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

void BitmapView::setBitmap(const Ref<Bitmap>& newBitmap) {
    VX_FRAME();
    bitmap = newBitmap;
    requestRepaint();
}

double BitmapView::minWidth() {
    // Zero counts as a set preference: with a bitmap 40 wide, a preferredWidth of -1 gives 40 but
    // 0 gives 0, before View's share is added.
    double w = preferredWidth >= 0.0 ? preferredWidth : bitmap ? bitmap->getWidth() : 0.0;
    return w + View::minWidth();
}

double BitmapView::minHeight() {
    double h = preferredHeight >= 0.0 ? preferredHeight : bitmap ? bitmap->getHeight() : 0.0;
    return h + View::minHeight();
}

void BitmapView::paint(Graphics& g) {
    VX_FRAME();
    if (!bitmap || innerWidth() <= 0.0 || innerHeight() <= 0.0) return;
    if (bitmap->getWidth() <= 0.0 || bitmap->getHeight() <= 0.0) return;
    int32_t pw = Lang::Double::toInt(bitmap->getWidth());
    int32_t ph = Lang::Double::toInt(bitmap->getHeight());
    // A bitmap narrower than one pixel truncates to no size: nothing to place.
    if (pw < 1 || ph < 1) return;
    // Placement works in whole pixels, so an inner width of 0.5 passes the first test above yet
    // arrives here as 0; hence the second size test on the result.
    PicturePlacement p = PicturePlacement::place(Lang::Double::toInt(innerWidth()),
                                                 Lang::Double::toInt(innerHeight()), pw, ph,
                                                 scaleToFit, maintainAspectRatio);
    if (p.width < 1 || p.height < 1) return;
    g.drawBitmap(bitmap, p.x, p.y, p.width, p.height);
}

}  // namespace Vx::Uix
