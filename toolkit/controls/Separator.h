// Vx::Uix::Separator: a passive rule of `thickness` one-pixel lines across the middle of its
// content area, horizontal or vertical (a SeparatorOrientation value).
#pragma once

#include <cstdint>

#include "toolkit/view/View.h"

namespace Vx::Uix {

class Separator : public View {
    VX_OBJECT(Separator, "Vx.Uix.Separator", View)
public:
    // The length a separator asks for along its line.
    static constexpr double preferredLength = 20.0;

    explicit Separator(int32_t orientation);

    int32_t orientation;
    uint8_t pen = 2;
    double thickness = 1.0;

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void paint(Graphics& g) override;
};

}  // namespace Vx::Uix
