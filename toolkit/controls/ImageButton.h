// Vx::Uix::ImageButton: the icon button.
//
// A bevelled box whose fill follows the pointer (normal, hover, pressed), like the push
// button, showing an image scaled to an icon size and centred in the content box, optionally
// recoloured in one tint colour. The tinted copy is made once per (image object, colour) pair
// and cached; painting never recolours while the pair is unchanged. The action runs on a
// press inside followed by a release inside, with any mouse button.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/imaging/Image.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class ImageButton : public View {
    VX_OBJECT(ImageButton, "Vx.Uix.ImageButton", View)
public:
    ImageButton(const Ref<Imaging::Image>& image, ClickHandler action);

    Ref<Imaging::Image> image;
    ClickHandler action;
    bool pressed = false;
    bool hovered = false;
    double iconWidth = 0.0;
    double iconHeight = 0.0;
    uint8_t backgroundPen = 0;
    uint8_t pressedBackgroundPen = 3;
    std::optional<uint32_t> backgroundColor;
    std::optional<uint32_t> pressedBackgroundColor;
    std::optional<uint32_t> hoverBackgroundColor;
    Ref<BorderPens> borderPens;
    Ref<BorderPens> pressedBorderPens;
    std::optional<uint32_t> borderColor;
    bool drawBorder = true;
    bool hoverFrame = false;
    uint8_t hoverFramePen = 1;
    std::optional<uint32_t> hoverFrameColor;
    bool hoverFill = false;
    uint8_t hoverBackgroundPen = 12;
    double pressedOffset = 0.0;
    bool tinted = false;
    uint32_t tintColor = 0xFFFFFFFFu;
    // The tint cache: the copy, the colour it was made in and the image it was made from.
    Ref<Imaging::Image> tintedImage;
    uint32_t tintedColor = 0;
    Ref<Imaging::Image> tintedSource;

    void setImage(const Ref<Imaging::Image>& newImage);
    const Ref<Imaging::Image>& getImage() const noexcept { return image; }
    void setIconSize(double newWidth, double newHeight);
    void setTintColor(uint32_t color);
    void clearTint();
    // The tinted copy to draw, or null when no tinting applies.
    Ref<Imaging::Image> ensureTintedImage();
    // Every pixel with alpha keeps it and takes the colour's red, green and blue; pixels of
    // alpha 0 become 0.
    static Ref<Imaging::Image> recolorOpaquePixels(const Ref<Imaging::Image>& source, uint32_t color);
    double resolvedIconWidth() const;
    double resolvedIconHeight() const;

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void paint(Graphics& g) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

private:
    bool lookDependsOnHover() const;
};

}  // namespace Vx::Uix
