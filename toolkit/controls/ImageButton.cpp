#include "toolkit/controls/ImageButton.h"

#include "foundation/imaging/PixelFormat.h"
#include "foundation/lang/Exception.h"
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
        out[i] = alpha == 0 ? 0 : (alpha << 24) | rgb;
    }
    return copy;
}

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
    bool pressedLook = pressed && hovered;
    bool hoverLook = hovered && !pressedLook;
    std::optional<uint32_t> fillColor;
    uint8_t fillPen = backgroundPen;
    Ref<BorderPens> bevel = borderPens;
    if (pressedLook) {
        fillColor = pressedBackgroundColor;
        fillPen = pressedBackgroundPen;
        bevel = pressedBorderPens;
    } else if (hoverLook && hoverBackgroundColor) {
        fillColor = hoverBackgroundColor;
    } else if (hoverLook && hoverFill) {
        fillPen = hoverBackgroundPen;
    } else {
        fillColor = backgroundColor;
    }
    if (fillColor)
        g.setForegroundColor(*fillColor);
    else
        g.setForegroundPen(fillPen);
    g.fillRect(0.0, 0.0, w, h);

    if (borderColor) {
        g.setForegroundColor(*borderColor);
        g.drawLine(0.0, 0.0, w, 0.0);
        g.drawLine(0.0, h, w, h);
        g.drawLine(0.0, 0.0, 0.0, h);
        g.drawLine(w, 0.0, w, h);
    } else if (drawBorder) {
        paintNativeBorder(g, bevel);
    }

    double offset = pressed && hovered ? pressedOffset : 0.0;
    if (hovered && hoverFrame) {
        if (hoverFrameColor)
            g.setForegroundColor(*hoverFrameColor);
        else
            g.setForegroundPen(hoverFramePen);
        g.drawLine(0.0, 0.0, w, 0.0);
        g.drawLine(0.0, h, w, h);
        g.drawLine(0.0, 0.0, 0.0, h);
        g.drawLine(w, 0.0, w, h);
    }

    double iw = resolvedIconWidth(), ih = resolvedIconHeight();
    if (iw <= 0.0 || ih <= 0.0 || !image) return;
    Ref<Image> picture = ensureTintedImage();
    if (!picture) picture = image;
    g.drawImage(picture, (innerWidth() - iw) * 0.5 + borderWidths->left + padding->left,
                offset + (innerHeight() - ih) * 0.5 + borderWidths->top + padding->top, iw, ih);
}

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
    Ref<ImageButton> self(this);
    bool wasHovered = hovered;
    if (contains(px, py)) {
        hovered = true;
        if (type == MouseEventType::ButtonUp) {
            bool wasPressed = pressed;
            pressed = false;
            requestRepaint();
            if (wasPressed && action) {
                ClickHandler run = action;
                return run(self);
            }
            return false;
        }
        if (type == MouseEventType::ButtonDown) {
            pressed = true;
            requestRepaint();
            return false;
        }
        if (type == MouseEventType::Move && !wasHovered && lookDependsOnHover()) requestRepaint();
        return false;
    }
    hovered = false;
    if (type == MouseEventType::ButtonUp) {
        if (pressed) {
            pressed = false;
            requestRepaint();
        }
    } else if (wasHovered && lookDependsOnHover()) {
        requestRepaint();
    }
    return false;
}

}  // namespace Vx::Uix
