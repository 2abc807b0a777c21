/*
 * Shows an image at the place and size PicturePlacement computes from the content box, the image
 * size and the two scaling flags. Nothing is drawn without an image or without room for it.
 */
#include "toolkit/controls/ImageView.h"

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "toolkit/controls/PicturePlacement.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

void ImageView::setImage(const Ref<Imaging::Image>& newImage) {
    VX_FRAME();
    image = newImage;
    requestRepaint();
}

double ImageView::minWidth() {
    // A negative preferred width means unset and falls back to the image's width, or 0 without an
    // image. A preferred width of 0 is a real setting and is honoured.
    double w = preferredWidth >= 0.0 ? preferredWidth : image ? image->getWidth() : 0.0;
    return w + View::minWidth();
}

double ImageView::minHeight() {
    double h = preferredHeight >= 0.0 ? preferredHeight : image ? image->getHeight() : 0.0;
    return h + View::minHeight();
}

void ImageView::paint(Graphics& g) {
    VX_FRAME();
    if (!image || innerWidth() <= 0.0 || innerHeight() <= 0.0) return;
    if (image->getWidth() == 0 || image->getHeight() == 0) return;
    PicturePlacement p = PicturePlacement::place(Lang::Double::toInt(innerWidth()),
                                                 Lang::Double::toInt(innerHeight()), image->getWidth(),
                                                 image->getHeight(), scaleToFit, maintainAspectRatio);
    // A placement can come out smaller than a pixel, which leaves nothing to draw.
    if (p.width < 1 || p.height < 1) return;
    g.drawImage(image, p.x, p.y, static_cast<uint16_t>(p.width), static_cast<uint16_t>(p.height));
}

}  // namespace Vx::Uix
