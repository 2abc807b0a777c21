/*
 * Draws an icon, tinted on request, over a face painted by ButtonFace, which also tracks presses.
 * The pressed and hovered flags choose the look, and hover changes ask for a repaint only when the
 * look depends on them. The tinted copy is built lazily during painting and kept until the image
 * or colour differs.
 */
#include "toolkit/controls/ImageButton.h"

#include "foundation/imaging/PixelFormat.h"
#include "foundation/lang/Exception.h"
#include "toolkit/controls/ButtonFace.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"

namespace Vx::Uix {

using Imaging::Image;
using Imaging::PixelFormat;

ImageButton::ImageButton(const Ref<Image>& image, ClickHandler action)
    : image(image),
      action(std::move(action)),
      borderPens(make<BorderPens>(2, 2, 1, 1)),
      pressedBorderPens(make<BorderPens>(1, 1, 2, 2)) {}

// Dropping the cached copy here means that setting the same image again also forces a fresh tint,
// which is needed after its pixels were changed in place.
void ImageButton::setImage(const Ref<Image>& newImage) {
    VX_FRAME();
    image = newImage;
    tintedImage = nullptr;
    tintedSource = nullptr;
    requestRepaint();
}

void ImageButton::setIconSize(double newWidth, double newHeight) {
    VX_FRAME();
    iconWidth = newWidth;
    iconHeight = newHeight;
    requestRepaint();
}

void ImageButton::setTintColor(uint32_t color) {
    VX_FRAME();
    tintColor = color;
    // The cached copy stays; ensureTintedImage compares its colour on the next paint and rebuilds
    // it only if that differs.
    tinted = true;
    requestRepaint();
}

void ImageButton::clearTint() {
    VX_FRAME();
    tinted = false;
    requestRepaint();
}

Ref<Image> ImageButton::ensureTintedImage() {
    VX_FRAME();
    // Only ARGB images are tinted; for others null makes paint draw the original image.
    if (!tinted || !image || image->getPixelFormat() != PixelFormat::ARGB) return nullptr;
    if (tintedImage && tintedColor == tintColor && tintedSource == image) return tintedImage;
    tintedImage = recolorOpaquePixels(image, tintColor);
    tintedColor = tintColor;
    tintedSource = image;
    return tintedImage;
}

Ref<Image> ImageButton::recolorOpaquePixels(const Ref<Image>& source, uint32_t color) {
    VX_FRAME();
    Ref<Image> copy = Image::createARGB(source->getWidth(), source->getHeight());
    Ref<Lang::Array<uint32_t>> from = source->getPixelColors();
    Ref<Lang::Array<uint32_t>> to = copy->getPixelColors();
    uint32_t rgb = color & 0x00FFFFFFu;
    uint32_t n = static_cast<uint32_t>(source->getWidth()) * source->getHeight();
    const uint32_t* in = from->data();
    uint32_t* out = to->data();
    for (uint32_t i = 0; i < n; i++) {
        uint32_t alpha = in[i] >> 24;
        // Keeps alpha and replaces the colour: pixel 0x80123456 with tint 0xFFFF0000 becomes
        // 0x80FF0000. The tint's own alpha byte is ignored.
        out[i] = alpha == 0 ? 0 : (alpha << 24) | rgb;
    }
    return copy;
}

// A size of zero or less means the image's own width; without an image that is 0.
double ImageButton::resolvedIconWidth() const {
    if (iconWidth > 0.0) return iconWidth;
    return image ? static_cast<double>(image->getWidth()) : 0.0;
}

double ImageButton::resolvedIconHeight() const {
    if (iconHeight > 0.0) return iconHeight;
    return image ? static_cast<double>(image->getHeight()) : 0.0;
}

double ImageButton::minWidth() { return resolvedIconWidth() + View::minWidth(); }

double ImageButton::minHeight() { return resolvedIconHeight() + View::minHeight(); }

void ImageButton::setDefaultPadding() { setPadding(5.0); }

void ImageButton::setDefaultBorder() { setBorderWidths(2.0, 1.0); }

void ImageButton::paint(Graphics& g) {
    VX_FRAME();
    double w = paintedWidth() - 1.0, h = paintedHeight() - 1.0;
    // A held button looks pressed only while the pointer is over it; leaving shows the normal look
    // again without ending the press.
    bool pressedLook = pressed && hovered;
    bool hoverLook = hovered && !pressedLook;
    ButtonFace::paintFace(*this, g, pressedLook, hoverLook, w, h);

    double offset = pressed && hovered ? pressedOffset : 0.0;
    if (hovered && hoverFrame) ButtonFace::paintHoverFrame(*this, g, w, 0.0, h);

    double iw = resolvedIconWidth(), ih = resolvedIconHeight();
    if (iw <= 0.0 || ih <= 0.0 || !image) return;
    Ref<Image> picture = ensureTintedImage();
    if (!picture) picture = image;
    // Half the spare room goes on each side: a 24-wide icon in a 40-wide content box starts 8 past
    // the left insets. pressedOffset shifts the icon down only.
    g.drawImage(picture, (innerWidth() - iw) * 0.5 + borderWidths->left + padding->left,
                offset + (innerHeight() - ih) * 0.5 + borderWidths->top + padding->top, iw, ih);
}

// While pressed, crossing the edge switches between the pressed and normal look, so hover matters
// even with no hover styling set.
bool ImageButton::lookDependsOnHover() const {
    return pressed || hoverFrame || hoverFill || hoverBackgroundColor;
}

void ImageButton::onMouseEnter() {
    VX_FRAME();
    if (hovered) return;
    hovered = true;
    if (lookDependsOnHover()) requestRepaint();
}

void ImageButton::onMouseExit() {
    VX_FRAME();
    if (!hovered) return;
    hovered = false;
    if (lookDependsOnHover()) requestRepaint();
}

bool ImageButton::onMouseEvent(int32_t type, int32_t, double px, double py) {
    VX_FRAME();
    // Holds a reference to the button until trackPress returns, so it outlives the call even if
    // its other owners let go of it meanwhile.
    Ref<ImageButton> self(this);
    return ButtonFace::trackPress(*this, self, &ImageButton::lookDependsOnHover, type, px, py);
}

}  // namespace Vx::Uix
