// Vx::Uix::ImageView: a passive view that shows an in-memory image (drawn with drawImage),
// at its own size by default, or scaled to the box with or without keeping its proportions.
// The picture is placed in the box from the painted box's corner; nothing is cached.
#pragma once

#include "foundation/imaging/Image.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class ImageView : public View {
    VX_OBJECT(ImageView, "Vx.Uix.ImageView", View)
public:
    explicit ImageView(const Ref<Imaging::Image>& image) : image(image) {}

    Ref<Imaging::Image> image;
    bool scaleToFit = false;
    bool maintainAspectRatio = true;
    double preferredWidth = -1.0;
    double preferredHeight = -1.0;

    void setImage(const Ref<Imaging::Image>& newImage);
    const Ref<Imaging::Image>& getImage() const noexcept { return image; }

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;
};

}  // namespace Vx::Uix
